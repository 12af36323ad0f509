/*
 * Drives CapcodeEditor, which reads pair types and capcode entries from the PagerTable it is built
 * on and writes back through its entry, pair and row setters. Each test builds the table from the
 * factory image, makes an editor over it, and checks the editor's view (pairs, entries, access
 * answers) or the table bytes and frameText afterwards. Throughout, a refused entry or a control
 * the window does not offer must leave the table byte for byte as it was. Accepted changes
 * re-encode the entries and recompute the frame mask.
 */
#include <gtest/gtest.h>

#include "settings/capcode.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_entry.h"
#include "table/factory.h"

namespace tevra {
namespace {

TEST(CapcodeEditor, LoadsLikeAFreshWindowWithoutTouchingTheTable) {
    PagerTable t = factoryImage();
    bool f = false;
    // Slot 4 is the first slot of pair 2, so the editor should read pair 2 as Long and show the
    // number with ten digits.
    encodeCapcode(t, 4, 123456789, PairType::Long, f);
    const PagerTable before = t;
    CapcodeEditor ed(t);
    EXPECT_EQ(t, before);
    EXPECT_EQ(ed.pairs()[2], PairType::Long);
    EXPECT_EQ(ed.entries()[4], "0123456789");
    // Slot 5 is the second slot of that Long pair, so its entry stays empty.
    EXPECT_EQ(ed.entries()[5], "") << "hidden entry never written by a load";
    EXPECT_EQ(ed.entries()[6], "1234567");
}

TEST(CapcodeEditor, RefusedEntryLeavesTheTableAsItWas) {
    PagerTable t = factoryImage();
    const PagerTable before = t;
    CapcodeEditor ed(t);
    // Refused inputs are a non-number, 0, 2031616 (one above the short maximum 2031615) and
    // 2050000.
    for (const char* text : {"abc", "0", "2031616", "2050000"}) {
        SCOPED_TRACE(text);
        const auto o = ed.enterCapcode(3, text);
        EXPECT_FALSE(o.accepted());
        EXPECT_EQ(t, before);
        EXPECT_TRUE(ed.validationFailed());
        EXPECT_EQ(ed.entries()[3], "") << "the focus came back, which empties the entry";
    }
}

// Found by fuzzing: slot 1 carries a long flag, so the decode walk jumps from slot 1 to
// slot 3 and never rewrites entry 2. The refused number stayed in that entry while the frame
// mask was recomputed from it, and infinity has no frame.
TEST(CapcodeEditor, InfinityInAnEntryTheDecodeWalkSkips) {
    PagerTable t = factoryImage();
    t[181] |= 0x40;
    setSlotEnabled(t, 2, true);
    const PagerTable before = t;
    CapcodeEditor ed(t);
    ASSERT_EQ(ed.entryAccess(2), CapcodeEditor::EntryAccess::Editable);
    // 1e400 is beyond the largest double. The editor must answer with the short range message and
    // leave the frame mask and the table as they were.
    const auto o = ed.enterCapcode(2, "1e400");
    EXPECT_EQ(o.messages, std::vector<std::string>{"Please insert a number between 1 to 2031615"});
    EXPECT_EQ(frameText(t), "0100");
    EXPECT_EQ(t, before);
}

TEST(CapcodeEditor, AcceptedEntryRewritesEntriesAndFrame) {
    PagerTable t = factoryImage();
    CapcodeEditor ed(t);
    const auto o = ed.enterCapcode(0, "16");
    EXPECT_TRUE(o.accepted());
    EXPECT_FALSE(ed.validationFailed());
    // 16 is shown padded to seven digits. frameText "0002" and bytes 174 and 175 hold the same
    // mask, high byte first.
    EXPECT_EQ(ed.entries()[0], "0000016");
    EXPECT_EQ(frameText(t), "0002");
    EXPECT_EQ(t[174], 0x00);
    EXPECT_EQ(t[175], 0x02);
}

TEST(CapcodeEditor, EntryAccess) {
    PagerTable t = factoryImage();
    t.SetField(62, 4, 9, 4);
    t[177] |= 0x40;  // pair 0 Long
    CapcodeEditor ed(t);
    using A = CapcodeEditor::EntryAccess;
    EXPECT_EQ(ed.entryAccess(0), A::Editable);
    EXPECT_EQ(ed.entryAccess(1), A::HiddenSecondSlot);
    EXPECT_EQ(ed.entryAccess(9), A::Editable);
    EXPECT_EQ(ed.entryAccess(10), A::AboveLastUsable);
    // Slot numbers run from 0 to 15; 16 and -1 are no slot at all.
    EXPECT_EQ(ed.entryAccess(16), A::NoSuchSlot);
    EXPECT_EQ(ed.entryAccess(-1), A::NoSuchSlot);
    const PagerTable before = t;
    // Entries into the hidden second slot and into a slot above the last usable one are ignored.
    ed.enterCapcode(1, "5");
    ed.enterCapcode(10, "5");
    EXPECT_EQ(t, before);
}

TEST(CapcodeEditor, PairChangeReloadsTheRows) {
    PagerTable t = factoryImage();
    CapcodeEditor ed(t);
    // Going Long replaces the factory 1234567 with 2101249, the lowest long capcode, shown with
    // ten digits.
    ed.selectPairType(0, PairType::Long);
    EXPECT_EQ(ed.entries()[0], "0002101249");
    EXPECT_EQ(t.GetField(61, 4, 1), 1) << "15 rows: manual write off";
    EXPECT_EQ(frameText(t), "0001") << "2101249 is in frame 0";

    // With all eight pairs Long, 8 rows remain: bit 7 of byte 61 becomes 1 and bit 4 returns to 0.
    // Turning every pair back to Short (16 rows) clears both bits.
    for (int k = 1; k < 8; ++k) ed.selectPairType(k, PairType::Long);
    EXPECT_EQ(t.GetField(61, 7, 1), 1);
    EXPECT_EQ(t.GetField(61, 4, 1), 0);

    for (int k = 0; k < 8; ++k) ed.selectPairType(k, PairType::Short);
    EXPECT_EQ(t.GetField(61, 7, 1), 0);
    EXPECT_EQ(t.GetField(61, 4, 1), 0);
    // Once all pairs are Short again, all 16 entries show the factory capcode.
    for (int s = 0; s < 16; ++s) EXPECT_EQ(ed.entries()[static_cast<std::size_t>(s)], "1234567");
}

TEST(CapcodeEditor, CapcodesOfEveryRangeSurviveAReload) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"1", "0000000001"},          {"2031614", "0002031614"},    {"2101249", "0002101249"},
        {"1075843072", "1075843072"}, {"1075843073", "1075843073"}, {"3223326720", "3223326720"},
        {"3223326721", "3223326721"}, {"4291000000", "4291000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PagerTable t = factoryImage();
        {
            CapcodeEditor ed(t);
            ed.selectPairType(3, PairType::Long);
            ASSERT_TRUE(ed.enterCapcode(6, c.typed).accepted());
        }
        CapcodeEditor reloaded(t);
        // A short capcode in a Long pair comes back as a Short pair.
        const bool isLong = reloaded.pairs()[3] == PairType::Long;
        // Short results come back with seven digits, dropping three leading zeros. For example,
        // "0000000001" becomes "0000001".
        EXPECT_EQ(reloaded.entries()[6], isLong ? c.shown : std::string(c.shown).substr(3));
    }
}

TEST(CapcodeEditor, RowControlsTheWindowOffers) {
    PagerTable t = factoryImage();
    t.SetField(62, 4, 9, 4);  // last usable slot 9
    // 177 + 16 is the long-flag byte of slot 4, rec(4) + 1, and slot 4 is the first slot of pair
    // 2.
    t[177 + 16] |= 0x40;      // pair 2 Long
    CapcodeEditor ed(t);
    using A = CapcodeEditor::RowAccess;
    using C = CapcodeEditor::RowControl;
    const struct {
        int slot;
        C control;
        A access;
    } cases[] = {
        {0, C::Enable, A::Offered},          {0, C::Type, A::NotShown},
        {0, C::Priority, A::Offered},        {0, C::MailAlert, A::NotShown},
        {5, C::Enable, A::HiddenSecondSlot}, {5, C::Priority, A::HiddenSecondSlot},
        {10, C::Enable, A::AboveLastUsable}, {10, C::Type, A::AboveLastUsable},
        {10, C::Priority, A::Offered},       {3, C::MailAlert, A::NotShown},  // Mail Alert off
        {16, C::Enable, A::NoSuchSlot},      {-1, C::Type, A::NoSuchSlot},
    };
    // Slot 0 offers neither Type nor Mail Alert. Slot 5 is the hidden second slot of pair 2, and
    // slot 10, above the last usable slot, still offers Priority.
    for (const auto& c : cases) {
        EXPECT_EQ(ed.rowAccess(c.slot, c.control), c.access)
            << c.slot << " " << static_cast<int>(c.control);
    }
    ed.setMailAlertOn(true);
    EXPECT_EQ(ed.rowAccess(3, C::MailAlert), A::Offered) << "a mail-drop slot";
    ed.setType(3, 0);
    EXPECT_EQ(ed.rowAccess(3, C::MailAlert), A::NotShown) << "personal now";

    // Controls the window does not offer change nothing.
    const PagerTable before = t;
    // Each call aims at a control the checks above found not offered, so the table must not
    // change.
    ed.setEnabled(5, true);
    ed.setEnabled(10, true);
    ed.setType(0, 1);
    ed.setMailAlert(3, 2);
    ed.setPriority(5, true);
    EXPECT_EQ(t, before);
}

TEST(CapcodeEditor, EnablingASlotRecomputesTheFrameMask) {
    PagerTable t = factoryImage();
    CapcodeEditor ed(t);
    ASSERT_TRUE(ed.enterCapcode(3, "16").accepted());
    // Slot 3 is off in the factory table, so its capcode 16 does not yet count toward the mask.
    const std::string alone = frameText(t);
    ed.setEnabled(3, true);
    EXPECT_TRUE(slotEnabled(t, 3));
    EXPECT_NE(frameText(t), alone) << "capcode 16 adds its frame";
    // Disabling the slot again restores exactly the earlier mask.
    ed.setEnabled(3, false);
    EXPECT_EQ(frameText(t), alone);

    // The first slot of a Long pair is encoded again, which enables its second slot too.
    ed.selectPairType(2, PairType::Long);
    // 3000000000 is in the long range, so slot 4 becomes the first slot of a Long pair. Slot 5
    // stays disabled until slot 4 is enabled.
    ASSERT_TRUE(ed.enterCapcode(4, "3000000000").accepted());
    ASSERT_FALSE(slotEnabled(t, 5));
    ed.setEnabled(4, true);
    EXPECT_TRUE(slotEnabled(t, 4));
    EXPECT_TRUE(slotEnabled(t, 5));
}

}  // namespace
}  // namespace tevra
