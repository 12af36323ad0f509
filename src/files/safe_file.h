#pragma once

// Reading and replacing small files without ever hanging on, or writing over, anything but a
// regular file. Paths are the bytes the system gave; nothing here assumes an encoding.

#include <cstddef>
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

// Replaces the file at `path` with `bytes`, or creates it with kNewFileMode. A symlink is
// followed to the file it names; only a regular file (or none) is replaced, and only when
// the user could write it in place. The new contents are complete on disk before they take
// the file's place, with its mode and, where the system permits, its owner. A failure, or
// SIGHUP, SIGINT, SIGQUIT or SIGTERM before the new file is in place, leaves the old file as
// it was and no temporary file behind.
FileStatus replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tevra
