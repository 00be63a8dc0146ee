// A delay-loaded DLL or function that cannot be found fails the call that
// needed it instead of ending the process.
//
// The toolchain's delay-load helper (__delayLoadHelper2, in libmingwex) raises
// SEH exception 0xC06D007E or 0xC06D007F when LoadLibrary or GetProcAddress
// fails, which no C++ handler catches: a tray run would die at its first
// request or token read. The helper asks this hook first, and writes the
// function the hook returns into the import's slot: that call and every later
// one land in a stub that returns 0 with the thread's last error set to the
// loader's own reason (ERROR_MOD_NOT_FOUND for no DLL at all, or whatever
// else kept it from loading, such as ERROR_BAD_EXE_FORMAT) or, for a function
// the DLL lacks, ERROR_PROC_NOT_FOUND.
// Every function in cmake/delay_imports/*.def reads 0 as failure and leaves
// the reason in GetLastError(), so the caller reports it as any other failure:
//   WinHttpOpen, WinHttpConnect, WinHttpOpenRequest: a null HINTERNET;
//   WinHttpAddRequestHeaders, WinHttpCloseHandle, WinHttpQueryHeaders,
//   WinHttpReadData, WinHttpReceiveResponse, WinHttpSendRequest,
//   WinHttpSetOption, WinHttpSetTimeouts, CryptProtectData,
//   CryptUnprotectData: FALSE.
// A function added to a .def file must be one of that kind.
//
// The object is linked only because cmake/delay_import.cmake makes every
// user of a delay-import library ask for __pfnDliFailureHook2 by name: the
// helper's own reference would come too late in the link and take
// libmingwex's empty hook instead.
#include <windows.h>
// delayimp.h needs windows.h first.
#include <delayimp.h>

#include <atomic>
#include <cstddef>

// The stub ignores the arguments it was called with: under the x64 convention
// the caller owns and removes them. Under 32-bit stdcall it would not.
#ifndef _WIN64
#error "The delay-load failure stubs rely on the x64 calling convention."
#endif

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// The loader's reason for each delay-loaded DLL that failed to load, kept for
// the stub that stands in for its functions; the stub has no other way to
// know which DLL it stands for. The program delay-loads two DLLs: a DLL
// beyond the slots is reported as not found.
struct FailedLoad {
    std::atomic<LPCSTR> dll{nullptr};  // the import's own name text: one per DLL
    std::atomic<DWORD> error{ERROR_MOD_NOT_FOUND};
};
constexpr std::size_t FAILED_LOAD_SLOTS = 4;
FailedLoad failed_loads[FAILED_LOAD_SLOTS];

// rax = 0 is both a null handle and FALSE.
template <std::size_t SLOT>
INT_PTR WINAPI fail_failed_load() {
    SetLastError(failed_loads[SLOT].error.load());
    return 0;
}

INT_PTR WINAPI fail_missing_dll() {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

INT_PTR WINAPI fail_missing_function() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
}

constexpr FARPROC FAILED_LOAD_STUBS[FAILED_LOAD_SLOTS] = {fail_failed_load<0>, fail_failed_load<1>,
                                                          fail_failed_load<2>, fail_failed_load<3>};

HMODULE this_module() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

// The slot that holds (or, with `claim`, now holds) the DLL's reason; the
// slot count when there is none.
std::size_t slot_of(LPCSTR dll, bool claim) {
    for (std::size_t i = 0; i < FAILED_LOAD_SLOTS; ++i) {
        LPCSTR held = failed_loads[i].dll.load();
        if (held == nullptr && claim && failed_loads[i].dll.compare_exchange_strong(held, dll))
            return i;
        if (held == dll)
            return i;
    }
    return FAILED_LOAD_SLOTS;
}

FARPROC WINAPI on_delay_load_failure(unsigned notification, PDelayLoadInfo info) {
    switch (notification) {
        case dliFailLoadLib: {
            if (const std::size_t slot = slot_of(info->szDll, true); slot < FAILED_LOAD_SLOTS) {
                failed_loads[slot].error =
                    info->dwLastError != 0 ? info->dwLastError : ERROR_MOD_NOT_FOUND;
            }
            // A null module would make the helper raise. This module exports
            // nothing, so the helper's next step, GetProcAddress, fails and
            // comes back here as a missing function; the helper also keeps it
            // as the DLL's module, so the DLL's other functions do the same.
            // It is counted as LoadLibrary would count it: when two threads
            // race here, the helper frees the loser's reference.
            HMODULE module = nullptr;
            if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                    reinterpret_cast<LPCWSTR>(&__ImageBase), &module)) {
                return nullptr;
            }
            return reinterpret_cast<FARPROC>(module);
        }
        case dliFailGetProc: {
            if (info->hmodCur != this_module())
                return fail_missing_function;
            const std::size_t slot = slot_of(info->szDll, false);
            return slot < FAILED_LOAD_SLOTS ? FAILED_LOAD_STUBS[slot] : fail_missing_dll;
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Declared extern "C" by delayimp.h; constant-initialised, so set before any
// code runs.
PfnDliHook __pfnDliFailureHook2 = on_delay_load_failure;
