#pragma once

// The capcode list: pair types, the pair type change, the rules that keep the second slot of
// a Long pair in step with the first, the mail-drop alert values and the manual write rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/capcode_types.h"
#include "table/pager_table.h"

namespace tevra {

inline constexpr std::string_view kPairShort = "Short";  // items of cboCapLen(k)
inline constexpr std::string_view kPairLong = "Long";
inline constexpr std::array<std::string_view, 2> kPairItems = {kPairShort, kPairLong};

// Tool tips of a row label: every row starts with the first; the pair type change rewrites
// that of the pair's first row.
inline constexpr std::string_view kTipCapcodeShort =
    "Please input Capcode( 7 Dec digits between 1 and 2031615 ).";
inline constexpr std::string_view kTipCapcodeLong =
    "Please input Capcode( 10 Dec digits between 2101249 and 4291000000 ).";
inline constexpr std::string_view kTipCapcodeBackToShort =
    "Please input Capcode( 7 Dec digits between 1 and 1933312 ).";

// The tool tip the pair type change gives Label1(2k).
std::string_view pairChangeTooltip(PairType to);

std::string_view pairTypeName(PairType p);

// read_CapLen: a pair is Long when the long flag of its first slot is set.
PairTypes readPairTypes(const PagerTable& t);

// Rows the list shows: 16 less one per Long pair.
int shownRowCount(const PairTypes& pairs);

// What the controls of the first row of a pair show when its type changes: the pair rules
// run with them. typeIndex: list index of cboCtl(2k + 7); priChecked: chkCtl(2k + 50);
// alertIndex: cboMailAlert(2k), -1 when it has no selection.
struct PairRowControls {
    int typeIndex = 0;
    bool priChecked = false;
    int alertIndex = -1;
};

// The pair type change of cboCapLen(k) to `to`: the entry adjustments, the long flags and the
// encodings, then the pair rules run with what the controls of slot 2k show. Picking the type
// the pair already has is no change and does nothing.
// With entry 2k empty (it has the focus), going Long takes it as 0 and going Short takes the
// capcode the table holds for slot 2k. The window runs init_ctl afterwards.
void changePairType(PagerTable& t, int k, PairType to, PairTypes& pairs, CapcodeEntries& entries,
                    bool& capcodeRangeError, const PairRowControls& shown);

// Table places of the per-slot settings.
bool slotPriority(const PagerTable& t, int slot);  // true: "Pri" checked (stored bit 0)
int slotType(const PagerTable& t, int slot);       // 0 "Personal", 1 "Mail drop"

// The parts of the Type, "Pri" and alert changes of `slot` that belong to the capcode list:
// each stores the slot's own field; the first slot of a Long pair copies it to the second.
void applyTypeRule(PagerTable& t, int slot, const PairTypes& pairs, int typeIndex);
void applyPriorityRule(PagerTable& t, int slot, const PairTypes& pairs, bool priChecked);
void applyMailAlertRule(PagerTable& t, int slot, const PairTypes& pairs, int alertIndex);

// A table opened: the second slot of each Long pair takes what the first slot's row shows and
// sets for both, as the row's controls would if the technician set each of them: its Pri and
// Type, its alert length (slot 0 has no alert selector: pair 0 keeps both bytes), and it is
// enabled when the first slot is. The capcode words stay as they are.
void keepLongPairsInStep(PagerTable& t, const PairTypes& pairs);

// Mail-drop alert: list index of cboMailAlert from the slot's alert byte, nullopt for a byte
// that selects none; and the byte a list index stores.
inline constexpr std::array<std::string_view, 3> kMailAlertItems = {"Beep", "1 sec", "16 sec"};
std::optional<int> mailAlertIndex(const PagerTable& t, int slot);
std::optional<std::uint8_t> mailAlertValue(int alertIndex);

// "Mail Alert": whether the alert selectors are offered at all.
bool mailAlertOn(const PagerTable& t);
void setMailAlertOn(PagerTable& t, bool on);
// The alert selector of `slot` is shown with "Mail Alert" on for a mail-drop slot (type index
// 1), never for slot 0, which is always personal.
bool mailAlertSelectorShown(int slot, bool mailAlertOn, int typeIndex);

// Rule 6 of the list layout for `shownRows` rows. Returns whether "Manual Write Enable" is
// available.
bool applyManualWriteRule(PagerTable& t, int shownRows);
// "Manual Write Enable" is available with all pairs Short or all Long.
bool manualWriteAvailable(int shownRows);

}  // namespace tevra
