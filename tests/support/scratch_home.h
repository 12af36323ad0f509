#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tevra::test {

// For the life of a test process, the user's data folder is a fresh scratch folder, for the
// process and every program it starts, and the variables that send records or traces
// elsewhere are cleared: a test never writes into the real home (its batch log, its history).
// Tests that need those variables set them themselves.
// The programs a test starts drive the virtual board, which answers at once, without the
// read pause a real board needs (kVirtualBoardTimings); a test of the real timings clears
// TEVRA_BOARD_TIMINGS for its program.
inline constexpr const char* kVirtualBoardTimings = "read_pause=0";

class ScratchDataHome {
  public:
    ScratchDataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tevra-home-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
        }
        for (const char* v : {"TEVRA_HISTORY", "TEVRA_STATION", "TEVRA_TRACE"}) ::unsetenv(v);
        ::setenv("TEVRA_BOARD_TIMINGS", kVirtualBoardTimings, 1);
    }
    ~ScratchDataHome() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDataHome(const ScratchDataHome&) = delete;
    ScratchDataHome& operator=(const ScratchDataHome&) = delete;

  private:
    std::string path_;
};

}  // namespace tevra::test
