// The fuzz harnesses over their seed corpus and every input that once broke them. A harness
// aborts on a broken promise, so an input that fails again stops this test with its name on
// stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "support/tree_path.h"

namespace tevra::fuzz {
namespace {

namespace fs = std::filesystem;

// Pairs a harness's corpus folder name with its entry point; run returns 0 when the input passes.
struct Harness {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

// Lets gtest print a harness by its name in failure messages.
void PrintTo(const Harness& h, std::ostream* os) {
    *os << h.name;
}

class FuzzReplay : public ::testing::TestWithParam<Harness> {};

// Gathers regular files from corpus/<harness> and regressions/<harness>, skipping either folder if
// it is absent. Sorting gives a stable replay order, since directory_iterator order is
// unspecified.
std::vector<fs::path> inputs(const char* harness) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(tevra::testing::treePath(TEVRA_FUZZ_DIR)) / kind / harness;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_P(FuzzReplay, EveryStoredInputPasses) {
    const Harness h = GetParam();
    const auto files = inputs(h.name);
    // A harness with neither folder, or only empty ones, fails here instead of passing vacuously.
    ASSERT_FALSE(files.empty()) << "no corpus for " << h.name;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        ASSERT_TRUE(in) << f;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // The path is printed before the run, so it is already on stderr if the harness aborts.
        std::fprintf(stderr, "%s\n", f.c_str());
        EXPECT_EQ(h.run(bytes.data(), bytes.size()), 0) << f;
    }
}

// The name generator yields test names such as Harnesses/FuzzReplay.table_file, which the filter
// below matches.
INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay,
                         ::testing::Values(Harness{"table_file", tableFile},
                                           Harness{"board_reply", boardReply},
                                           Harness{"edit_value", editValue},
                                           Harness{"field_tag", fieldTag},
                                           Harness{"job_manifest", jobManifest}),
                         [](const auto& info) { return std::string(info.param.name); });

// The harnesses' scratch file and folder go when their program ends: the replay, run as a
// program of its own, leaves its temporary folder as empty as it found it.
TEST(FuzzScratch, NothingIsLeftInTheTemporaryFolder) {
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
    std::string dir = (fs::temp_directory_path() / "tevra-replay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::vector<std::string> env;
    // Copies the environment without any existing TMPDIR and then appends one pointing at the new
    // folder. The child's temp_directory_path therefore resolves there.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + dir);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Re-running this same test binary lets the replays run as a separate process whose exit can
    // be observed.
    std::string self = "/proc/self/exe";
    // Only the parameterized replays run in the child, so the child never spawns itself again.
    std::string filter = "--gtest_filter=Harnesses/FuzzReplay.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // The child's stdout and stderr go to /dev/null, keeping the replayed paths out of this test's
    // output.
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A failing or aborting replay in the child shows up here as a non-zero or abnormal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string left;
    // Collects the names of anything the child left behind; an empty string means the folder is as
    // empty as mkdtemp made it.
    for (const auto& e : fs::directory_iterator(dir)) left += e.path().filename().string() + " ";
    EXPECT_EQ(left, "") << "left in " << dir;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tevra::fuzz
