// Entry points of the fuzz harnesses: each takes any bytes, runs them through the program
// where bytes from outside come in and aborts on a broken promise. libFuzzer calls them in
// the fuzz tree; the ordinary test trees replay the stored corpus and every kept finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tevra::fuzz {

int tableFile(const std::uint8_t* data, std::size_t size);
int boardReply(const std::uint8_t* data, std::size_t size);
int editValue(const std::uint8_t* data, std::size_t size);
int fieldTag(const std::uint8_t* data, std::size_t size);
int jobManifest(const std::uint8_t* data, std::size_t size);

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: broken: %s\n", what);
    std::abort();
}

// A harness's scratch file or folder, removed with everything in it when the process ends
// normally. Kept in a function-local static: its own destructor runs at exit, after the last
// input (a handler given to atexit while such a static is being made would run only after the
// static is gone, and find no path).
struct ScratchPath {
    explicit ScratchPath(std::filesystem::path made) : path(std::move(made)) {}
    // Never copied: a copy's end would remove the path under the static.
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    ~ScratchPath() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    const std::filesystem::path path;
};

}  // namespace tevra::fuzz

#ifdef TEVRA_FUZZ_ENTRY
#define TEVRA_FUZZ_TARGET(fn)                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return tevra::fuzz::fn(data, size);                                             \
    }
#else
#define TEVRA_FUZZ_TARGET(fn)
#endif
