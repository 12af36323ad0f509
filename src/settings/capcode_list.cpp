#include "settings/capcode_list.h"

namespace tevra {

namespace {

constexpr int kMailAlertStart = 883;
constexpr std::int16_t kManualWriteByte = 61;
constexpr std::array<std::uint8_t, 3> kMailAlertValues = {0, 1, 16};  // "Beep", "1 sec", "16 sec"

constexpr std::int16_t priorityByte(int slot) {
    return static_cast<std::int16_t>(52 + slot / 8);
}
constexpr std::int16_t typeByte(int slot) {
    return static_cast<std::int16_t>(56 - slot / 8);
}
constexpr std::uint8_t bitOf(int slot) {
    return static_cast<std::uint8_t>(slot % 8);
}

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

int shownRowCount(const PairTypes& pairs) {
    int n = kSlotCount;
    for (PairType p : pairs) n -= p == PairType::Long ? 1 : 0;
    return n;
}

void changePairType(PagerTable& t, int k, PairType to, PairTypes& pairs, CapcodeEntries& entries,
                    bool& capcodeRangeError, int typeIndex, bool priChecked, int alertIndex) {
    if (k < 0 || k >= kPairCount) return;
    auto& pair = pairs[static_cast<std::size_t>(k)];
    if (pair == to) return;
    const int first = 2 * k;
    auto& firstEntry = entries[static_cast<std::size_t>(first)];

    if (to == PairType::Long) {
        pair = PairType::Long;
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
        for (int s = first; s <= first + 1; ++s) {
            t.SetField(static_cast<std::int16_t>(kSlotRecordStart + 4 * s + 1), 6, 0, 1);
        }
        pair = PairType::Short;
        if (parseCapcodeNumber(firstEntry).value_or(0) >= kShortLimit) firstEntry = "1234567";
        entries[static_cast<std::size_t>(first + 1)] = firstEntry;
        txtToTbl(t, first + 1, entries, pairs, capcodeRangeError);
        txtToTbl(t, first, entries, pairs, capcodeRangeError);
    }

    applyTypeRule(t, first, pairs, typeIndex);
    applyPriorityRule(t, first, pairs, priChecked);
    applyMailAlertRule(t, first, pairs, alertIndex);
}

bool slotPriority(const PagerTable& t, int slot) {
    return t.GetField(priorityByte(slot), bitOf(slot), 1) == 0;
}

int slotType(const PagerTable& t, int slot) {
    return t.GetField(typeByte(slot), bitOf(slot), 1);
}

void applyTypeRule(PagerTable& t, int slot, const PairTypes& pairs, int typeIndex) {
    if (!validSlot(slot) || typeIndex < 0 || typeIndex > 1) return;
    const auto v = static_cast<std::uint8_t>(typeIndex);
    t.SetField(typeByte(slot), bitOf(slot), v, 1);
    if (firstOfLongPair(slot, pairs)) t.SetField(typeByte(slot), bitOf(slot + 1), v, 1);
}

void applyPriorityRule(PagerTable& t, int slot, const PairTypes& pairs, bool priChecked) {
    if (!validSlot(slot)) return;
    const std::uint8_t stored = priChecked ? 0 : 1;
    t.SetField(priorityByte(slot), bitOf(slot), stored, 1);
    if (firstOfLongPair(slot, pairs)) t.SetField(priorityByte(slot), bitOf(slot + 1), stored, 1);
}

void applyMailAlertRule(PagerTable& t, int slot, const PairTypes& pairs, int alertIndex) {
    if (!validSlot(slot)) return;
    const auto at = static_cast<std::size_t>(kMailAlertStart + slot);
    if (const auto v = mailAlertValue(alertIndex)) t[at] = *v;
    if (firstOfLongPair(slot, pairs)) t[at + 1] = t[at];
}

std::optional<int> mailAlertIndex(const PagerTable& t, int slot) {
    if (!validSlot(slot)) return std::nullopt;
    const std::uint8_t v = t[static_cast<std::size_t>(kMailAlertStart + slot)];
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

bool applyManualWriteRule(PagerTable& t, int shownRows) {
    if (shownRows == kPairCount) {
        t.SetField(kManualWriteByte, 7, 1, 1);
        t.SetField(kManualWriteByte, 4, 0, 1);
        return true;
    }
    if (shownRows == kSlotCount) {
        t.SetField(kManualWriteByte, 7, 0, 1);
        t.SetField(kManualWriteByte, 4, 0, 1);
        return true;
    }
    t.SetField(kManualWriteByte, 4, 1, 1);
    return false;
}

}  // namespace tevra
