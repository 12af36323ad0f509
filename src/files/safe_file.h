#pragma once

// Reading and replacing small files without ever hanging on, or writing over, anything but a
// regular file. Paths are the bytes the system gave; nothing here assumes an encoding.

#include <sys/types.h>
#include <cstddef>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tevra {

enum class FileError {
    None,
    NotFound,        // no such file, or no such folder to create it in
    NotRegularFile,  // a folder, device, FIFO, socket, or a file whose size is made up (/proc)
    ReadOnly,        // the user could not write the existing file in place
    AccessDenied,    // permission denied reading it, or creating a file in its folder
    Unsafe,          // a symlink or file in a shared sticky folder that belongs to somebody else
    Busy,            // another program kept the file locked for longer than the wait
    Io,              // anything else the system reported
};

struct FileStatus {
    FileError error = FileError::None;
    std::string reason;  // one line for the technician, without the path; empty when ok

    bool ok() const { return error == FileError::None; }
};

// Mode of a file that did not exist before a save. The table holds the pager password, so
// only its owner may read it; the umask can take away more.
inline constexpr unsigned kNewFileMode = 0600;

struct FileRead {
    FileStatus status;
    std::vector<std::uint8_t> head;  // the first bytes, at most the limit asked for
    std::uint64_t size = 0;          // the whole file's length
};

// Reads the start of a regular file (symlinks followed). Anything else is refused before a
// byte is read, and no open can block.
FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit);

// Whether replaceFile would be let through, without touching anything: for a command that
// has slow work to do before it saves.
FileStatus checkReplaceable(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on a file about to be replaced. replaceFile takes one
// for itself while it replaces a file; a command that reads a file and then saves over it holds
// one from the read to the save, so that another program's update of the same file waits for
// it instead of being lost.
class FileLock {
  public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool held() const { return fd_ >= 0; }
    // Whether this is the lock of the file with this device and inode.
    bool covers(dev_t dev, ino_t ino) const { return held() && dev == dev_ && ino == ino_; }
    void release();

  private:
    friend class FileLocker;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// How long a save waits for another program that holds the file's lock.
inline constexpr std::chrono::milliseconds kLockWait{10000};

// Takes the lock on the file at `path` (a symlink followed, with the rules of replaceFile),
// waiting at most `wait` for another program that holds it; a file replaced meanwhile is
// locked under its new contents. No file there yet: nothing to lock, and ok.
FileStatus lockFile(const std::filesystem::path& path, FileLock* lock,
                    std::chrono::milliseconds wait = kLockWait);

// Whether two paths lead to the same file once symlinks are followed, whether or not it exists
// yet: the file a save there would write.
bool sameTarget(const std::filesystem::path& a, const std::filesystem::path& b);

// A file that a command reads, or the history it records in: nothing the command writes may
// take its place.
struct KeptFile {
    std::filesystem::path path;  // empty: none
    std::string what;            // how a message names it: "the job file"
};

// The first of `kept` that a save at `target` would write (sameTarget); nullptr when none.
const KeptFile* keptFileAt(const std::filesystem::path& target, std::span<const KeptFile> kept);

// A file opened to be written as it goes (a trace), where replacing it whole is no way.
struct OpenedFile {
    FileStatus status;
    int fd = -1;  // the caller's to close
};

// Opens the file at `path` emptied, or creates it with kNewFileMode, with the rules of
// replaceFile: a symlink is followed, but not one that another user put in a shared sticky
// folder; only a regular file the user could write in place, never a folder, device, FIFO or
// socket; the open never blocks.
OpenedFile openFileForWriting(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`, or creates it with kNewFileMode. A symlink is
// followed to the file it names; only a regular file (or none) is replaced, and only when
// the user could write it in place. The new contents are complete on disk before they take
// the file's place, with its mode and, where the system permits, its owner. A failure, or a
// signal that ends the program (SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM...) before
// the new file is in place, leaves the old file as it was and no temporary file behind; a
// signal the program handles itself does not stop the save. The file's lock (FileLock) is taken for
// the replacement unless `held` is it already.
FileStatus replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       const FileLock* held = nullptr);

}  // namespace tevra
