#pragma once

#include "table/pager_table.h"

namespace tevra {

// The table as it stands right after start: the default blocks in order, then the
// synthesizer and frequency records of pair 5, which the start-up band choice copies.
PagerTable factoryImage();

// The blocks only, before the band choice (byte 13 still 0x02).
PagerTable defaultBlocksImage();

// The band choice's copy: the synthesizer record of built-in record pair `pair` (1..5) into
// the synthesizer record and its whole frequency record (base and pager frequency) into the
// frequency record of `t`.
void copyRecordPair(PagerTable& t, int pair);

}  // namespace tevra
