#pragma once
// A fresh, empty data folder for one test: LOCALAPPDATA points at a new temporary
// folder for the test's lifetime, and the log lines written there can be read.

#include <windows.h>

#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/utf.h"
#include "core/data_dir.h"

namespace tolvane::test_support {

class TempDataDir {
  public:
    TempDataDir() {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        wchar_t name[MAX_PATH + 1] = {};
        ::GetTempFileNameW(temp, L"tvp", 0, name);
        ::DeleteFileW(name);  // GetTempFileNameW made a file; we want the unique name
        base_ = name;
        ::CreateDirectoryW(base_.c_str(), nullptr);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", base_.c_str());
    }
    ~TempDataDir() { ::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr); }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    // The messages of the log lines at one level ("INFO" or "WARN"), in order.
    std::vector<std::string> log_messages(const std::string& level) const {
        std::vector<std::string> out;
        auto text = read_whole_file(log_file_path());
        if (!text)
            return out;
        const std::string marker = " [" + level + "] ";
        std::size_t start = 0;
        const std::string& all = text.value();
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(start, end - start);
            if (const auto at = line.find(marker); at != std::string::npos) {
                out.push_back(line.substr(at + marker.size()));
            }
            start = end + 1;
        }
        return out;
    }

    bool log_is_empty() const { return !read_whole_file(log_file_path()).ok(); }

  private:
    std::wstring base_;
};

}  // namespace tolvane::test_support
