#include "board/port_open_reason.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "table/text.h"

namespace tevra {

namespace {

std::string processName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool running(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

pid_t lockFilePid(const std::string& contents) {
    // Exactly four bytes is the old binary form, whatever the bytes look like: 13875 is
    // "33 36 00 00", which must not pass for the text "36".
    if (contents.size() == sizeof(std::int32_t)) {
        std::int32_t binary = 0;
        std::memcpy(&binary, contents.data(), sizeof binary);
        return binary > 0 ? static_cast<pid_t>(binary) : 0;
    }
    // Text: the pid in ASCII digits with optional blanks around it, the HDB form being ten
    // characters and a newline; whatever follows the first line (Qt puts the program and the
    // host there) says nothing about the pid.
    const std::string line = contents.substr(0, contents.find('\n'));
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    long long pid = 0;
    std::size_t digits = 0;
    for (; i < line.size() && isDigit(line[i]); ++i, ++digits) {
        pid = pid * 10 + (line[i] - '0');
        if (pid > std::numeric_limits<pid_t>::max()) return 0;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (digits == 0 || i != line.size()) return 0;
    return static_cast<pid_t>(pid);
}

namespace {

pid_t lockPid(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 64> buf{};
    in.read(buf.data(), buf.size());
    return lockFilePid(std::string(buf.data(), static_cast<std::size_t>(in.gcount())));
}

// The name Qt (and most serial programs) give the lock file of `device`, without "LCK..": the
// path below /dev with '/' made '_'.
std::string flatLockName(const std::string& device) {
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The names serial programs give the lock file of `device`: the flat name above and the last
// part alone; for the path given and the one a symlink leads to.
std::vector<std::string> lockNames(const std::string& device) {
    std::vector<std::string> paths{device};
    if (char* real = ::realpath(device.c_str(), nullptr)) {
        paths.emplace_back(real);
        std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
    }
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        if (name.empty()) return;
        name.insert(0, "LCK..");
        for (const auto& n : names) {
            if (n == name) return;
        }
        names.push_back(std::move(name));
    };
    for (const std::string& p : paths) {
        add(flatLockName(p));
        add(p.substr(p.find_last_of('/') + 1));
    }
    return names;
}

std::string holderText(const LockHolder& h) {
    std::string text = "process " + std::to_string(h.pid);
    if (!h.process.empty()) text += " (" + h.process + ")";
    return text;
}

}  // namespace

std::string permissionHint(const std::string& group) {
    return "add yourself to the " + group + " group: sudo usermod -aG " + group +
           " $USER, then log in again";
}

std::string accessHint(const std::string& device, const std::string& fallback) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return permissionHint(fallback);
    constexpr mode_t kGroupRw = S_IRGRP | S_IWGRP;
    // Joining root's group is no advice.
    if ((st.st_mode & kGroupRw) == kGroupRw && st.st_gid != 0) {
        const group* g = ::getgrgid(st.st_gid);
        return permissionHint(g != nullptr && g->gr_name != nullptr ? std::string(g->gr_name)
                                                                    : std::to_string(st.st_gid));
    }
    constexpr mode_t kOwnerRw = S_IRUSR | S_IWUSR;
    if (st.st_uid == 0 || (st.st_mode & kOwnerRw) != kOwnerRw) return "only root may open it";
    const passwd* pw = ::getpwuid(st.st_uid);
    const std::string owner = pw != nullptr && pw->pw_name != nullptr ? std::string(pw->pw_name)
                                                                      : std::to_string(st.st_uid);
    return "only the user " + owner + " and root may open it";
}

const std::vector<std::string>& serialLockDirs() {
    static const std::vector<std::string> dirs = {
        "/var/lock",       "/run/lock", "/var/lock/lockdev", "/var/spool/locks", "/etc/locks",
        "/var/spool/uucp", "/tmp",      "/var/tmp",
    };
    return dirs;
}

std::optional<LockHolder> serialLockHolder(const std::string& device,
                                           const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        for (const std::string& name : lockNames(device)) {
            std::string path = dir;
            path += '/';
            path += name;
            const pid_t pid = lockPid(path);
            if (!running(pid)) continue;
            return LockHolder{pid, processName(pid), path};
        }
    }
    return std::nullopt;
}

namespace {

// A lock file that names nobody may be one whose maker is still writing it; this long is
// enough for that, even on a loaded machine.
constexpr std::chrono::milliseconds kUnwrittenGrace{500};

std::string contentsOf(int fd) {
    std::array<char, 128> buf{};
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), 0);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::chrono::nanoseconds ageOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    const auto modified =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::now().time_since_epoch() - modified;
}

// `fd` is a lock file nobody holds an flock on.
bool staleLock(int fd) {
    std::string contents = contentsOf(fd);
    if (lockFilePid(contents) == 0) {
        const auto age = ageOf(fd);
        if (age < kUnwrittenGrace) std::this_thread::sleep_for(kUnwrittenGrace - age);
        contents = contentsOf(fd);
    }
    const pid_t pid = lockFilePid(contents);
    if (pid == 0) return true;
    const bool qtForm = std::count(contents.begin(), contents.end(), '\n') >= 2;
    return !running(pid) || qtForm;
}

}  // namespace

StaleLockSweep clearStaleSerialLock(const std::string& device,
                                    const std::vector<std::string>& dirs) {
    StaleLockSweep sweep;
    const std::string name = "LCK.." + flatLockName(device);
    for (const std::string& dir : dirs) {
        std::string path = dir;
        path += '/';
        path += name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Holding the flock keeps a Qt program from taking the file while it is looked at.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && staleLock(fd)) {
            struct stat opened {};
            struct stat now {};
            // Only the file looked at, not one that another program has made since.
            if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &now) == 0 &&
                opened.st_dev == now.st_dev && opened.st_ino == now.st_ino) {
                if (::unlink(path.c_str()) == 0) {
                    sweep.removed = true;
                } else if (sweep.kept.empty()) {
                    sweep.kept = path + ": " + std::strerror(errno);
                }
            }
        }
        ::close(fd);
    }
    return sweep;
}

std::optional<LockHolder> processHolding(const std::string& device) {
    struct stat target {};
    if (::stat(device.c_str(), &target) != 0) return std::nullopt;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::nullopt;
    std::optional<LockHolder> found;
    const pid_t self = ::getpid();
    while (!found) {
        const dirent* e = ::readdir(proc);
        if (e == nullptr) break;
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr) continue;  // another user's process
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (::stat((fdDir + "/" + f->d_name).c_str(), &st) != 0) continue;
            if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
                found =
                    LockHolder{static_cast<pid_t>(pid), processName(static_cast<pid_t>(pid)), {}};
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

std::optional<LockHolder> flockHolding(const std::string& device) {
    struct stat target {};
    if (::stat(device.c_str(), &target) != 0) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"; a waiter's line has "->" after the id.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string id;
        std::string kind;
        std::string mode;
        std::string access;
        long pid = 0;
        std::string where;
        if (!(in >> id >> kind) || kind != "FLOCK") continue;
        if (!(in >> mode >> access >> pid >> where)) continue;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major == ::major(target.st_dev) && minor == ::minor(target.st_dev) &&
            inode == target.st_ino && pid > 0 && pid != ::getpid()) {
            return LockHolder{static_cast<pid_t>(pid), processName(static_cast<pid_t>(pid)), {}};
        }
    }
    return std::nullopt;
}

std::string describeOpenError(int err, const std::string& accessHint, const std::string& holder) {
    std::string text = std::string("cannot open: ") + std::strerror(err);
    switch (err) {
        case EACCES:
        case EPERM:
            return accessHint.empty() ? text : text + " (" + accessHint + ")";
        case EBUSY:
            return text + " (in use by " + (holder.empty() ? "another program" : holder) + ")";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return text + " (the device is gone: unplugged, or no port behind it)";
        default:
            return text;
    }
}

std::string diagnoseSerialOpen(const std::string& device, const std::string& fallback,
                               const std::vector<std::string>& lockDirs) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        return describeOpenError(errno, accessHint(device, "dialout"));
    }
    if (const auto lock = serialLockHolder(device, lockDirs)) {
        return "cannot open: in use by another program: " + holderText(*lock) +
               " holds the lock file " + lock->lockFile;
    }
    // Opening without waiting for the modem lines and without becoming the controlling
    // terminal, only to learn what the system says.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        std::string holder;
        if (err == EBUSY) {
            if (const auto h = processHolding(device)) holder = holderText(*h);
        }
        return describeOpenError(err, accessHint(device, "dialout"), holder);
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (locked) {
        const auto h = flockHolding(device);
        return "cannot open: in use by another program: " +
               (h ? holderText(*h) + " holds a lock on it" : std::string("it holds a lock on it"));
    }
    return "cannot open: " + fallback;
}

}  // namespace tevra
