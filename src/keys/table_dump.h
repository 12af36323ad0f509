#pragma once

#include <cstddef>
#include <ostream>

#include "table/pager_table.h"

namespace tevra::keys {

// Writes every setting key with what a window that opened the table shows for it, one
// "key: value" line each, in the order edit applies them. Only the first `validBytes` bytes
// are real (a short file): the others show as "--" and keys over them are left out.
void dumpTable(std::ostream& out, const PagerTable& table, std::size_t validBytes = kTableSize);

}  // namespace tevra::keys
