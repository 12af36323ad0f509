/*
 * Implements the capcode-list rules directly on the table. The Long/Short type of each pair is
 * read from its first slot's long flag. Changing a pair's type adjusts the first entry, the long
 * flags and the encodings, then reapplies the pair rules. Settings stored on the first slot of a
 * Long pair (Type, Pri, alert byte) are copied to its second slot, so the two stay in step. The
 * module also maps alert list indices to alert bytes and decides whether manual writing is
 * available from the number of rows shown.
 */
#include "settings/capcode_list.h"

#include "settings/capcode.h"
#include "table/table_map.h"

namespace tevra {

namespace {

// Indexed in step with kMailAlertItems: index 0 stores 0, index 1 stores 1 and index 2 stores 16.
constexpr std::array<std::uint8_t, kMailAlertItems.size()> kMailAlertValues = {0, 1, 16};

// Only an even slot can head a pair. For example, slot 6 heads pair 3 when pairs[3] is Long.
bool firstOfLongPair(int slot, const PairTypes& pairs) {
    return slot % 2 == 0 && pairs[static_cast<std::size_t>(slot / 2)] == PairType::Long;
}

bool validSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

}  // namespace

std::string_view pairChangeTooltip(PairType to) {
    return to == PairType::Long ? kTipCapcodeLong : kTipCapcodeBackToShort;
}

std::string_view pairTypeName(PairType p) {
    return p == PairType::Long ? kPairLong : kPairShort;
}

PairTypes readPairTypes(const PagerTable& t) {
    PairTypes pairs{};
    for (int k = 0; k < kPairCount; ++k) {
        pairs[static_cast<std::size_t>(k)] =
            slotLongFlag(t, 2 * k) ? PairType::Long : PairType::Short;
    }
    return pairs;
}

// Each Long pair hides its second row. For example, three Long pairs give 16 - 3 = 13 rows.
int shownRowCount(const PairTypes& pairs) {
    int n = kSlotCount;
    for (PairType p : pairs) n -= p == PairType::Long ? 1 : 0;
    return n;
}

void changePairType(PagerTable& t, int k, PairType to, PairTypes& pairs, CapcodeEntries& entries,
                    bool& capcodeRangeError, const PairRowControls& shown) {
    if (k < 0 || k >= kPairCount) return;
    auto& pair = pairs[static_cast<std::size_t>(k)];
    if (pair == to) return;
    const int first = 2 * k;
    auto& firstEntry = entries[static_cast<std::size_t>(first)];

    if (to == PairType::Long) {
        pair = PairType::Long;
        // An entry that does not parse counts as 0. Any value up to 1234567 is replaced by
        // 2101249, the lowest capcode kTipCapcodeLong names, before the slot is encoded.
        if (parseCapcodeNumber(firstEntry).value_or(0) <= 1234567) firstEntry = "2101249";
        txtToTbl(t, first, entries, pairs, capcodeRangeError);
    } else {
        // An entry that is empty because it has the focus stands for what it showed before:
        // copying nothing into the second slot would leave the words of the long capcode
        // behind as two meaningless short ones.
        if (!parseCapcodeNumber(firstEntry)) {
            const auto stored = storedCapcode(t, first, pairs);
            firstEntry = stored ? formatCapcode(*stored, 10) : "1234567";
        }
        // Both long flags are cleared before the pair is marked Short. The entry then gets the
        // same limit check, and the second entry takes a copy of the first, so both slots are
        // encoded from the same text.
        for (int s = first; s <= first + 1; ++s) slotLongFlagField(s).set(t, 0);
        pair = PairType::Short;
        if (parseCapcodeNumber(firstEntry).value_or(0) >= kShortLimit) firstEntry = "1234567";
        entries[static_cast<std::size_t>(first) + 1] = firstEntry;
        txtToTbl(t, first + 1, entries, pairs, capcodeRangeError);
        txtToTbl(t, first, entries, pairs, capcodeRangeError);
    }

    // These run after the encoding with the shown controls. When the pair is now Long, each rule
    // also writes the second slot.
    applyTypeRule(t, first, pairs, shown.typeIndex);
    applyPriorityRule(t, first, pairs, shown.priChecked);
    applyMailAlertRule(t, first, pairs, shown.alertIndex);
}

bool slotPriority(const PagerTable& t, int slot) {
    // The bit is inverted: a stored 0 means Pri is checked.
    return slotPriorityBit(slot).get(t) == 0;
}

int slotType(const PagerTable& t, int slot) {
    return slotTypeBit(slot).get(t);
}

void applyTypeRule(PagerTable& t, int slot, const PairTypes& pairs, int typeIndex) {
    // Only indices 0 and 1 are stored, and any other value leaves the table unchanged.
    if (!validSlot(slot) || typeIndex < 0 || typeIndex > 1) return;
    const auto v = static_cast<std::uint8_t>(typeIndex);
    slotTypeBit(slot).set(t, v);
    if (firstOfLongPair(slot, pairs)) slotTypeBit(slot + 1).set(t, v);
}

void applyPriorityRule(PagerTable& t, int slot, const PairTypes& pairs, bool priChecked) {
    if (!validSlot(slot)) return;
    const std::uint8_t stored = priChecked ? 0 : 1;
    slotPriorityBit(slot).set(t, stored);
    if (firstOfLongPair(slot, pairs)) slotPriorityBit(slot + 1).set(t, stored);
}

void applyMailAlertRule(PagerTable& t, int slot, const PairTypes& pairs, int alertIndex) {
    if (!validSlot(slot)) return;
    const auto at = static_cast<std::size_t>(mailAlertByte(slot));
    // An index that maps to no byte leaves the slot's byte as it is. The copy to the following
    // byte still runs for the first slot of a Long pair.
    if (const auto v = mailAlertValue(alertIndex)) t[at] = *v;
    if (firstOfLongPair(slot, pairs)) t[at + 1] = t[at];
}

void keepLongPairsInStep(PagerTable& t, const PairTypes& pairs) {
    for (int first = 0; first < kSlotCount; first += 2) {
        if (!firstOfLongPair(first, pairs)) continue;
        const int second = first + 1;
        slotPriorityBit(second).set(t, slotPriorityBit(first).get(t));
        slotTypeBit(second).set(t, slotTypeBit(first).get(t));
        // Pair 0 is skipped because slot 0 has no alert selector, so both of its bytes keep what
        // the table holds.
        if (first > 0) {
            t[static_cast<std::size_t>(mailAlertByte(second))] =
                t[static_cast<std::size_t>(mailAlertByte(first))];
        }
        // This only ever turns the second slot on. A disabled first slot leaves the second slot's
        // bit as it was.
        if (slotEnabled(t, first)) setSlotEnabled(t, second, true);
    }
}

std::optional<int> mailAlertIndex(const PagerTable& t, int slot) {
    if (!validSlot(slot)) return std::nullopt;
    const std::uint8_t v = t[static_cast<std::size_t>(mailAlertByte(slot))];
    for (std::size_t i = 0; i < kMailAlertValues.size(); ++i) {
        if (kMailAlertValues[i] == v) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> mailAlertValue(int alertIndex) {
    if (alertIndex < 0 || alertIndex >= static_cast<int>(kMailAlertValues.size())) {
        return std::nullopt;
    }
    return kMailAlertValues[static_cast<std::size_t>(alertIndex)];
}

bool mailAlertOn(const PagerTable& t) {
    return kMailAlertOn.get(t) == 1;
}

void setMailAlertOn(PagerTable& t, bool on) {
    kMailAlertOn.set(t, on ? 1 : 0);
}

bool mailAlertSelectorShown(int slot, bool mailAlertOn, int typeIndex) {
    return slot >= 1 && slot < kSlotCount && mailAlertOn && typeIndex != 0;
}

// 8 rows means every pair is Long, and 16 means every pair is Short.
bool manualWriteAvailable(int shownRows) {
    return shownRows == kPairCount || shownRows == kSlotCount;
}

// When available, the all-Long flag is set for 8 rows and cleared for 16, and manual write is
// switched on. Otherwise only the off bit is set, and the all-Long flag keeps its value.
bool applyManualWriteRule(PagerTable& t, int shownRows) {
    if (manualWriteAvailable(shownRows)) {
        kAllCapcodesLong.set(t, shownRows == kPairCount ? 1 : 0);
        kManualWriteOff.set(t, 0);
        return true;
    }
    kManualWriteOff.set(t, 1);
    return false;
}

}  // namespace tevra
