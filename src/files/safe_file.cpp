#include "files/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "files/safe_file_testing.h"

namespace tevra {

namespace {

const testing::SaveHooks* gHooks = nullptr;

constexpr int kMaxSymlinks = 40;  // as the kernel's own limit
constexpr int kMaxTempTries = 100;

FileStatus failure(FileError e, std::string why) {
    return {e, std::move(why)};
}

FileStatus systemFailure(int err, FileError otherwise = FileError::Io) {
    FileError e = otherwise;
    if (err == ENOENT || err == ENOTDIR) e = FileError::NotFound;
    if (err == EACCES || err == EPERM) e = FileError::AccessDenied;
    return failure(e, std::strerror(err));
}

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and says whether the system reported an error (some file systems only
    // report a failed write here).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void reset() { close(); }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISCHR(mode)) return "is not a regular file (a character device)";
    if (S_ISBLK(mode)) return "is not a regular file (a block device)";
    if (S_ISFIFO(mode)) return "is not a regular file (a FIFO)";
    if (S_ISSOCK(mode)) return "is not a regular file (a socket)";
    return "is not a regular file";
}

// A world-writable folder with the sticky bit, such as /tmp: anybody can put a name there.
bool sharedFolder(const struct stat& dir) {
    return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

// The kernel's own rule for such folders (protected_symlinks, protected_regular), which a
// rename would otherwise bypass: follow or replace only what belongs to the user or to the
// folder's owner.
bool plantedByOthers(const struct stat& dir, const struct stat& entry) {
    return sharedFolder(dir) && entry.st_uid != ::geteuid() && entry.st_uid != dir.st_uid;
}

// The last name of a path, symlinks followed, and the open folder it lives in.
struct Target {
    UniqueFd dir;
    std::string name;
    bool exists = false;
    struct stat st {};  // of the existing file
};

FileStatus resolveTarget(std::string path, Target& t) {
    for (int hop = 0; hop <= kMaxSymlinks; ++hop) {
        if (path.empty()) return failure(FileError::NotFound, std::strerror(ENOENT));
        if (path.size() > 1 && path.back() == '/') {
            // "name/" can only ever be a folder.
            path.pop_back();
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) return systemFailure(errno);
            if (S_ISDIR(st.st_mode)) return failure(FileError::NotRegularFile, kindOf(S_IFDIR));
            return failure(FileError::NotFound, std::strerror(ENOTDIR));
        }
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        t.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (t.name.empty() || t.name == "." || t.name == "..") {
            return failure(FileError::NotRegularFile, kindOf(S_IFDIR));
        }
        t.dir = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!t.dir.valid()) return systemFailure(errno);
        struct stat dirSt {};
        if (::fstat(t.dir.get(), &dirSt) != 0) return systemFailure(errno);

        struct stat st {};
        if (::fstatat(t.dir.get(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                t.exists = false;
                return {};
            }
            return systemFailure(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (plantedByOthers(dirSt, st)) {
                return failure(FileError::Unsafe,
                               "is a symbolic link that another user put in a shared folder");
            }
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256,
                               '\0');
            const ssize_t n =
                ::readlinkat(t.dir.get(), t.name.c_str(), target.data(), target.size());
            if (n < 0) return systemFailure(errno);
            if (static_cast<std::size_t>(n) >= target.size()) {
                return failure(FileError::Io, "its symbolic link changed while it was read");
            }
            target.resize(static_cast<std::size_t>(n));
            if (target.empty() || target.front() != '/') target.insert(0, folder + '/');
            path = std::move(target);
            continue;
        }
        if (!S_ISREG(st.st_mode)) return failure(FileError::NotRegularFile, kindOf(st.st_mode));
        if (plantedByOthers(dirSt, st)) {
            return failure(FileError::Unsafe, "belongs to another user in a shared folder");
        }
        t.exists = true;
        t.st = st;
        return {};
    }
    return failure(FileError::Io, std::strerror(ELOOP));
}

// Root may write anything, so for root a file without any write bit counts as read-only:
// the same answer whoever runs the program.
FileStatus checkWritableInPlace(const Target& t) {
    constexpr const char* kReadOnly = "is read-only";
    if (::geteuid() == 0 && (t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return failure(FileError::ReadOnly, kReadOnly);
    }
    if (::faccessat(t.dir.get(), t.name.c_str(), W_OK, AT_EACCESS) == 0) return {};
    if (errno == EACCES || errno == EPERM) return failure(FileError::ReadOnly, kReadOnly);
    return systemFailure(errno);
}

FileStatus checkFolderWritable(const Target& t) {
    if (::faccessat(t.dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
    const int err = errno;
    return failure(err == EACCES || err == EPERM ? FileError::AccessDenied : FileError::Io,
                   std::string("cannot create a file in its folder: ") + std::strerror(err));
}

std::string randomTempName(const std::string& base) {
    static std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 3; ++i) {
        auto r = device();
        for (int k = 0; k < 4; ++k, r >>= 4) suffix += kHex[r & 0xF];
    }
    // Hidden, and short enough for any file-name limit.
    std::string name = ".";
    name.append(base, 0, 200).append(".").append(suffix).append(".tmp");
    return name;
}

std::string nextTempName(const std::string& base) {
    if (gHooks && gHooks->tempName) return gHooks->tempName();
    return randomTempName(base);
}

FileStatus writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemFailure(errno);
        }
        if (n == 0) return failure(FileError::Io, std::strerror(EIO));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// While a named temporary file exists, every signal whose default action ends the program
// (apart from the faults a program raises on itself) first removes it, on whichever thread
// takes it, and then does what it did before. A signal the program ignores stays ignored, and
// one it handles itself is left to it: such a program goes on, and so does the save.
const std::vector<int>& terminatingSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> s = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                              SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
        for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) s.push_back(rt);
        return s;
    }();
    return signals;
}
volatile sig_atomic_t gArmed = 0;
int gTempDir = -1;
char gTempName[256];
struct sigaction gPrevious[NSIG];

extern "C" void removeTempThenDie(int sig) {
    if (gArmed) {
        ::unlinkat(gTempDir, gTempName, 0);
        gArmed = 0;
    }
    if (sig > 0 && sig < NSIG) ::sigaction(sig, &gPrevious[sig], nullptr);
    ::raise(sig);
}

// Holds the terminating signals back from this thread for the few calls between making a
// temporary name and arming its removal.
class HoldSignals {
  public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : terminatingSignals()) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

  private:
    sigset_t previous_{};
};

class TempFileGuard {
  public:
    TempFileGuard() {
        struct sigaction act {};
        act.sa_handler = removeTempThenDie;
        sigemptyset(&act.sa_mask);
        for (int s : terminatingSignals()) {
            if (::sigaction(s, nullptr, &gPrevious[s]) != 0) continue;
            const bool byDefault =
                (gPrevious[s].sa_flags & SA_SIGINFO) == 0 && gPrevious[s].sa_handler == SIG_DFL;
            if (byDefault && ::sigaction(s, &act, nullptr) == 0) installed_.push_back(s);
        }
    }
    ~TempFileGuard() {
        disarm();
        for (int s : installed_) ::sigaction(s, &gPrevious[s], nullptr);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    // `name` exists in `dir` now and is ours. Call it with the signals held.
    void arm(int dir, const std::string& name) {
        gArmed = 0;
        gTempDir = dir;
        std::snprintf(gTempName, sizeof gTempName, "%s", name.c_str());
        gArmed = 1;
    }
    void disarm() { gArmed = 0; }

  private:
    std::vector<int> installed_;
};

// The new contents in a file of their own, ready to take the target's place.
struct TempFile {
    UniqueFd fd;
    std::string name;  // empty while it has no name yet
};

FileStatus createNamedTemp(Target& t, TempFile& tmp, TempFileGuard& guard) {
    for (int i = 0; i < kMaxTempTries; ++i) {
        std::string name = nextTempName(t.name);
        HoldSignals hold;
        // Exclusive and never through a symlink: a name planted by somebody else is skipped.
        const int fd = ::openat(t.dir.get(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            tmp.fd = UniqueFd(fd);
            tmp.name = std::move(name);
            guard.arm(t.dir.get(), tmp.name);
            return {};
        }
        if (errno != EEXIST) {
            const int err = errno;
            if (auto folder = checkFolderWritable(t); !folder.ok()) return folder;
            return systemFailure(err);
        }
    }
    return failure(FileError::Io, "no free temporary file name in its folder");
}

// nullopt when the file system has no unnamed temporary files.
std::optional<FileStatus> createUnnamedTemp(Target& t, TempFile& tmp) {
    if (gHooks && gHooks->namedTempOnly) return std::nullopt;
    const int fd = ::openat(t.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
        tmp.fd = UniqueFd(fd);
        return FileStatus{};
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) return checkFolderWritable(t);
    return std::nullopt;
}

// Gives the unnamed file a name next to the target. nullopt when this system cannot.
std::optional<FileStatus> nameUnnamedTemp(Target& t, TempFile& tmp, TempFileGuard& guard) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", tmp.fd.get());
    for (int i = 0; i < kMaxTempTries; ++i) {
        std::string name = nextTempName(t.name);
        HoldSignals hold;
        int rc = ::linkat(tmp.fd.get(), "", t.dir.get(), name.c_str(), AT_EMPTY_PATH);
        if (rc != 0 && errno != EEXIST) {
            rc = ::linkat(AT_FDCWD, self, t.dir.get(), name.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (rc == 0) {
            tmp.name = std::move(name);
            guard.arm(t.dir.get(), tmp.name);
            return FileStatus{};
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return failure(FileError::Io, "no free temporary file name in its folder");
}

// Contents, then the old file's owner and mode, then on disk.
FileStatus fillTemp(const Target& t, int fd, std::span<const std::uint8_t> bytes) {
    if (auto s = writeAll(fd, bytes); !s.ok()) return s;
    if (t.exists) {
        // The owner first: changing it clears set-id bits that the mode then restores.
        if (::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
        }
        if (::fchmod(fd, t.st.st_mode & 07777) != 0) return systemFailure(errno);
    }
    if (::fsync(fd) != 0) return systemFailure(errno);
    return {};
}

FileStatus putInPlace(Target& t, TempFile& tmp, TempFileGuard& guard) {
    if (!tmp.fd.close()) {
        const int err = errno;
        ::unlinkat(t.dir.get(), tmp.name.c_str(), 0);
        guard.disarm();
        return systemFailure(err);
    }
    if (gHooks && gHooks->beforeRename) gHooks->beforeRename();
    if (::renameat(t.dir.get(), tmp.name.c_str(), t.dir.get(), t.name.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(t.dir.get(), tmp.name.c_str(), 0);
        guard.disarm();
        return systemFailure(err);
    }
    guard.disarm();
    // Makes the rename itself durable; the file is in place whatever this says.
    (void)::fsync(t.dir.get());
    return {};
}

FileStatus saveNamed(Target& t, std::span<const std::uint8_t> bytes, TempFileGuard& guard) {
    TempFile tmp;
    if (auto s = createNamedTemp(t, tmp, guard); !s.ok()) return s;
    if (auto s = fillTemp(t, tmp.fd.get(), bytes); !s.ok()) {
        tmp.fd.close();
        ::unlinkat(t.dir.get(), tmp.name.c_str(), 0);
        guard.disarm();
        return s;
    }
    return putInPlace(t, tmp, guard);
}

// nullopt when this file system has no unnamed temporary files.
std::optional<FileStatus> saveUnnamed(Target& t, std::span<const std::uint8_t> bytes,
                                      TempFileGuard& guard) {
    TempFile tmp;
    if (auto s = createUnnamedTemp(t, tmp); !s || !s->ok()) return s;
    // Until it is named, nothing of it can be left behind.
    if (auto s = fillTemp(t, tmp.fd.get(), bytes); !s.ok()) return s;
    if (auto s = nameUnnamedTemp(t, tmp, guard); !s || !s->ok()) return s;
    return putInPlace(t, tmp, guard);
}

std::mutex& saveMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

namespace testing {
void setSaveHooks(const SaveHooks* hooks) {
    gHooks = hooks;
}
}  // namespace testing

FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    FileRead r;
    auto fail = [&r](FileStatus s) {
        r.status = std::move(s);
        r.head.clear();
        r.size = 0;
        return r;
    };
    // Checked before the open: opening a device can already do something (a serial line
    // raises its control lines, a tape rewinds).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return fail(failure(FileError::NotFound, "no such file"));
        return fail(systemFailure(errno));
    }
    if (!S_ISREG(st.st_mode)) return fail(failure(FileError::NotRegularFile, kindOf(st.st_mode)));
    // Without blocking, in case it was swapped for a FIFO meanwhile.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return fail(systemFailure(errno));
    if (::fstat(fd.get(), &st) != 0) return fail(systemFailure(errno));
    if (!S_ISREG(st.st_mode)) return fail(failure(FileError::NotRegularFile, kindOf(st.st_mode)));

    r.head.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd.get(), r.head.data() + got, limit - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemFailure(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    r.head.resize(got);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A regular file gives exactly the bytes its size says. Files of /proc and /sys make up
    // their size; they are no table files.
    const bool consistent = got < limit ? size == got : size >= got;
    if (!consistent) {
        return fail(failure(FileError::NotRegularFile,
                            "is not a regular file (its contents do not match its size)"));
    }
    r.size = size;
    return r;
}

FileStatus checkReplaceable(const std::filesystem::path& path) {
    Target t;
    if (auto s = resolveTarget(path.native(), t); !s.ok()) return s;
    if (t.exists) {
        if (auto s = checkWritableInPlace(t); !s.ok()) return s;
    }
    return checkFolderWritable(t);
}

// The lock of the file `t` names, taken with the rules of FileLock.
class FileLocker {
  public:
    // Locks the file `t` names, waiting until `deadline`; when the file was replaced while it
    // waited, `replaced` is set and nothing is held.
    static FileStatus lock(Target& t, FileLock& lock,
                           std::chrono::steady_clock::time_point deadline, bool* replaced) {
        *replaced = false;
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(t.dir.get(), t.name.c_str(), O_RDONLY | kFlags);
        // A file the user may write but not read can be locked all the same.
        if (fd < 0 && errno == EACCES)
            fd = ::openat(t.dir.get(), t.name.c_str(), O_WRONLY | kFlags);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) {
                *replaced = true;
                return {};
            }
            return systemFailure(errno);
        }
        UniqueFd held(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return systemFailure(errno);
        if (!S_ISREG(st.st_mode) || st.st_dev != t.st.st_dev || st.st_ino != t.st.st_ino) {
            *replaced = true;
            return {};
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            // A file system that keeps no locks (NFS without its lock service): the save goes
            // on as it did before there were locks.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
            if (errno != EWOULDBLOCK) return systemFailure(errno);
            if (std::chrono::steady_clock::now() >= deadline) {
                return failure(FileError::Busy, "is locked by another program that is changing it");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Whoever held it may have put a new file in its place meanwhile.
        struct stat now {};
        if (::fstatat(t.dir.get(), t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            *replaced = true;
            return {};
        }
        lock.release();
        lock.fd_ = held.release();
        lock.dev_ = st.st_dev;
        lock.ino_ = st.st_ino;
        return {};
    }
};

namespace {

// Resolves `path` into `t` and, when a file is there that `held` does not cover, locks it into
// `own`; a file replaced while it waited is resolved and locked again.
FileStatus resolveLocked(const std::string& path, Target& t, const FileLock* held, FileLock& own,
                         std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int round = 0; round < kMaxTempTries; ++round) {
        t = Target{};
        if (auto s = resolveTarget(path, t); !s.ok()) return s;
        if (!t.exists || (held != nullptr && held->covers(t.st.st_dev, t.st.st_ino))) return {};
        bool replaced = false;
        if (auto s = FileLocker::lock(t, own, deadline, &replaced); !s.ok()) return s;
        if (!replaced) return {};
    }
    return failure(FileError::Busy, "it kept being replaced while it was locked");
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dev_(other.dev_), ino_(other.ino_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    // Closing the descriptor ends the lock.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

FileStatus lockFile(const std::filesystem::path& path, FileLock* lock,
                    std::chrono::milliseconds wait) {
    Target t;
    FileLock taken;
    if (auto s = resolveLocked(path.native(), t, nullptr, taken, wait); !s.ok()) return s;
    *lock = std::move(taken);
    return {};
}

bool sameTarget(const std::filesystem::path& a, const std::filesystem::path& b) {
    Target ta;
    Target tb;
    if (!resolveTarget(a.native(), ta).ok() || !resolveTarget(b.native(), tb).ok()) return false;
    if (ta.exists != tb.exists) return false;
    if (ta.exists) return ta.st.st_dev == tb.st.st_dev && ta.st.st_ino == tb.st.st_ino;
    struct stat da {};
    struct stat db {};
    return ::fstat(ta.dir.get(), &da) == 0 && ::fstat(tb.dir.get(), &db) == 0 &&
           da.st_dev == db.st_dev && da.st_ino == db.st_ino && ta.name == tb.name;
}

const KeptFile* keptFileAt(const std::filesystem::path& target, std::span<const KeptFile> kept) {
    for (const KeptFile& k : kept) {
        if (!k.path.empty() && sameTarget(target, k.path)) return &k;
    }
    return nullptr;
}

OpenedFile openFileForWriting(const std::filesystem::path& path) {
    OpenedFile out;
    for (int round = 0; round < kMaxTempTries; ++round) {
        Target t;
        if (auto s = resolveTarget(path.native(), t); !s.ok()) {
            out.status = s;
            return out;
        }
        if (!t.exists) {
            const int fd = ::openat(t.dir.get(), t.name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                    kNewFileMode);
            if (fd >= 0) {
                out.fd = fd;
                return out;
            }
            if (errno == EEXIST) continue;  // made meanwhile: look again
            const int err = errno;
            if (auto folder = checkFolderWritable(t); !folder.ok()) {
                out.status = folder;
            } else {
                out.status = systemFailure(err);
            }
            return out;
        }
        if (auto s = checkWritableInPlace(t); !s.ok()) {
            out.status = s;
            return out;
        }
        UniqueFd fd(::openat(t.dir.get(), t.name.c_str(),
                             O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT || errno == ELOOP) continue;  // swapped meanwhile
            out.status = systemFailure(errno);
            return out;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            out.status = systemFailure(errno);
            return out;
        }
        if (!S_ISREG(st.st_mode) || st.st_dev != t.st.st_dev || st.st_ino != t.st.st_ino) continue;
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (::ftruncate(fd.get(), 0) != 0 || flags < 0 ||
            ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            out.status = systemFailure(errno);
            return out;
        }
        out.fd = fd.release();
        return out;
    }
    out.status = failure(FileError::Io, "it kept changing while it was opened");
    return out;
}

FileStatus replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       const FileLock* held) {
    std::lock_guard lock(saveMutex());
    Target t;
    FileLock own;
    if (auto s = resolveLocked(path.native(), t, held, own, kLockWait); !s.ok()) return s;
    if (t.exists) {
        if (auto s = checkWritableInPlace(t); !s.ok()) return s;
    }
    TempFileGuard guard;
    if (auto s = saveUnnamed(t, bytes, guard)) return *s;
    return saveNamed(t, bytes, guard);
}

}  // namespace tevra
