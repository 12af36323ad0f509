/*
 * Tests the free functions that read and change capcode slots, pair types and per-slot rules
 * directly on a PagerTable, without an editor. Each slot has a 4-byte record at 176 + 4 * slot:
 * one leading byte, then three capcode bytes, with 0x40 of the first capcode byte as the long
 * flag. rec and record give the tests that view. The PairChange fixture decodes the factory table
 * once, then calls changePairType with the control values of the pair's first slot, as the window
 * does.
 */
#include <gtest/gtest.h>

#include "settings/capcode.h"
#include "settings/capcode_list.h"
#include "table/factory.h"

namespace tevra {
namespace {

using Bytes3 = std::array<std::uint8_t, 3>;

std::size_t rec(int slot) {
    // For example, slot 1's record starts at 180, and byte 181 carries its long flag.
    return static_cast<std::size_t>(176 + 4 * slot);
}
Bytes3 record(const PagerTable& t, int slot) {
    return {t[rec(slot) + 1], t[rec(slot) + 2], t[rec(slot) + 3]};
}

TEST(CapcodeList, TextsOfThePairSelectorAndTooltips) {
    EXPECT_EQ(kPairShort, "Short");
    EXPECT_EQ(kPairLong, "Long");
    EXPECT_EQ(kTipCapcodeShort, "Please input Capcode( 7 Dec digits between 1 and 2031615 ).");
    EXPECT_EQ(pairChangeTooltip(PairType::Long),
              "Please input Capcode( 10 Dec digits between 2101249 and 4291000000 ).");
    // After a change to Short, the tip tops out at 1933312, below the 2031615 of the plain short
    // tip.
    EXPECT_EQ(pairChangeTooltip(PairType::Short),
              "Please input Capcode( 7 Dec digits between 1 and 1933312 ).");
}

TEST(CapcodeList, PairTypesComeFromTheFirstSlotsLongFlag) {
    PagerTable t = factoryImage();
    EXPECT_EQ(readPairTypes(t), PairTypes{});
    // 177 + 8 * k is rec(2k) + 1, the long-flag byte of pair k's first slot.
    t[177 + 8 * 3] |= 0x40;
    t[181 + 8 * 5] |= 0x40;  // second slot of pair 5: not what decides
    t[177 + 8 * 7] |= 0x40;
    PairTypes expected{};
    expected[3] = PairType::Long;
    expected[7] = PairType::Long;
    EXPECT_EQ(readPairTypes(t), expected);
    // Each Long pair shows one row fewer, so two of them leave 16 - 2 = 14 rows.
    EXPECT_EQ(shownRowCount(expected), 14);
}

class PairChange : public ::testing::Test {
  protected:
    PagerTable t = factoryImage();
    PairTypes pairs{};
    CapcodeEntries entries;
    bool flag = false;

    // pairs and entries start as the window shows the factory table, so change() sees the same
    // state.
    void SetUp() override { decodeCapcodes(t, pairs, entries); }

    // As the window calls it: with the values the controls of slot 2k show.
    void change(int k, PairType to) {
        // Pair k covers slots 2k and 2k + 1, and its first slot supplies type, priority and alert.
        // Slot 0 passes -1 because it never shows an alert selector.
        const int s = 2 * k;
        changePairType(
            t, k, to, pairs, entries, flag,
            {slotType(t, s), slotPriority(t, s), s == 0 ? -1 : mailAlertIndex(t, s).value_or(-1)});
    }
};

TEST_F(PairChange, FactoryPairZeroToLongAndBack) {
    t[883] = 16;  // slot 0's alert byte, which no selector writes
    change(0, PairType::Long);
    EXPECT_EQ(pairs[0], PairType::Long);
    EXPECT_EQ(entries[0], "2101249");
    EXPECT_EQ(record(t, 0), (Bytes3{0x40, 0x00, 0x01}));
    EXPECT_EQ(record(t, 1), (Bytes3{0x5F, 0xFF, 0xFE}));
    EXPECT_EQ(t[rec(0)], 0x80);
    EXPECT_EQ(t[rec(1)], 0x81);
    EXPECT_TRUE(slotEnabled(t, 1)) << "slot 1 follows the enabled slot 0";
    EXPECT_EQ(slotType(t, 1), 0) << "slot 1 takes slot 0's Personal";
    EXPECT_EQ(t[52] & 0x03, 0x03) << "no priority on either";
    // Slot 1's alert byte takes slot 0's 16, although no selector wrote byte 883.
    EXPECT_EQ(t[884], 16);
    EXPECT_EQ(t[883], 16);
    EXPECT_FALSE(flag);

    // Decoding again shows the long capcode with ten digits, as a fresh window would.
    decodeCapcodes(t, pairs, entries);
    EXPECT_EQ(entries[0], "0002101249");

    change(0, PairType::Short);
    EXPECT_EQ(pairs[0], PairType::Short);
    EXPECT_EQ(entries[0], "1234567");
    EXPECT_EQ(entries[1], "1234567");
    // Going Short writes the factory capcode into both records as the same three bytes.
    EXPECT_EQ(record(t, 0), (Bytes3{0x13, 0x56, 0x87}));
    EXPECT_EQ(record(t, 1), (Bytes3{0x13, 0x56, 0x87}));
    EXPECT_TRUE(slotEnabled(t, 1)) << "the second slot keeps the enable bit it had";
    EXPECT_EQ(t[884], 16);
}

TEST_F(PairChange, ShortNumberStaysShortInALongPair) {
    bool f = false;
    // 1500000 is a short capcode, below the long range that starts at 2101249.
    encodeCapcode(t, 4, 1500000, PairType::Short, f);
    setSlotEnabled(t, 4, true);
    setSlotEnabled(t, 5, true);
    decodeCapcodes(t, pairs, entries);
    // The pair turns Long but the capcode stays short: the long flag stays clear, and slot 5 is
    // neither written nor enabled.
    change(2, PairType::Long);
    EXPECT_EQ(entries[4], "1500000");
    EXPECT_EQ(t[rec(4) + 1] & 0x40, 0);
    EXPECT_EQ(record(t, 5), (Bytes3{0x13, 0x56, 0x87})) << "second slot not written";
    EXPECT_FALSE(slotEnabled(t, 5));
    decodeCapcodes(t, pairs, entries);
    EXPECT_EQ(entries[4], "0001500000");

    change(2, PairType::Short);
    // Turning Short again copies the ten-digit text into entry 5 until the next decode shortens
    // both entries.
    EXPECT_EQ(entries[5], "0001500000");
    decodeCapcodes(t, pairs, entries);
    EXPECT_EQ(entries[4], "1500000");
    EXPECT_EQ(entries[5], "1500000");
}

TEST_F(PairChange, LongNumberAboveTheThresholdIsKept) {
    entries[6] = "1234568";
    // The short entry, never stored, survives the change to Long, and slot 6 keeps its long flag
    // clear.
    change(3, PairType::Long);
    // Short capcode in the first slot of a Long pair.
    EXPECT_EQ(entries[6], "1234568");
    EXPECT_EQ(t[rec(6) + 1] & 0x40, 0);
}

TEST_F(PairChange, EmptyFirstEntry) {
    // Going Long: an empty entry counts as 0.
    entries[2] = "";
    // 0 is below the long range, so the entry becomes 2101249, the lowest long value.
    change(1, PairType::Long);
    EXPECT_EQ(entries[2], "2101249");
    EXPECT_EQ(record(t, 2), (Bytes3{0x40, 0x00, 0x01}));

    // Going Short with the entry empty: the stored long capcode is above the short range,
    // so both slots get 1234567.
    entries[2] = "";
    change(1, PairType::Short);
    EXPECT_EQ(record(t, 2), (Bytes3{0x13, 0x56, 0x87}));
    EXPECT_EQ(record(t, 3), (Bytes3{0x13, 0x56, 0x87}));
}

TEST_F(PairChange, EmptyFirstEntryOfALongPairHoldingAShortCapcode) {
    bool f = false;
    pairs[1] = PairType::Long;
    // Pair 1 is marked Long by hand, and slot 2 gets 1500000 with the Long encoding.
    encodeCapcode(t, 2, 1500000, PairType::Long, f);
    entries[2] = "";
    change(1, PairType::Short);
    decodeCapcodes(t, pairs, entries);
    // 1500000 is within the short range, so going Short with an empty entry keeps it in both slots
    // instead of resetting them to 1234567.
    EXPECT_EQ(entries[2], "1500000");
    EXPECT_EQ(entries[3], "1500000");
}

TEST_F(PairChange, PickingTheSameTypeIsNoChange) {
    const PagerTable before = t;
    const CapcodeEntries e = entries;
    // Pair 4 is already Short in the factory table, so neither the table nor the entries change.
    change(4, PairType::Short);
    EXPECT_EQ(t, before);
    EXPECT_EQ(entries, e);
}

TEST_F(PairChange, GapNumberLeavesTheRangeFlagSet) {
    // 2050000 lies between the short maximum 2031615 and the long minimum 2101249, so it fits
    // neither range. The flag is raised and slot 2 keeps its old record.
    entries[2] = "2050000";
    const PagerTable before = t;
    change(1, PairType::Long);
    EXPECT_TRUE(flag);
    EXPECT_EQ(record(t, 2), record(before, 2));
}

TEST_F(PairChange, PairRulesUseTheControlValues) {
    // High pair: bytes 53 (priority) and 55 (type); slot 12 shows "Pri" checked, Mail drop,
    // "16 sec".
    changePairType(t, 6, PairType::Long, pairs, entries, flag, {1, true, 2});
    // Slot 12 is bit 4 and slot 13 bit 5 of each byte, hence the mask 0x30. Priority checked
    // clears the bit and Mail drop sets it, and slot 13 copies both. Alert index 2 stores 16 in
    // both slots.
    EXPECT_EQ(t[53] & 0x30, 0x00);
    EXPECT_EQ(t[55] & 0x30, 0x30);
    EXPECT_EQ(t[883 + 12], 16);
    EXPECT_EQ(t[883 + 13], 16);
    // Back to Short: slot 12's own fields only.
    changePairType(t, 6, PairType::Short, pairs, entries, flag, {0, false, 1});
    // Short with priority off sets only slot 12's 0x10, and type 0 clears slot 12's type bit while
    // slot 13 keeps 0x20. Alert index 1 stores 1, and byte 896 keeps 16.
    EXPECT_EQ(t[53] & 0x30, 0x10);
    EXPECT_EQ(t[55] & 0x30, 0x20);
    EXPECT_EQ(t[883 + 12], 1);
    EXPECT_EQ(t[883 + 13], 16);
}

TEST(CapcodeList, PairRulesCopyOnlyFromTheFirstSlotOfALongPair) {
    PairTypes pairs{};
    pairs[1] = PairType::Long;
    struct Case {
        int slot;
        bool copies;
    } cases[] = {{2, true}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        PagerTable t = factoryImage();
        // All priority bits set and all type bits clear make each rule's change visible against
        // them.
        t[52] = 0xFF;
        t[56] = 0x00;
        t[883 + c.slot] = 5;
        t[884 + c.slot] = 5;
        // Bit number slot of bytes 52 and 56 belongs to the slot. For example, slot 3 uses 0x08
        // and its next slot 0x10.
        const auto own = static_cast<std::uint8_t>(1u << c.slot);
        const auto next = static_cast<std::uint8_t>(1u << (c.slot + 1));
        applyPriorityRule(t, c.slot, pairs, true);
        applyTypeRule(t, c.slot, pairs, 1);
        applyMailAlertRule(t, c.slot, pairs, 2);
        EXPECT_EQ(t[52] & own, 0);
        EXPECT_EQ(t[56] & own, own);
        EXPECT_EQ(t[883 + c.slot], 16);
        EXPECT_EQ((t[52] & next) == 0, c.copies);
        EXPECT_EQ((t[56] & next) != 0, c.copies);
        EXPECT_EQ(t[884 + c.slot], c.copies ? 16 : 5);
    }
}

TEST(CapcodeList, AlertWithoutSelectionStoresNothingButStillCopies) {
    PairTypes pairs{};
    pairs[0] = PairType::Long;
    PagerTable t = factoryImage();
    t[883] = 1;
    t[884] = 0;
    // -1 means no selection: byte 883 stays 1, but the Long pair's second slot still takes the
    // copy.
    applyMailAlertRule(t, 0, pairs, -1);
    EXPECT_EQ(t[883], 1);
    EXPECT_EQ(t[884], 1);
}

TEST(CapcodeList, MailAlertValues) {
    PagerTable t = factoryImage();
    const struct {
        std::uint8_t byte;
        std::optional<int> index;
    } cases[] = {{0, 0}, {1, 1}, {16, 2}, {5, std::nullopt}, {255, std::nullopt}};
    // Only 0, 1 and 16 are alert values, at indexes 0 to 2. mailAlertValue turns an index back
    // into its byte.
    for (const auto& c : cases) {
        t[884] = c.byte;
        EXPECT_EQ(mailAlertIndex(t, 1), c.index) << int(c.byte);
        if (c.index) {
            EXPECT_EQ(mailAlertValue(*c.index), c.byte);
        }
    }
    EXPECT_EQ(mailAlertValue(-1), std::nullopt);
    EXPECT_EQ(mailAlertValue(3), std::nullopt);
}

TEST(CapcodeList, AlertSelectorShownForMailDropSlotsWithMailAlertOn) {
    const struct {
        int slot;
        bool on;
        int type;
        bool shown;
    } cases[] = {{1, true, 1, true},   {15, true, 1, true}, {0, true, 1, false},
                 {1, false, 1, false}, {1, true, 0, false}, {16, true, 1, false}};
    // Shown only for slots 1 to 15 that are Mail drop (type 1) while Mail Alert is on. Slot 0 and
    // slot 16 never show it.
    for (const auto& c : cases) {
        EXPECT_EQ(mailAlertSelectorShown(c.slot, c.on, c.type), c.shown)
            << c.slot << " " << c.on << " " << c.type;
    }
}

TEST(CapcodeList, ManualWriteRule) {
    // From the cases: at 8 rows 0x80 is set and 0x10 cleared, and at 16 both are cleared. For
    // other counts, such as 15 or 12, only 0x10 is set. Other bits stay. The result is true only
    // at 8 or 16 rows.
    struct Case {
        int rows;
        std::uint8_t before, after;
        bool available;
    } cases[] = {
        {8, 0x10, 0x80, true},   {8, 0x6F, 0xEF, true},   {16, 0x90, 0x00, true},
        {16, 0x7F, 0x6F, true},  {15, 0x80, 0x90, false}, {15, 0x00, 0x10, false},
        {12, 0x6F, 0x7F, false},
    };
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[61] = c.before;
        EXPECT_EQ(applyManualWriteRule(t, c.rows), c.available) << c.rows;
        EXPECT_EQ(t[61], c.after) << c.rows << " rows, before " << int(c.before);
    }
}

}  // namespace
}  // namespace tevra
