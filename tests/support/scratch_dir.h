#pragma once

// The one scratch folder of the tests: a fresh folder under the system's temporary folder,
// removed whole with everything in it when the test ends, even after the test took away its
// write permission. ScratchDirTest (support/scratch_fixture.h) is the fixture over it for tests
// that name their files with Qt.

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tevra::test {

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "tevra-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            // A test without its folder would write wherever its relative names lead.
            std::perror("tevra tests: no scratch folder");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        ::chmod(path_.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Every name in the folder, hidden ones too, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string path_;
};

}  // namespace tevra::test
