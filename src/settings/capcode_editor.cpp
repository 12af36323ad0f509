/*
 * Holds the widget-free state of the capcode list (pair types, entry texts, the range-error and
 * validation flags) and routes every change through the table rules of capcode_list and
 * capcode_entry. The constructor and reload() read pair types before decoding the entries, because
 * decoding needs to know which pairs are Long. Edits pass through entryAccess/rowAccess gates
 * first, then store into the shared table, and then run the reloads their outcome or rule calls
 * for. Most sequences end in recomputeFrame(), so the frame mask follows each change of the
 * capcodes or enable bits.
 */
#include "settings/capcode_editor.h"

#include "settings/capcode.h"
#include "settings/capcode_entry.h"
#include "settings/capcode_list.h"
#include "table/factory.h"

namespace tevra {

CapcodeEditor::CapcodeEditor(PagerTable& table) : table_(table) {
    reload();
}

// The order matters: decodeEntries uses pairs_, so loading the pair types after decoding would
// decode with the previous table's types.
void CapcodeEditor::reload() {
    loadPairTypes();
    decodeEntries();
}

void CapcodeEditor::loadPairTypes() {
    pairs_ = readPairTypes(table_);
}

// The checks run in order, so a hidden second slot reports HiddenSecondSlot even when it also lies
// above the last usable slot.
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

// capcodeRangeError_ is passed by reference, so one commit can read the flag an earlier encoding
// left and also set it for later ones. A slot out of range gets a default outcome, which counts as
// accepted because it has no messages.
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
    // A slot that is not Editable gets an empty outcome, and the entry text and the table stay as
    // they were.
    if (entryAccess(slot) != EntryAccess::Editable) return {};
    setEntryText(slot, text);
    CapcodeEntryOutcome o = leaveEntry(slot);
    if (o.setValidationFailed) validationFailed_ = true;
    // Regaining the focus empties the entry.
    if (o.refocus) setEntryText(slot, "");
    return o;
}

// The early return also covers an out-of-range k, so pairs_ is never indexed outside its eight
// pairs.
void CapcodeEditor::selectPairType(int k, PairType to, const PairRowControls& shown) {
    if (k < 0 || k >= kPairCount || pairs_[static_cast<std::size_t>(k)] == to) return;
    changePairType(table_, k, to, pairs_, entries_, capcodeRangeError_, shown);
    reloadCapcodeRows();
}

// Fills the controls from the table, as a window that had just opened it would show them.
void CapcodeEditor::selectPairType(int k, PairType to) {
    if (k < 0 || k >= kPairCount) return;
    const int first = 2 * k;
    PairRowControls shown;
    shown.typeIndex = slotType(table_, first);
    shown.priChecked = slotPriority(table_, first);
    // Slot 0 has no alert selection. The window selects the others at start-up and then for
    // each table whose alert byte selects an entry.
    if (first > 0) {
        // The alert index comes from the table's alert byte. If that byte selects no list item,
        // the factory image's byte is used instead. If that also selects none, the index is -1,
        // which leaves the alert byte unchanged.
        shown.alertIndex = mailAlertIndex(table_, first)
                               .value_or(mailAlertIndex(factoryImage(), first).value_or(-1));
    }
    selectPairType(k, to, shown);
}

// Only an even slot whose pair is Long is re-encoded. For example, slot 4 is re-encoded when
// pairs_[2] is Long, but slot 5 never is.
void CapcodeEditor::enableChanged(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (slot % 2 == 0 && pairs_[static_cast<std::size_t>(slot / 2)] == PairType::Long) {
        encodeEntry(slot);
    }
    recomputeFrame();
}

CapcodeEditor::RowAccess CapcodeEditor::rowAccess(int slot, RowControl control) const {
    if (slot < 0 || slot >= kSlotCount) return RowAccess::NoSuchSlot;
    if (isHiddenSecondSlot(slot, pairs_)) return RowAccess::HiddenSecondSlot;
    const bool usable = slot <= kLastUsableSlot.get(table_);
    switch (control) {
        case RowControl::Enable:
            return usable ? RowAccess::Offered : RowAccess::AboveLastUsable;
        // Pri stays offered above the last usable slot. Only En and Type depend on it.
        case RowControl::Priority:
            return RowAccess::Offered;
        case RowControl::Type:
            if (slot == 0) return RowAccess::NotShown;
            return usable ? RowAccess::Offered : RowAccess::AboveLastUsable;
        // Reached only after the hidden-slot check, so the second slot of a Long pair never offers
        // an alert selector.
        case RowControl::MailAlert:
            return mailAlertSelectorShown(slot, mailAlertOn(table_), slotType(table_, slot))
                       ? RowAccess::Offered
                       : RowAccess::NotShown;
    }
    return RowAccess::NotShown;
}

void CapcodeEditor::setEnabled(int slot, bool on) {
    if (rowAccess(slot, RowControl::Enable) != RowAccess::Offered) return;
    if (slotEnabled(table_, slot) == on) return;
    setSlotEnabled(table_, slot, on);
    enableChanged(slot);
}

void CapcodeEditor::setPriority(int slot, bool checked) {
    if (rowAccess(slot, RowControl::Priority) != RowAccess::Offered) return;
    if (slotPriority(table_, slot) == checked) return;
    applyPriorityRule(table_, slot, pairs_, checked);
}

void CapcodeEditor::setType(int slot, int typeIndex) {
    if (rowAccess(slot, RowControl::Type) != RowAccess::Offered) return;
    if (slotType(table_, slot) == typeIndex) return;
    applyTypeRule(table_, slot, pairs_, typeIndex);
}

void CapcodeEditor::setMailAlert(int slot, int alertIndex) {
    if (rowAccess(slot, RowControl::MailAlert) != RowAccess::Offered) return;
    // mailAlertIndex returns nullopt for a byte that selects no item, and nullopt never equals an
    // int, so any valid pick then counts as a change.
    if (mailAlertIndex(table_, slot) == alertIndex) return;
    applyMailAlertRule(table_, slot, pairs_, alertIndex);
}

void CapcodeEditor::setMailAlertOn(bool on) {
    if (mailAlertOn(table_) != on) tevra::setMailAlertOn(table_, on);
}

// For example, eight Short pairs give 16 rows and are offered. Three Long pairs give 13 rows and
// are not.
bool CapcodeEditor::manualWriteOffered() const {
    return manualWriteAvailable(shownRowCount(pairs_));
}

void CapcodeEditor::encodeEntry(int slot) {
    txtToTbl(table_, slot, entries_, pairs_, capcodeRangeError_);
}

void CapcodeEditor::decodeEntries() {
    decodeCapcodes(table_, pairs_, entries_);
}

FrameResult CapcodeEditor::frame() const {
    return storedFrame(table_);
}

FrameResult CapcodeEditor::recomputeFrame() {
    return setFrame(table_, entries_, pairs_);
}

std::optional<std::string> CapcodeEditor::increaseFirstCapcode() {
    return increaseCapcode(table_, 0, pairs_, entries_, capcodeRangeError_);
}

// keepLongPairsInStep runs before the decoding so the second slots already match their first
// slots. The manual write rule needs the row count of the current pairs. The frame mask is
// recomputed last, from the freshly decoded entries.
void CapcodeEditor::reloadCapcodeRows() {
    keepLongPairsInStep(table_, pairs_);
    decodeEntries();
    applyManualWriteRule(table_, shownRowCount(pairs_));
    recomputeFrame();
}

}  // namespace tevra
