// A delay-loaded DLL or function that cannot be found fails the call with the
// reason as last error (src/common/delay_load_failure_win.cpp); without the
// hook, the process would end at the first call.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

extern "C" {
// From absent_dll.def: the DLL exists nowhere.
__declspec(dllimport) void* WINAPI TolvaneAbsentOpen(const wchar_t* name, DWORD flags);
__declspec(dllimport) BOOL WINAPI TolvaneAbsentCheck(void* handle);
// From broken_dll.def: the test writes a file under the DLL's name that is
// no DLL at all.
__declspec(dllimport) void* WINAPI TolvaneBrokenOpen(const wchar_t* name);
// From kernel32_unknown.def: kernel32.dll is there, the function is not. Six
// arguments, so some are passed on the stack.
__declspec(dllimport) BOOL WINAPI
    TolvaneUnknownKernelCall(void* a, DWORD b, void* c, DWORD d, void* e, DWORD f);
}

namespace {

struct MissingImport {
    const char* what;
    std::function<std::uintptr_t()> call;
    DWORD expected_error;
};

// Garbage under the broken DLL's name beside the test executable, where the
// loader looks first; removed again at the end.
class BrokenDllBesideTheTest {
  public:
    BrokenDllBesideTheTest() {
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        path_ =
            std::filesystem::path(std::wstring(self, n)).parent_path() / L"tolvane_broken_test.dll";
        std::ofstream(path_, std::ios::binary) << "no DLL at all, only text";
    }
    ~BrokenDllBesideTheTest() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    BrokenDllBesideTheTest(const BrokenDllBesideTheTest&) = delete;
    BrokenDllBesideTheTest& operator=(const BrokenDllBesideTheTest&) = delete;

  private:
    std::filesystem::path path_;
};

TEST(DelayLoadFailure, CallsFailWithTheReasonEveryTime) {
    const BrokenDllBesideTheTest broken;
    int local = 0;
    // In this order: the absent DLL's second function comes after its first
    // has already failed to load it.
    const MissingImport cases[] = {
        {"function of an absent DLL",
         [] { return reinterpret_cast<std::uintptr_t>(TolvaneAbsentOpen(L"x", 7)); },
         ERROR_MOD_NOT_FOUND},
        {"another function of the same absent DLL",
         [&] { return static_cast<std::uintptr_t>(TolvaneAbsentCheck(&local)); },
         ERROR_MOD_NOT_FOUND},
        {"function of a DLL that cannot be loaded: the loader's own reason",
         [] { return reinterpret_cast<std::uintptr_t>(TolvaneBrokenOpen(L"x")); },
         ERROR_BAD_EXE_FORMAT},
        {"function missing from a present DLL",
         [&] {
             return static_cast<std::uintptr_t>(
                 TolvaneUnknownKernelCall(&local, 1, &local, 2, &local, 3));
         },
         ERROR_PROC_NOT_FOUND},
    };
    for (const MissingImport& c : cases) {
        SCOPED_TRACE(c.what);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            SetLastError(ERROR_INVALID_FUNCTION);
            EXPECT_EQ(c.call(), 0u);
            EXPECT_EQ(GetLastError(), c.expected_error);
        }
    }
}

}  // namespace
