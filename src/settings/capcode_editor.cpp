#include "settings/capcode_editor.h"

namespace tevra {

CapcodeEditor::CapcodeEditor(PagerTable& table) : table_(table), pairs_(readPairTypes(table)) {
    decodeCapcodes(table_, pairs_, entries_);
}

CapcodeEditor::EntryAccess CapcodeEditor::entryAccess(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return EntryAccess::NoSuchSlot;
    if (isHiddenSecondSlot(slot, pairs_)) return EntryAccess::HiddenSecondSlot;
    if (slot > kLastUsableSlot.get(table_)) return EntryAccess::AboveLastUsable;
    return EntryAccess::Editable;
}

CapcodeEntryOutcome CapcodeEditor::enterCapcode(int slot, std::string_view text) {
    // Typing clears the flag; the check may set it again.
    validationFailed_ = false;
    if (entryAccess(slot) != EntryAccess::Editable) return {};
    auto& entry = entries_[static_cast<std::size_t>(slot)];
    entry = std::string(text);
    CapcodeEntryOutcome o = commitCapcodeEntry(table_, slot, text, pairs_, capcodeRangeError_);
    if (o.reload) decodeCapcodes(table_, pairs_, entries_);
    if (o.recomputeFrame) setFrame(table_, entries_, pairs_);
    if (o.setValidationFailed) validationFailed_ = true;
    // Regaining the focus empties the entry.
    if (o.refocus) entry.clear();
    return o;
}

void CapcodeEditor::selectPairType(int k, PairType to) {
    if (k < 0 || k >= kPairCount || pairs_[static_cast<std::size_t>(k)] == to) return;
    const int first = 2 * k;
    // The controls of slot 2k show the table; slot 0 has no alert selection.
    const int alert = first == 0 ? -1 : mailAlertIndex(table_, first).value_or(-1);
    changePairType(table_, k, to, pairs_, entries_, capcodeRangeError_, slotType(table_, first),
                   slotPriority(table_, first), alert);
    reloadCapcodeRows();
}

void CapcodeEditor::reloadCapcodeRows() {
    decodeCapcodes(table_, pairs_, entries_);
    applyManualWriteRule(table_, shownRowCount(pairs_));
    setFrame(table_, entries_, pairs_);
}

}  // namespace tevra
