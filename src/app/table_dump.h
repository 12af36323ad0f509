#pragma once

#include <cstddef>
#include <ostream>

#include "table/pager_table.h"

namespace tevra {

// Writes the table as "name: value" lines. Only the first `validBytes` bytes are real
// (a short file); the others show as "--" and fields over them are left out.
void dumpTable(std::ostream& out, const PagerTable& table, std::size_t validBytes = kTableSize);

}  // namespace tevra
