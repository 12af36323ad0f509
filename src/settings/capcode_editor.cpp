#include "settings/capcode_editor.h"

#include "table/factory.h"

namespace tevra {

CapcodeEditor::CapcodeEditor(PagerTable& table) : table_(table) {
    reload();
}

void CapcodeEditor::reload() {
    loadPairTypes();
    decodeEntries();
}

void CapcodeEditor::loadPairTypes() {
    pairs_ = readPairTypes(table_);
}

CapcodeEditor::EntryAccess CapcodeEditor::entryAccess(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return EntryAccess::NoSuchSlot;
    if (isHiddenSecondSlot(slot, pairs_)) return EntryAccess::HiddenSecondSlot;
    if (slot > kLastUsableSlot.get(table_)) return EntryAccess::AboveLastUsable;
    return EntryAccess::Editable;
}

void CapcodeEditor::setEntryText(int slot, std::string_view text) {
    if (slot < 0 || slot >= kSlotCount) return;
    entries_[static_cast<std::size_t>(slot)] = std::string(text);
}

CapcodeEntryOutcome CapcodeEditor::leaveEntry(int slot) {
    if (slot < 0 || slot >= kSlotCount) return {};
    CapcodeEntryOutcome o = commitCapcodeEntry(
        table_, slot, entries_[static_cast<std::size_t>(slot)], pairs_, capcodeRangeError_);
    if (o.reload) decodeEntries();
    if (o.recomputeFrame) recomputeFrame();
    return o;
}

CapcodeEntryOutcome CapcodeEditor::enterCapcode(int slot, std::string_view text) {
    // Typing clears the flag; the check may set it again.
    validationFailed_ = false;
    if (entryAccess(slot) != EntryAccess::Editable) return {};
    setEntryText(slot, text);
    CapcodeEntryOutcome o = leaveEntry(slot);
    if (o.setValidationFailed) validationFailed_ = true;
    // Regaining the focus empties the entry.
    if (o.refocus) setEntryText(slot, "");
    return o;
}

void CapcodeEditor::selectPairType(int k, PairType to, const PairRowControls& shown) {
    if (k < 0 || k >= kPairCount || pairs_[static_cast<std::size_t>(k)] == to) return;
    changePairType(table_, k, to, pairs_, entries_, capcodeRangeError_, shown.typeIndex,
                   shown.priChecked, shown.alertIndex);
    reloadCapcodeRows();
}

void CapcodeEditor::selectPairType(int k, PairType to) {
    if (k < 0 || k >= kPairCount) return;
    const int first = 2 * k;
    PairRowControls shown;
    shown.typeIndex = slotType(table_, first);
    shown.priChecked = slotPriority(table_, first);
    // Slot 0 has no alert selection. The window selects the others at start-up and then for
    // each table whose alert byte selects an entry.
    if (first > 0) {
        shown.alertIndex = mailAlertIndex(table_, first)
                               .value_or(mailAlertIndex(factoryImage(), first).value_or(-1));
    }
    selectPairType(k, to, shown);
}

void CapcodeEditor::enableChanged(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (slot % 2 == 0 && pairs_[static_cast<std::size_t>(slot / 2)] == PairType::Long) {
        encodeEntry(slot);
    }
    recomputeFrame();
}

void CapcodeEditor::encodeEntry(int slot) {
    txtToTbl(table_, slot, entries_, pairs_, capcodeRangeError_);
}

void CapcodeEditor::decodeEntries() {
    decodeCapcodes(table_, pairs_, entries_);
}

FrameResult CapcodeEditor::recomputeFrame() {
    return setFrame(table_, entries_, pairs_);
}

std::optional<std::string> CapcodeEditor::increaseFirstCapcode() {
    return increaseCapcode(table_, 0, pairs_, entries_, capcodeRangeError_);
}

void CapcodeEditor::reloadCapcodeRows() {
    decodeEntries();
    applyManualWriteRule(table_, shownRowCount(pairs_));
    recomputeFrame();
}

}  // namespace tevra
