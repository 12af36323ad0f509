#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "table/pager_table.h"

namespace tevra {

struct TableFileRead {
    bool opened = false;        // false: missing or unreadable; error says why
    std::size_t fileSize = 0;   // the file's full length
    std::size_t bytesRead = 0;  // at most kTableSize; the table bytes past it are untouched
    std::string error;
};

// Reads up to 912 bytes into the start of `table`; nothing in the file is checked.
TableFileRead readTableFile(const std::filesystem::path& path, PagerTable& table);

// Writes the 912 bytes. The file is replaced only once all of them are on disk, so a
// failed save never leaves a cut-off table behind.
bool writeTableFile(const std::filesystem::path& path, const PagerTable& table,
                    std::string* error = nullptr);

}  // namespace tevra
