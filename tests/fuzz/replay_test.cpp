// The fuzz harnesses over their seed corpus and every input that once broke them. A harness
// aborts on a broken promise, so an input that fails again stops this test with its name on
// stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "fuzz_harness.h"

namespace tevra::fuzz {
namespace {

namespace fs = std::filesystem;

struct Harness {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Harness& h, std::ostream* os) {
    *os << h.name;
}

class FuzzReplay : public ::testing::TestWithParam<Harness> {};

std::vector<fs::path> inputs(const char* harness) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(TEVRA_FUZZ_DIR) / kind / harness;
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
    ASSERT_FALSE(files.empty()) << "no corpus for " << h.name;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        ASSERT_TRUE(in) << f;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::fprintf(stderr, "%s\n", f.c_str());
        EXPECT_EQ(h.run(bytes.data(), bytes.size()), 0) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay,
                         ::testing::Values(Harness{"table_file", tableFile},
                                           Harness{"board_reply", boardReply},
                                           Harness{"edit_value", editValue},
                                           Harness{"field_tag", fieldTag},
                                           Harness{"job_manifest", jobManifest}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevra::fuzz
