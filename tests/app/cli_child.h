#pragma once

#include <QByteArray>

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tevra::test {

// How to start a tevra-cli for what QProcess cannot arrange: a file-size limit, streams the test
// holds and closes itself, and the save gate (tests/support/save_gate_preload.cpp).
struct CliSpawn {
    std::vector<std::string> args;
    std::string program;           // another program than tevra-cli (a window program)
    std::string cwd;               // the folder it starts in; the test's own when empty
    std::vector<std::string> env;  // NAME=VALUE, added to the test's own environment
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool gate = false;       // the save waits before its rename until the test opens the gate
    bool noTmpfile = false;  // as on a file system without O_TMPFILE
    int stdoutFd = -1;       // the child's stdout and stderr; -1: files the test reads at the end
    int stderrFd = -1;
};

// A tevra-cli started by fork and exec; it dies with the test.
class CliChild {
  public:
    explicit CliChild(const CliSpawn& spawn);
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // True once the save has made its temporary file and waits to rename it.
    bool reachedGate(int timeoutMs);
    // Waits until `signo` is no longer pending for the child (it has been taken) or the child
    // has ended; true unless the time ran out.
    bool signalTaken(int signo, int timeoutMs);
    // Lets the save go on.
    void openGate();

    struct Ended {
        bool finished = false;  // false: still running when the time ran out (then killed)
        int exitCode = -1;      // -1 when it died of a signal
        int signal = 0;
        QByteArray out;
        QByteArray err;
    };
    Ended wait(int timeoutMs = 60000);

  private:
    pid_t pid_ = -1;
    int gate_ = -1;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    bool reaped_ = false;
};

}  // namespace tevra::test
