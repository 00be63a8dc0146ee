#pragma once
// A fresh, empty data folder for one test: LOCALAPPDATA points at a new
// temporary folder while the test runs, and the log lines written there can be
// read. Afterwards the folder is removed and LOCALAPPDATA is as it was.

#include <string>
#include <vector>

#include "common/file_io.h"
#include "core/data_dir.h"
#include "test_folder.h"

namespace tolvane {
inline namespace test {

class TempDataDir {
  public:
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
    // The variable is restored before the folder goes (members end in reverse).
    TestFolder local_app_data_;
    ScopedEnv variable_{L"LOCALAPPDATA", local_app_data_.path().c_str()};
};

}  // namespace test
}  // namespace tolvane
