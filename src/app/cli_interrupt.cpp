#include "app/cli_interrupt.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/cli_commands.h"

namespace tevra::cli {

namespace {

volatile std::sig_atomic_t gSignal = 0;
int gPipe[2] = {-1, -1};

std::function<void(int)>& reaction() {
    static std::function<void(int)> react;
    return react;
}

extern "C" void noteSignal(int signo) {
    if (gSignal == 0) gSignal = signo;
    const int saved = errno;
    const char byte = 1;
    // The pipe is non-blocking: a full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void installInterruptHandlers() {
    if (gPipe[0] >= 0) return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("tevra-cli: pipe");
        return;  // Ctrl+C keeps its default action
    }
    // Lives as long as the application; the event loop runs it while the board's waits turn
    // it.
    auto* notifier =
        new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(gPipe[0], buf, sizeof buf) > 0) {
        }
        checkInterrupt();
    });
    struct sigaction sa {};
    sa.sa_handler = noteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) ends a transfer as Ctrl+C does, with the same account. A
    // signal ignored from the start (nohup, a background job) stays ignored.
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signo, &sa, nullptr);
    }
}

void onInterrupt(std::function<void(int)> react) {
    reaction() = std::move(react);
}

void checkInterrupt() {
    const int signo = gSignal;
    if (signo == 0) return;
    if (reaction()) reaction()(signo);
    std::fflush(nullptr);
    std::_Exit(kExitSignalBase + signo);
}

}  // namespace tevra::cli
