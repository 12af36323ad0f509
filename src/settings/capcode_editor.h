#pragma once

#include <string_view>

#include "settings/capcode.h"
#include "settings/capcode_list.h"

namespace tevra {

// The capcode part of the main window without widgets, for tools and tests: the pair
// selectors and capcode entries of a window that has just loaded `table`, and the table
// side of what the technician can do to them.
class CapcodeEditor {
  public:
    enum class EntryAccess { Editable, HiddenSecondSlot, AboveLastUsable, NoSuchSlot };

    // As after a table load: pair types from the long flags, entries decoded. The table is
    // not changed until something is edited.
    explicit CapcodeEditor(PagerTable& table);

    // Whether the window lets the technician type into entry `slot`.
    EntryAccess entryAccess(int slot) const;

    // Typing `text` into entry `slot` and leaving it. On a refusal the table is as before. An
    // entry that is not Editable cannot be typed into: nothing happens (check entryAccess).
    CapcodeEntryOutcome enterCapcode(int slot, std::string_view text);

    // Picking `to` in the pair selector k, then what the reload of the capcode rows does:
    // entries decoded, manual write rule for the rows shown, frame mask.
    void selectPairType(int k, PairType to);

    const PairTypes& pairs() const { return pairs_; }
    const CapcodeEntries& entries() const { return entries_; }
    bool validationFailed() const { return validationFailed_; }

  private:
    void reloadCapcodeRows();

    PagerTable& table_;
    PairTypes pairs_{};
    CapcodeEntries entries_{};
    bool capcodeRangeError_ = false;
    bool validationFailed_ = false;
};

}  // namespace tevra
