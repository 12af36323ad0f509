#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "files/safe_file.h"
#include "table/pager_table.h"

namespace tevra {

struct TableFileRead {
    FileStatus status;
    std::uint64_t fileSize = 0;  // the file's full length
    std::size_t bytesRead = 0;   // at most kTableSize; the table bytes past it are untouched

    bool ok() const { return status.ok(); }
};

// Puts up to the first 912 bytes of a regular file into the start of `table`; nothing in the
// file is checked. On a failure the table is as it was.
TableFileRead readTableFile(const std::filesystem::path& path, PagerTable& table);

// Saves the 912 bytes with replaceFile: a failed save leaves the old file whole. `held`: the
// file's lock, when the caller holds it since it read the file.
FileStatus writeTableFile(const std::filesystem::path& path, const PagerTable& table,
                          const FileLock* held = nullptr);

// What writeTableFile would say before it is worth making the table (a pager read).
FileStatus checkTableFileWritable(const std::filesystem::path& path);

}  // namespace tevra
