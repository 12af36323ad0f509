/*
 * Starts a program (tevra-cli unless another is named) with fork and execv, sending its stdout and
 * stderr to descriptors the test gives or else to temporary files, and optionally sharing a socket
 * pair with the preloaded save gate. The constructor sets everything up. After that, reachedGate,
 * openGate and signalTaken let a test step through the child's save and its signal handling. wait
 * reaps the child and reads back its captured output. The destructor kills and reaps a child that
 * wait never reaped, then closes the gate socket and the temporary files.
 */
#include "app/cli_child.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/cli_runner.h"
#include "support/die_with_parent.h"
#include "support/tree_path.h"

namespace tevra::test {

namespace {

// Reads a whole temporary file the child wrote into. The child shared its file offset through
// dup2, so the offset sits at the end and rewind must come first. A null file gives an empty
// array.
QByteArray readAllOf(std::FILE* f) {
    QByteArray out;
    if (f == nullptr) return out;
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, static_cast<qsizetype>(n));
    return out;
}

// The signals pending for `pid`, its own and its process's.
bool pending(pid_t pid, int signo) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The masks are hex words with signal N at bit N-1, so SIGTERM (15) tests 0x4000.
    const unsigned long long bit = 1ULL << (signo - 1);
    while (std::getline(status, line)) {
        // Both prefixes are seven characters long, which substr(7) skips. A status file that
        // cannot be opened, as once the child is reaped, yields no line and so nothing pending.
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    }
    return false;
}

}  // namespace

CliChild::CliChild(const CliSpawn& spawn) {
    int pair[2] = {-1, -1};
    // If socketpair fails with a gate asked for, pid_ stays -1, so started() is false and nothing
    // else is set up.
    if (spawn.gate && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // Null when the test gave its own descriptor; wait and the destructor both allow for null.
    out_ = spawn.stdoutFd < 0 ? std::tmpfile() : nullptr;
    err_ = spawn.stderrFd < 0 ? std::tmpfile() : nullptr;
    const std::string program =
        spawn.program.empty() ? QFile::encodeName(cliPath()).toStdString() : spawn.program;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), spawn.args.begin(), spawn.args.end());
    std::vector<std::string> env = spawn.env;
    // The same preload library is loaded for both the gate and the no-O_TMPFILE case. ASan's
    // link-order check is turned off because a preloaded library comes ahead of its runtime, and
    // any ASAN_OPTIONS the test already has are kept in front.
    if (spawn.gate || spawn.noTmpfile) {
        env.push_back("LD_PRELOAD=" + tevra::testing::treePath(TEVRA_SAVE_GATE_PATH));
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      ":verify_asan_link_order=0");
    }
    if (spawn.noTmpfile) env.emplace_back("TEVRA_TEST_NO_TMPFILE=1");
    // The child learns its end's descriptor number from this. The number stays valid because fork
    // keeps descriptor numbers and the close-on-exec flag is cleared below.
    if (spawn.gate) env.push_back("TEVRA_TEST_SAVE_GATE=" + std::to_string(pair[1]));
    // Taken before fork so that the child knows which process to die with.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        dieWithParent(parent);
        // As a shell starts it: no signal ignored or held back from the test (Qt ignores
        // SIGPIPE in the test, which a child would inherit).
        for (int signo = 1; signo < NSIG; ++signo) {
            // SIGKILL and SIGSTOP cannot be changed, so they are skipped.
            if (signo != SIGKILL && signo != SIGSTOP) ::signal(signo, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (spawn.gate) {
            // The child's end stays open across exec.
            ::fcntl(pair[1], F_SETFD, 0);
        }
        ::dup2(spawn.stdoutFd >= 0 ? spawn.stdoutFd : ::fileno(out_), STDOUT_FILENO);
        ::dup2(spawn.stderrFd >= 0 ? spawn.stderrFd : ::fileno(err_), STDERR_FILENO);
        // A failed chdir exits 126 and a failed execv exits 127, so wait reports an exit code
        // rather than hanging.
        if (!spawn.cwd.empty() && ::chdir(spawn.cwd.c_str()) != 0) ::_exit(126);
        if (spawn.fileSizeLimit != RLIM_INFINITY) {
            // Soft and hard limits are both set, so the child cannot raise its limit back.
            const rlimit limit{spawn.fileSizeLimit, spawn.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // putenv keeps pointers into `env`, which stays alive in the child until execv replaces
        // the image.
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(program.c_str(), raw.data());
        ::_exit(127);
    }
    // Closing the parent's copy of the child's end lets the gate socket read end-of-file once the
    // child is gone, so reachedGate returns false instead of waiting out its time.
    if (spawn.gate) {
        ::close(pair[1]);
        gate_ = pair[0];
    }
}

CliChild::~CliChild() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (gate_ >= 0) ::close(gate_);
    if (out_ != nullptr) std::fclose(out_);
    if (err_ != nullptr) std::fclose(err_);
}

bool CliChild::reachedGate(int timeoutMs) {
    if (gate_ < 0) return false;
    pollfd p{gate_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    char c = 0;
    // 'r' is the ready byte; a timeout, end-of-file or any other byte gives false.
    return ::read(gate_, &c, 1) == 1 && c == 'r';
}

bool CliChild::signalTaken(int signo, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOWAIT: the child stays to be reaped by wait().
        siginfo_t info{};
        // A child that has already exited ends the wait as a success.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
            return true;
        }
        if (!pending(pid_, signo)) return true;
        // Checked every 5 ms until the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void CliChild::openGate() {
    if (gate_ < 0) return;
    // MSG_NOSIGNAL keeps a child that has already closed its end from raising SIGPIPE in the test;
    // a failed send is ignored.
    const char go = 'g';
    (void)::send(gate_, &go, 1, MSG_NOSIGNAL);
}

CliChild::Ended CliChild::wait(int timeoutMs) {
    Ended e;
    // Without a started child, returns finished false, exitCode -1 and empty output.
    if (pid_ <= 0) return e;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        // Past the deadline the child is killed and reaped. Ended keeps finished false and
        // exitCode -1 but still carries the output written so far.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            e.out = readAllOf(out_);
            e.err = readAllOf(err_);
            return e;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    e.finished = true;
    // Exactly one of exitCode and signal is set, depending on how the child ended.
    if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.out = readAllOf(out_);
    e.err = readAllOf(err_);
    return e;
}

}  // namespace tevra::test
