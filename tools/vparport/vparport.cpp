// A virtual parallel port with the programming board on it, for tests and the demo. Loaded
// with LD_PRELOAD, it makes one path behave as a kernel parallel-port device (ppdev):
// open, the ioctls a ppdev user makes (claim, release, data direction, data and status
// registers) and close reach an EEPROM bus model instead of the kernel. Every other path and
// call passes through untouched.
//
//   TEVRA_VPARPORT_DEVICE   the path (a file that exists, so port lists can see it)
//   TEVRA_VPARPORT_IMAGE    EEPROM image: loaded at the first open (shorter is padded with
//                           FF), rewritten whenever the EEPROM stores a page
//   TEVRA_VPARPORT_OPTIONS  comma-separated: absent (a port with no board), never-ack,
//                           ack-at=N, write-cycle=N (polls refused after each page, default
//                           2), drop-ack-at=ADDRESS, flip-bit-at=ADDRESS, deny (open fails
//                           with EACCES), busy (a claim sleeps until a signal cuts it short),
//                           vanish-after=N (after N register accesses the device is gone:
//                           every request fails with ENODEV)
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "board/testing/eeprom_bus_model.h"

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The settings are read again at every open while the device is closed, so a test can
// point the library at its own folder; the EEPROM keeps its state while they stay the same.
struct Port {
    std::mutex mutex;
    std::string setting;
    bool loaded = false;
    std::string device;
    std::string image;
    bool deny = false;
    bool busy = false;
    long vanishAfter = -1;
    long accesses = 0;
    tevra::EepromBusModel model;
    std::set<int> fds;      // open descriptors of the device
    std::set<int> claimed;  // of those, the ones holding the port

    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        return v == nullptr ? std::string() : std::string(v);
    }

    void refresh() {
        if (!fds.empty()) return;
        const std::string d = env("TEVRA_VPARPORT_DEVICE");
        const std::string i = env("TEVRA_VPARPORT_IMAGE");
        const std::string o = env("TEVRA_VPARPORT_OPTIONS");
        const std::string now = d + '\n' + i + '\n' + o;
        if (now == setting) return;
        setting = now;
        device = d;
        image = i;
        deny = false;
        busy = false;
        vanishAfter = -1;
        accesses = 0;
        loaded = false;
        model = tevra::EepromBusModel{};
        model.writeCyclePolls = 2;
        model.recordEvents = false;
        options(o);
    }

    void options(const std::string& text) {
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t comma = std::min(text.find(',', from), text.size());
            const std::string item = text.substr(from, comma - from);
            from = comma + 1;
            const std::size_t eq = item.find('=');
            const std::string key = item.substr(0, eq);
            const int value = eq == std::string::npos ? 0 : std::atoi(item.c_str() + eq + 1);
            if (key == "absent") model.faults.absent = true;
            if (key == "never-ack") model.faults.neverAck = true;
            if (key == "ack-at") model.faults.controlAckAtTry = value;
            if (key == "write-cycle") model.writeCyclePolls = value;
            if (key == "drop-ack-at") model.faults.dropDataAckAt = value;
            if (key == "flip-bit-at") model.faults.flipReadBitAt = value;
            if (key == "deny") deny = true;
            if (key == "busy") busy = true;
            if (key == "vanish-after") vanishAfter = value;
        }
    }

    static const char* baseName(const char* path) {
        const char* slash = std::strrchr(path, '/');
        return slash == nullptr ? path : slash + 1;
    }

    // The device itself, or another spelling of its path (same last name).
    bool matches(const char* path) {
        std::lock_guard lock(mutex);
        refresh();
        if (device.empty() || path == nullptr) return false;
        if (device == path) return true;
        if (std::strcmp(baseName(path), baseName(device.c_str())) != 0) return false;
        char a[PATH_MAX];
        char b[PATH_MAX];
        return realpath(path, a) != nullptr && realpath(device.c_str(), b) != nullptr &&
               std::strcmp(a, b) == 0;
    }

    void load() {
        if (loaded) return;
        loaded = true;
        if (!image.empty()) {
            const int fd = next<OpenFn>("open")(image.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)!read(fd, model.memory().data(), model.memory().size());
                next<CloseFn>("close")(fd);
            }
        }
        model.onStore = [this](int, int) { save(); };
    }

    void save() {
        if (image.empty()) return;
        const int fd = next<OpenFn>("open")(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        (void)!write(fd, model.memory().data(), model.memory().size());
        next<CloseFn>("close")(fd);
    }
};

Port& port() {
    static Port p;
    return p;
}

int fail(int err) {
    errno = err;
    return -1;
}

int openDevice() {
    Port& p = port();
    std::lock_guard lock(p.mutex);
    if (p.deny) return fail(EACCES);
    p.load();
    // A real descriptor, so that whatever else is done with it behaves.
    const int fd = next<OpenFn>("open")("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) p.fds.insert(fd);
    return fd;
}

struct IoctlCall {
    int fd;
    unsigned long request;
    void* arg;
};

int deviceIoctl(const IoctlCall& call) {
    const int fd = call.fd;
    const unsigned long request = call.request;
    void* const arg = call.arg;
    Port& p = port();
    std::unique_lock lock(p.mutex);
    const bool holds = p.claimed.contains(fd);
    auto byte = [arg] { return static_cast<unsigned char*>(arg); };
    if (p.vanishAfter >= 0 && p.accesses >= p.vanishAfter) return fail(ENODEV);
    switch (request) {
        case PPCLAIM:
            if (holds) return fail(EINVAL);
            if (p.busy) {
                // Someone else holds the port: the kernel sleeps until it is free or a
                // signal arrives.
                lock.unlock();
                pause();
                return fail(EINTR);
            }
            p.claimed.insert(fd);
            return 0;
        case PPRELEASE:
            if (!holds) return fail(EINVAL);
            p.claimed.erase(fd);
            return 0;
        case PPEXCL:
            return 0;
        default:
            break;
    }
    if (!holds) return fail(EINVAL);
    if (request == PPWDATA || request == PPRDATA || request == PPRSTATUS) ++p.accesses;
    switch (request) {
        case PPDATADIR:
            return 0;
        case PPWDATA:
            p.model.writeData(*byte());
            return 0;
        case PPRDATA:
            *byte() = p.model.readData();
            return 0;
        case PPRSTATUS:
            *byte() = p.model.readStatus();
            return 0;
        default:
            return fail(ENOTTY);
    }
}

bool isDevice(int fd) {
    Port& p = port();
    std::lock_guard lock(p.mutex);
    return p.fds.contains(fd);
}

int modeOf(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(ap, int) : 0;
}

// A path relative to another folder than the working one is never the port.
int openAtOrNext(const char* symbol, int dirfd, const char* path, int flags, int mode) {
    if ((dirfd == AT_FDCWD || path[0] == '/') && port().matches(path)) return openDevice();
    return next<OpenatFn>(symbol)(dirfd, path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = modeOf(flags, ap);
    va_end(ap);
    if (port().matches(path)) return openDevice();
    return next<OpenFn>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = modeOf(flags, ap);
    va_end(ap);
    if (port().matches(path)) return openDevice();
    return next<OpenFn>("open64")(path, flags, mode);
}

// glibc's checked entry points of open, which its headers call in some builds.
int __open_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
    if (port().matches(path)) return openDevice();
    return next<OpenFn>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
    if (port().matches(path)) return openDevice();
    return next<OpenFn>("__open64_2")(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = modeOf(flags, ap);
    va_end(ap);
    return openAtOrNext("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = modeOf(flags, ap);
    va_end(ap);
    return openAtOrNext("openat64", dirfd, path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (isDevice(fd)) return deviceIoctl({fd, request, arg});
    return next<IoctlFn>("ioctl")(fd, request, arg);
}

int close(int fd) {
    if (isDevice(fd)) {
        Port& p = port();
        std::lock_guard lock(p.mutex);
        // Closing releases the port, as the kernel does.
        p.claimed.erase(fd);
        p.fds.erase(fd);
    }
    return next<CloseFn>("close")(fd);
}

}  // extern "C"
