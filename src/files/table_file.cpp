/*
 * Reads and saves a pager table file through the safe_file helpers: the read copies at most
 * kTableSize leading bytes into the table, the save hands replaceFile the whole table, and the
 * check asks checkReplaceable.
 */
#include "files/table_file.h"

#include <algorithm>
#include <span>

namespace tevra {

TableFileRead readTableFile(const std::filesystem::path& path, PagerTable& table) {
    TableFileRead r;
    FileRead f = readRegularFile(path, kTableSize);
    r.status = std::move(f.status);
    if (!r.status.ok()) return r;
    // The early return above is why a failed read leaves the table unchanged.
    std::copy(f.head.begin(), f.head.end(), table.data());
    r.bytesRead = f.head.size();
    r.fileSize = f.size;
    return r;
}

FileStatus writeTableFile(const std::filesystem::path& path, const PagerTable& table,
                          const FileLock* held) {
    return replaceFile(path, std::span<const std::uint8_t>(table.data(), table.size()), held);
}

FileStatus checkTableFileWritable(const std::filesystem::path& path) {
    return checkReplaceable(path);
}

}  // namespace tevra
