#pragma once

// The focus-lost check of a capcode entry, apart from the capcode rules (capcode.h), which
// far more code reads than acts on an entry.

#include <string_view>

#include "settings/capcode_types.h"
#include "settings/entry_outcome.h"
#include "table/pager_table.h"

namespace tevra {

// The focus-lost check of txtAddr(slot) as one decision. Performs the table side (the
// encoding) and tells the window what to do: show the messages, run read_dftaddr (reload),
// run set_frame (recomputeFrame), set ValidationFailed, give the focus back. A range refusal
// can be followed by "Invalid Capcode!" when an earlier encoding left CapcodeRangeError set.
struct CapcodeEntryOutcome : EntryOutcome {
    bool recomputeFrame = false;
};
CapcodeEntryOutcome commitCapcodeEntry(PagerTable& t, int slot, std::string_view text,
                                       const PairTypes& pairs, bool& capcodeRangeError);

}  // namespace tevra
