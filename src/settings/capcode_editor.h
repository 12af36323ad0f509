#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/capcode_types.h"
#include "table/pager_table.h"

namespace tevra {

struct CapcodeEntryOutcome;  // settings/capcode_entry.h
struct FrameResult;          // settings/capcode.h
struct PairRowControls;      // settings/capcode_list.h

// The capcode part of the main window without widgets: the pair types the selectors hold, the
// texts of the capcode entries, CapcodeRangeError, and the sequences that run on them. The
// window drives one (its widgets show what the editor holds); tevra-cli edit drives another
// over a table file, so both change a table the same way.
class CapcodeEditor {
  public:
    enum class EntryAccess { Editable, HiddenSecondSlot, AboveLastUsable, NoSuchSlot };

    using PairRowControls = tevra::PairRowControls;

    // As after a table load (reload). The table is not changed until something is edited.
    explicit CapcodeEditor(PagerTable& table);

    // read_CapLen, then read_dftaddr: pair types from the long flags, entries decoded. The
    // entry of a hidden second slot keeps its text.
    void reload();
    // read_CapLen alone.
    void loadPairTypes();

    // Whether the window lets the technician type into entry `slot`.
    EntryAccess entryAccess(int slot) const;

    // What the window's entry shows: typed, or emptied by gaining the focus.
    void setEntryText(int slot, std::string_view text);

    // Leaving entry `slot`: the focus-lost check, then read_dftaddr and set_frame as its
    // outcome says. A refused entry keeps its text; the window's returning focus empties it.
    CapcodeEntryOutcome leaveEntry(int slot);

    // Typing `text` into entry `slot` and leaving it, the way a technician does: typing clears
    // validationFailed, a refusal sets it and empties the entry. On a refusal the table is as
    // before. An entry that is not Editable cannot be typed into: nothing happens.
    CapcodeEntryOutcome enterCapcode(int slot, std::string_view text);

    // Picking `to` in the pair selector k with what the controls of slot 2k show, then what
    // the reload of the capcode rows does: entries decoded, manual write rule for the rows
    // shown, frame mask. Picking the type the pair has is no change.
    void selectPairType(int k, PairType to, const PairRowControls& shown);
    // The same with the controls of a window that opened the table: they show its fields; an
    // alert byte that selects no entry leaves the selector on what the start-up table showed.
    void selectPairType(int k, PairType to);

    // After the "En" box of `slot` stored its bit: the first slot of a Long pair is encoded
    // again (which enables its second slot), then the frame mask is recomputed.
    void enableChanged(int slot);

    // The check boxes and lists of a capcode row. The window hides the row of the hidden
    // second slot of a Long pair (its settings follow the first slot), disables En, entry and
    // Type above the last usable slot, never shows slot 0's Type (slot 0 is personal) and
    // shows an alert length only for a mail-drop slot with "Mail Alert" on.
    enum class RowControl { Enable, Priority, Type, MailAlert };
    enum class RowAccess { Offered, HiddenSecondSlot, AboveLastUsable, NotShown, NoSuchSlot };
    RowAccess rowAccess(int slot, RowControl control) const;

    // What the technician can do to them; each runs the control's change handler only when
    // the value changes, and does nothing to a control that is not Offered (check rowAccess).
    // En: the bit, then enableChanged.
    void setEnabled(int slot, bool on);
    // "Pri" checked or not, Type list index 0 Personal / 1 Mail drop, alert list index: the
    // slot's field, copied to the second slot of a Long pair.
    void setPriority(int slot, bool checked);
    void setType(int slot, int typeIndex);
    void setMailAlert(int slot, int alertIndex);
    // "Mail Alert" on or off.
    void setMailAlertOn(bool on);
    // Whether "Manual Write Enable" is available for the rows the list shows.
    bool manualWriteOffered() const;

    // txt_to_tbl, read_dftaddr and set_frame on their own.
    void encodeEntry(int slot);
    void decodeEntries();
    FrameResult recomputeFrame();

    // The first-capcode increase of batch writing; the warning when it cannot be increased.
    std::optional<std::string> increaseFirstCapcode();

    const PairTypes& pairs() const { return pairs_; }
    const CapcodeEntries& entries() const { return entries_; }
    // What set_frame last left in the table: last usable slot and lblFrame.
    FrameResult frame() const;
    bool capcodeRangeError() const { return capcodeRangeError_; }
    void clearCapcodeRangeError() { capcodeRangeError_ = false; }
    bool validationFailed() const { return validationFailed_; }

    // What the window reload (init_ctl) does to the capcode rows after something else changed
    // the table, a band choice for one: the Long pairs' second slots in step with their first
    // (keepLongPairsInStep), entries decoded, the manual write rule for the rows shown, the
    // frame mask.
    void reloadCapcodeRows();

  private:
    PagerTable& table_;
    PairTypes pairs_{};
    CapcodeEntries entries_{};
    bool capcodeRangeError_ = false;  // CapcodeRangeError
    bool validationFailed_ = false;
};

}  // namespace tevra
