#pragma once

// What the window writes into a table as it shows it anew, whatever it showed before: after a
// table is opened or read, and after a band is picked (both reload every control). tevra-cli
// runs the same on the table it opens, so that edit and dump work on what the window holds.

#include "table/pager_table.h"

namespace tevra {

class CapcodeEditor;

// On `table`, the table `capcodes` edits: the second slot of each Long pair in step with the
// first (Pri, Type, alert length, enabled), the capcode entries decoded from it, the manual
// write rule for the rows its pair types show (byte 61 bits 4 and 7), the frame mask of its
// enabled capcodes, and the contrast the slider can stand at (0 shows as 1, above 8 as 4).
void applyLoadRules(PagerTable& table, CapcodeEditor& capcodes);

}  // namespace tevra
