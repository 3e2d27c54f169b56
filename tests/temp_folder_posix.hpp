// A private folder under /tmp for one test, removed with everything in it
// when the test is done.
//
//   orv::testing::TempFolder folder("orv-si");
//   ASSERT_TRUE(folder.made());
//   const std::string socket = folder.path() + "/app-siw";
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix) {
        std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        if (made()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool made() const noexcept { return !path_.empty(); }
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

}  // namespace orv::testing
