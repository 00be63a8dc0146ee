// usage: launcher.exe [--set NAME=VALUE | --unset NAME]... -- PROGRAM [ARGS...]
// Starts PROGRAM with the changed environment, waits for it and exits with its
// exit code. The child is in a job that is killed when the launcher goes away,
// so ending the launcher ends the program too.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/argument_quote.h"

using tolvane::quote_argument;

int wmain(int argc, wchar_t** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--") {
            ++i;
            break;
        }
        if (arg == L"--set" && i + 1 < argc) {
            const std::wstring assignment = argv[++i];
            const size_t eq = assignment.find(L'=');
            if (eq == std::wstring::npos)
                return 120;
            const std::wstring name = assignment.substr(0, eq);
            const std::wstring value = assignment.substr(eq + 1);
            ::SetEnvironmentVariableW(name.c_str(), value.c_str());
        } else if (arg == L"--unset" && i + 1 < argc) {
            ::SetEnvironmentVariableW(argv[++i], nullptr);
        } else {
            std::fwprintf(stderr, L"launcher: unknown option %ls\n", arg.c_str());
            return 120;
        }
    }
    if (i >= argc)
        return 120;

    std::wstring command_line;
    for (int j = i; j < argc; ++j) {
        if (!command_line.empty())
            command_line.push_back(L' ');
        command_line += quote_argument(argv[j]);
    }

    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // On a machine loaded with other Wine processes, Wine now and then fails a
    // process start with an internal error that the next try does not meet; any
    // other failure is the test's to see at once.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::CreateProcessW(argv[i], command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &process)) {
            error = ERROR_SUCCESS;
            break;
        }
        error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
        ::Sleep(200);
    }
    if (error != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"launcher: cannot start %ls (error %lu)\n", argv[i], error);
        return 121;
    }
    if (job != nullptr)
        ::AssignProcessToJobObject(job, process.hProcess);
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
