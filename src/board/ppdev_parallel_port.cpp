/*
 * Drives a parallel port through the kernel's ppdev device. open makes the port usable in three
 * steps: it opens the file, claims the port within a bounded wait and sets the data lines to
 * forward. It keeps the descriptor only when all three succeed. The data and status calls go
 * through control, which records the first ioctl failure. close releases the claim before it
 * closes the file.
 */
#include "board/ppdev_parallel_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "board/port_open_reason.h"

namespace tevra {

namespace {

// Does nothing: the alarm's only effect is to interrupt the sleeping claim with EINTR.
extern "C" void onClaimAlarm(int) {}

std::string describe(int err, const std::string& device = {}) {
    std::string text = std::strerror(err);
    switch (err) {
        case ENOENT:
            text += " (no such port, or the ppdev module is not loaded)";
            break;
        case EACCES:
        case EPERM:
            // "lp" is the group the system gives such devices, used when the device itself cannot
            // be looked at.
            text += " (" + accessHint(device, "lp") + ")";
            break;
        case ENXIO:
        case ENODEV:
            text += " (no port behind the device, or another program holds it exclusively)";
            break;
        case ENOTTY:
        case EINVAL:
            text += " (not a parallel port device)";
            break;
        default:
            break;
    }
    return text;
}

timespec toTimespec(std::chrono::nanoseconds d) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

// Claims the port, waiting at most `timeout` for whoever holds it. The kernel's claim
// sleeps until the port is free; an alarm aimed at this thread cuts the sleep short.
// Returns 0 or the error; ETIMEDOUT when the port stayed taken.
int claimWithin(int fd, std::chrono::milliseconds timeout) {
    struct sigaction quiet {};
    quiet.sa_handler = onClaimAlarm;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the claim must return
    struct sigaction previous {};
    sigaction(SIGALRM, &quiet, &previous);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigset_t oldMask;
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &oldMask);

    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGALRM;
    // The alarm goes to this thread, the one sleeping in the claim, and not to any thread of the
    // process.
    ev._sigev_un._tid = gettid();
    timer_t timer{};
    const bool timed = timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0;
    if (timed) {
        itimerspec alarms{};
        alarms.it_value = toTimespec(timeout);
        // Again and again, in case one alarm came just before the claim began to sleep.
        alarms.it_interval = toTimespec(std::chrono::milliseconds(20));
        timer_settime(timer, 0, &alarms, nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int result = 0;
    while (ioctl(fd, PPCLAIM) != 0) {
        result = errno;
        // Another signal may cut the sleep short too; only the deadline ends the wait.
        if (result != EINTR) break;
        // An EINTR before the deadline comes from an early alarm or some other signal, so the
        // claim is tried again.
        if (std::chrono::steady_clock::now() >= deadline) {
            result = ETIMEDOUT;
            break;
        }
        result = 0;
    }
    if (timed) timer_delete(timer);
    // No alarm may be left pending when the previous handler comes back.
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    const timespec zero{};
    // Drains every SIGALRM still pending, with a zero timeout so it never waits. Blocking SIGALRM
    // first keeps a late alarm from reaching the restored handler, which, if it is the default,
    // would end the process.
    while (sigtimedwait(&alarmOnly, nullptr, &zero) == SIGALRM) {
    }
    sigaction(SIGALRM, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return result;
}

}  // namespace

PpdevParallelPort::~PpdevParallelPort() {
    close();
}

std::vector<std::string> PpdevParallelPort::portList() {
    std::vector<std::string> list;
    auto add = [&list](const std::string& path) {
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end()) {
            list.push_back(path);
        }
    };
    for (int n = 0; n < kFixedPorts; ++n) add("/dev/parport" + std::to_string(n));
    if (const char* extra = std::getenv(kPortsVariable)) {
        const std::string paths = extra;
        std::size_t from = 0;
        // The <= lets the piece after the last colon through. For "a:b" the second pass finds no
        // colon, sets colon to 3 and adds "b". Empty pieces, as in "a::b:", are dropped by add,
        // and so is any path already listed.
        while (from <= paths.size()) {
            const std::size_t colon = std::min(paths.find(':', from), paths.size());
            add(paths.substr(from, colon - from));
            from = colon + 1;
        }
    }
    return list;
}

bool PpdevParallelPort::open(const std::string& device) {
    close();
    failed_ = false;
    error_.clear();
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error_ = "cannot open: " + describe(errno, device);
        return false;
    }
    // The descriptor is closed here on failure because fd_ is still -1, and close() would not
    // touch it.
    if (const int err = claimWithin(fd, std::chrono::milliseconds(kClaimTimeoutMs)); err != 0) {
        error_ =
            "cannot claim the port: " +
            (err == ETIMEDOUT ? std::string("it is in use by another program") : describe(err));
        ::close(fd);
        return false;
    }
    // The data register drives the lines only in the forward direction.
    int forward = 0;
    if (ioctl(fd, PPDATADIR, &forward) != 0) {
        error_ = "cannot set up the port: " + describe(errno);
        // The port was claimed, so it is released before the file is closed.
        ioctl(fd, PPRELEASE);
        ::close(fd);
        return false;
    }
    // fd_ is set only now, so isOpen() is true only after all three steps have succeeded.
    fd_ = fd;
    return true;
}

void PpdevParallelPort::close() {
    if (fd_ < 0) return;
    ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
}

bool PpdevParallelPort::control(unsigned long request, void* arg, const char* what) {
    // Once failed_ is set, every later call returns false without touching the port. The first
    // error stays in error_ until open() clears it.
    if (fd_ < 0 || failed_) return false;
    if (ioctl(fd_, request, arg) == 0) return true;
    failed_ = true;
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
}

void PpdevParallelPort::writeData(std::uint8_t value) {
    unsigned char v = value;
    control(PPWDATA, &v, "cannot write to the port");
}

std::uint8_t PpdevParallelPort::readData() {
    unsigned char v = 0;
    return control(PPRDATA, &v, "cannot read from the port") ? v : 0;
}

std::uint8_t PpdevParallelPort::readStatus() {
    unsigned char v = 0;
    return control(PPRSTATUS, &v, "cannot read the port's status") ? v : 0;
}

}  // namespace tevra
