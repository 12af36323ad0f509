#pragma once

// The bits of POSIX the file tests need beside their scratch folder (support/scratch_dir.h):
// files of every kind, other owners, and a child process to run something as another user or
// to kill.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/die_with_parent.h"
#include "support/scratch_dir.h"

namespace tevra::test {

using Bytes = std::vector<std::uint8_t>;

// The "nobody" user and group of Debian; tests that change owners need root.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

inline bool isRoot() {
    return ::geteuid() == 0;
}

// `length` bytes that differ from one seed to the next.
struct Pattern {
    std::size_t length;
    std::uint8_t seed;
};
inline Bytes pattern(Pattern p) {
    Bytes b(p.length);
    for (std::size_t i = 0; i < p.length; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + p.seed);
    return b;
}

inline void writeRaw(const std::string& path, const Bytes& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Contents of a regular file; empty for anything else.
inline Bytes readRaw(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY);
    Bytes out;
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    ::close(fd);
    return out;
}

inline struct stat lstatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Runs `body` in a child process (optionally as kOtherUid) and returns what it reports: an
// empty text for success. `signal` gets the signal that ended the child, 0 if it exited. A
// child that hangs is killed after 30 s and reports so.
inline std::string inChild(const std::function<std::string()>& body, bool asOther = false,
                           int* signal = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::dieWithParent(parent);
        ::close(pipeFds[0]);
        std::string report;
        if (asOther && (::setgid(kOtherGid) != 0 || ::setuid(kOtherUid) != 0)) {
            report = "could not become the other user";
        } else {
            report = body();
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[512];
    pollfd p{pipeFds[0], POLLIN, 0};
    while (true) {
        if (::poll(&p, 1, 30000) <= 0) {
            ::kill(pid, SIGKILL);
            report += "timed out";
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return report;
}

}  // namespace tevra::test
