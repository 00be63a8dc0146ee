// A delay-loaded DLL or function that cannot be found fails the call that
// needed it instead of ending the process.
//
// The toolchain's delay-load helper (__delayLoadHelper2, in libmingwex) raises
// SEH exception 0xC06D007E or 0xC06D007F when LoadLibrary or GetProcAddress
// fails, which no C++ handler catches: a tray run would die at its first
// request or token read. The helper asks this hook first, and writes the
// function the hook returns into the import's slot: that call and every later
// one land in a stub that returns 0 with the thread's last error set to
// ERROR_MOD_NOT_FOUND (no DLL) or ERROR_PROC_NOT_FOUND (no such function).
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

// The stub ignores the arguments it was called with: under the x64 convention
// the caller owns and removes them. Under 32-bit stdcall it would not.
#ifndef _WIN64
#error "The delay-load failure stubs rely on the x64 calling convention."
#endif

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// rax = 0 is both a null handle and FALSE.
INT_PTR WINAPI fail_missing_dll() {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

INT_PTR WINAPI fail_missing_function() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
}

HMODULE this_module() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

FARPROC WINAPI on_delay_load_failure(unsigned notification, PDelayLoadInfo info) {
    switch (notification) {
        case dliFailLoadLib: {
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
        case dliFailGetProc:
            return info->hmodCur == this_module() ? fail_missing_dll : fail_missing_function;
        default:
            return nullptr;
    }
}

}  // namespace

// Declared extern "C" by delayimp.h; constant-initialised, so set before any
// code runs.
PfnDliHook __pfnDliFailureHook2 = on_delay_load_failure;
