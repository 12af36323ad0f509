/*
 * Tests the frequency settings of a pager table. Choosing a band copies a record pair into bytes
 * 0..15 and the base and pager frequencies into bytes 240..247, and the table's base gives its
 * band back. The synthesizer texts, range limits and messages are read from the table and the band
 * list entries. Entered text passes two checks: on key release it only has to read as a decimal
 * number, and on leaving the box it is tested for number, then range, then channel spacing before
 * anything is written. FrequencyEditor holds the band it read from the table and runs the band
 * choice only when a different band is picked.
 */
#include <gtest/gtest.h>

#include "settings/entry_outcome.h"
#include "settings/frequency.h"
#include "table/factory.h"
#include "table/table_map.h"

namespace tevra {
namespace {

// Every byte is set to 0xAA first, so any write outside bytes 0..15 and 240..247 breaks the loop's
// 0xAA check.
TEST(Frequency, BandChoiceCopiesTheBandsFirstPairOnly) {
    struct Case {
        int band;
        std::uint32_t base, pager;
        const char* pllN;
    } cases[] = {
        {0, 1370000, 1530000, "B4A0"},
        {1, 4500000, 4540000, "10BE0"},
        {2, 9280125, 9310125, "236A2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        PagerTable t = factoryImage();
        t.bytes().fill(0xAA);
        ASSERT_TRUE(chooseBand(t, c.band));
        EXPECT_EQ(baseFrequency(t), c.base);
        EXPECT_EQ(pagerFrequency(t), c.pager);
        EXPECT_EQ(synthesizerTexts(t).pllN, c.pllN);
        for (std::size_t i = 16; i < t.size(); ++i) {
            if (i >= 240 && i < 248) continue;
            EXPECT_EQ(t[i], 0xAA) << "byte " << i;
        }
    }
    // -1 and 3 lie outside the three-entry band list, so chooseBand returns false and the table
    // must equal the factory image byte for byte.
    for (int band : {-1, 3}) {
        PagerTable t = factoryImage();
        EXPECT_FALSE(chooseBand(t, band));
        EXPECT_EQ(t, factoryImage());
    }
}

// Only byte 241 is varied. Band 0's base 1370000 is 0x0014E790, so 0x14 there gives band 0, and so
// does 0x1F, so more than one value maps to a band. 0x24, 0x00 and 0xFF give no band.
TEST(Frequency, BandOfALoadedTableFromTheBasesSecondByte) {
    const struct {
        std::uint8_t byte241;
        std::optional<int> band;
    } cases[] = {{0x14, 0},
                 {0x1F, 0},
                 {0x44, 1},
                 {0x8D, 2},
                 {0x00, std::nullopt},
                 {0x24, std::nullopt},
                 {0xFF, std::nullopt}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[241] = c.byte241;
        EXPECT_EQ(bandOfTable(t), c.band) << int(c.byte241);
    }
}

// copyRecordPair alone sets the record and the base. pllR, pllN and incd are hex of the record's
// fields, bfreq is the base in decimal and channel is the spacing in kHz.
TEST(Frequency, SynthesizerStripTexts) {
    struct Case {
        int pair;
        SynthesizerTexts want;
    } cases[] = {
        {5, {"2801", "236A2", "9280125", "4", "25KHz"}},
        {2, {"2001", "9084", "1370125", "8", "25KHz"}},
        {1, {"2801", "B4A0", "1370000", "2", "5KHz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        PagerTable t = factoryImage();
        copyRecordPair(t, c.pair);
        const SynthesizerTexts s = synthesizerTexts(t);
        EXPECT_EQ(s.pllR, c.want.pllR);
        EXPECT_EQ(s.pllN, c.want.pllN);
        EXPECT_EQ(s.bfreq, c.want.bfreq);
        EXPECT_EQ(s.incd, c.want.incd);
        EXPECT_EQ(s.channel, c.want.channel);
    }
}

// A table of 0xFF bytes stands for an erased pager. The base shows only while base × 100 fits a
// signed 32-bit value: 21474836 × 100 = 2147483600 passes, while 21474837 × 100 = 2147483700 is
// over 2147483647 and shows "-". The pager box shows the raw value up to 0x7FFFFFFF and nothing
// from 0x80000000 on.
TEST(Frequency, FrequencyRecordBeyondTheShownRangeShowsNothingAndStaysUnchanged) {
    struct Case {
        std::uint32_t base, pager;
        const char* bfreq;
        const char* box;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, "-", ""},  // erased pager
        {21474836, 0x7FFFFFFF, "21474836", "2147483647"},
        {21474837, 0x80000000, "-", ""},
        {0x80000000, 9310125, "-", "9310125"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        PagerTable t;
        t.bytes().fill(0xFF);
        writeBigEndian(t, kBaseFreq, 4, c.base);
        writeBigEndian(t, kPagerFreq, 4, c.pager);
        // Reading texts and frequencies must not write to the table, even when every field is
        // unusable.
        const PagerTable before = t;
        const SynthesizerTexts s = synthesizerTexts(t);
        EXPECT_EQ(s.bfreq, c.bfreq);
        EXPECT_EQ(s.pllN, "FFFFFF");
        EXPECT_EQ(s.pllR, "FFFF");
        EXPECT_EQ(s.incd, "FF");
        EXPECT_EQ(s.channel, "255KHz");
        EXPECT_EQ(pagerFrequencyText(t), c.box);
        EXPECT_EQ(baseFrequencyHz(t).has_value(), std::string(c.bfreq) != "-");
        EXPECT_EQ(t, before);
    }
}

// The limits come from the band entry's text. An empty entry gives 0 and 0, "12" gives a lower
// limit of 120000 and an upper one of 0, and a limit of 0 is printed as "0000".
TEST(Frequency, RangeMessageAndLimitsFromTheEntryText) {
    const struct {
        std::string_view item;
        std::int64_t lower, upper;
        const char* message;
    } cases[] = {
        {kBandItems[0], 1300000, 1800000,
         "Frequency setting error(1300000 < = Frequency < =1800000 )"},
        {kBandItems[1], 4000000, 4990000,
         "Frequency setting error(4000000 < = Frequency < =4990000 )"},
        {kBandItems[2], 9280000, 9320000,
         "Frequency setting error(9280000 < = Frequency < =9320000 )"},
        {"", 0, 0, "Frequency setting error(0000 < = Frequency < =0000 )"},
        {"12", 120000, 0, "Frequency setting error(120000 < = Frequency < =0000 )"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bandLimits(c.item).lower, c.lower) << c.item;
        EXPECT_EQ(bandLimits(c.item).upper, c.upper) << c.item;
        EXPECT_EQ(frequencyRangeMessage(c.item), c.message);
    }
    EXPECT_EQ(kDecimalNumericMessage, "Please insert a decimal numeric!");
    EXPECT_EQ(kChannelSpacingMessage, "Channel Spacing Error!");
}

// parseDecimal keeps the sign apart, the whole part of the magnitude in `whole`, and in `fraction`
// whether a nonzero part follows the point. So "25e-1" is whole 2 with a fraction, while
// "4500000.000" and "1." have none. A huge exponent saturates at kHugeFrequency, a tiny one leaves
// 0 with a fraction, and "0e99999" stays 0. Blanks, hex, commas, doubled signs, a bare sign, point
// or exponent, and trailing letters are refused.
TEST(Frequency, WhatReadsAsADecimalNumber) {
    const struct {
        const char* text;
        bool number;
        std::int64_t whole;
        bool fraction;
    } cases[] = {
        {"9310125", true, 9310125, false},
        {"+45", true, 45, false},
        {"-45", true, 45, false},
        {"4.5e6", true, 4500000, false},
        {"45E+5", true, 4500000, false},
        {"4500000.000", true, 4500000, false},
        {"4500012.5", true, 4500012, true},
        {".5", true, 0, true},
        {"1.", true, 1, false},
        {"25e-1", true, 2, true},
        {"000", true, 0, false},
        {"1e999999999999999", true, kHugeFrequency, false},
        {"1e-99999", true, 0, true},
        {"0e99999", true, 0, false},
        {"", false, 0, false},
        {"-", false, 0, false},
        {"+", false, 0, false},
        {".", false, 0, false},
        {"1e", false, 0, false},
        {"1e+", false, 0, false},
        {"e5", false, 0, false},
        {"1.5.2", false, 0, false},
        {"1,5", false, 0, false},
        {"0x10", false, 0, false},
        {" 1", false, 0, false},
        {"1 ", false, 0, false},
        {"\t1", false, 0, false},
        {"- 1", false, 0, false},
        {"1e3e", false, 0, false},
        {"1e3.5", false, 0, false},
        {"--1", false, 0, false},
        {"12a", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseDecimal(c.text);
        EXPECT_EQ(readsAsDecimalNumber(c.text), c.number);
        ASSERT_EQ(v.has_value(), c.number);
        if (!v) continue;
        EXPECT_EQ(v->whole, c.whole);
        EXPECT_EQ(v->fraction, c.fraction);
    }
    EXPECT_TRUE(parseDecimal("-45")->negative);
    EXPECT_FALSE(parseDecimal("-0.0")->negative) << "zero has no sign";
}

// On key release the empty text and any decimal number pass. A refusal warns, asks for a reload
// and keeps the focus, but unlike the leave check it does not set the validation-failed state.
TEST(Frequency, KeyReleasedCheck) {
    for (const char* text : {"", "9", "93101", "4.5e6", "-1"}) {
        EXPECT_TRUE(frequencyKeyReleased(text).accepted()) << text;
    }
    for (const char* text : {"9x", "-", "4.5e", " "}) {
        SCOPED_TRACE(text);
        const EntryOutcome o = frequencyKeyReleased(text);
        EXPECT_EQ(o.messages, std::vector<std::string>{"Please insert a decimal numeric!"});
        EXPECT_TRUE(o.warning);
        EXPECT_TRUE(o.reload) << "the stored frequency comes back";
        EXPECT_TRUE(o.refocus);
        EXPECT_FALSE(o.setValidationFailed);
    }
}

// The leave check on the factory table (pair 5) with a band selected. An accepted entry
// leaves the record pair `pair` in bytes 0..15 and base `base`; the pager frequency becomes
// the entered value.
TEST(Frequency, EntryLeftRangeAndSpacingTests) {
    const char* range0 = "Frequency setting error(1300000 < = Frequency < =1800000 )";
    const char* range1 = "Frequency setting error(4000000 < = Frequency < =4990000 )";
    const char* range2 = "Frequency setting error(9280000 < = Frequency < =9320000 )";
    const char* spacing = "Channel Spacing Error!";
    const char* numeric = "Please insert a decimal numeric!";
    // Band 2's worked case: 9295625 − 9280125 = 15500 = 62 × 250, a whole number of 25 kHz steps
    // counted in the entry's units, so pair 5 takes it. 9320000 is 159.5 steps from the base and
    // is refused for spacing although it lies in range.
    struct Case {
        int band;
        const char* text;
        const char* message;  // nullptr: accepted
        int pair = 5;
        std::uint32_t pager = 0;
    } cases[] = {
        {2, "9295625", nullptr, 5, 9295625},
        {2, "9310125", nullptr, 5, 9310125},
        {2, "9280125", nullptr, 5, 9280125},
        {2, "9320000", spacing},
        {2, "9280000", spacing},  // 12 500 Hz below the base
        {2, "9320001", range2},
        {2, "9279999", range2},
        {0, "1520125", nullptr, 2, 1520125},
        {0, "1520025", spacing},
        {0, "1300000", nullptr, 1, 1300000},  // an offset of -7 000 000 Hz
        {0, "1800000", nullptr, 1, 1800000},
        {0, "1370125", nullptr, 2, 1370125},
        {0, "1370025", spacing},
        {0, "1800001", range0},
        {0, "1299999", range0},
        {0, "9310125", range0},
        {1, "4500050", nullptr, 3, 4500050},
        {1, "4500125", nullptr, 4, 4500125},
        {1, "4500100", nullptr, 3, 4500100},
        {1, "4000000", nullptr, 3, 4000000},
        {1, "4990000", nullptr, 3, 4990000},
        {1, "4500020", spacing},
        {1, "3999999", range1},
        {1, "4990001", range1},
        // Numeric text that is not plain digits: the exact value it writes.
        {1, "4.5e6", nullptr, 3, 4500000},
        {1, "+4500125", nullptr, 4, 4500125},
        {1, "4500125.00", nullptr, 4, 4500125},
        {1, "4500012.5", spacing},
        {0, "1800000.5", range0},
        {0, "1299999.9", range0},
        {0, "-1520125", range0},
        {0, "1e999999999", range0},
        {2, "93101.25e2", nullptr, 5, 9310125},
        {2, "931012.55e1", spacing},
        // Text that never passed the key check (pasted).
        {2, "abc", numeric},
        {2, " 9310125", numeric},
        {2, "9310125\n", numeric},
        // No band selected: nothing is in range.
        {-1, "9310125", "Frequency setting error(0000 < = Frequency < =0000 )"},
        {3, "9310125", "Frequency setting error(0000 < = Frequency < =0000 )"},
    };
    // Band 0 accepts on pair 1 (base 1370000, 5 kHz, steps of 50) or pair 2 (base 1370125, 25 kHz,
    // steps of 250), whichever raster holds the entry. 1300000 is −1400 steps on pair 1, and
    // 1370125 is 0 steps on pair 2. Band 1 likewise lands on pair 3 or 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in band " + std::to_string(c.band));
        PagerTable t = factoryImage();
        // Byte 900 lies outside both records, so a stray write there fails the whole-table
        // comparison.
        t.bytes()[900] = 0x5A;  // something of our own outside the records
        const PagerTable before = t;
        const EntryOutcome o = frequencyEntryLeft(t, c.band, c.text);
        // A refusal writes nothing and leaves the window unreloaded. It sets the validation-failed
        // state and keeps the focus, so the operator stays in the box.
        if (c.message) {
            EXPECT_EQ(o.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(o.warning);
            EXPECT_TRUE(o.setValidationFailed);
            EXPECT_TRUE(o.refocus);
            EXPECT_FALSE(o.reload) << "a refusal does not reload the window";
            EXPECT_EQ(t, before) << "nothing written";
            continue;
        }
        EXPECT_TRUE(o.accepted());
        EXPECT_TRUE(o.reload);
        EXPECT_FALSE(o.setValidationFailed);
        // An accepted entry equals copying the chosen pair and then writing the entered value as
        // the pager frequency; no other byte may differ.
        PagerTable want = before;
        copyRecordPair(want, c.pair);
        writeBigEndian(want, kPagerFreq, 4, c.pager);
        EXPECT_EQ(t, want);
    }
}

// Pair 2 takes 1520125 on band 0, so bytes 0..15 and 240..247 are compared with pair 2's record,
// its base 1370125 and the entered pager frequency.
TEST(Frequency, WorkedExampleOfTheSecondPairBytes) {
    PagerTable t = factoryImage();
    ASSERT_TRUE(frequencyEntryLeft(t, 0, "1520125").accepted());
    const std::uint8_t synth[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x90, 0x84,
                                  0x00, 0x00, 0x20, 0x01, 0x00, 0x08, 0x19, 0x05};
    const std::uint8_t freq[] = {0x00, 0x14, 0xE8, 0x0D, 0x00, 0x17, 0x31, 0xFD};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(t[i], synth[i]) << i;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(t[240 + i], freq[i]) << 240 + i;
    const SynthesizerTexts s = synthesizerTexts(t);
    EXPECT_EQ(s.pllR + " " + s.pllN + " " + s.bfreq + " " + s.incd + " " + s.channel,
              "2001 9084 1370125 8 25KHz");

    // Only the pager field is checked here: 9295625 is 0x008DD709, written high byte first at
    // 244..247.
    PagerTable u = factoryImage();
    ASSERT_TRUE(frequencyEntryLeft(u, 2, "9295625").accepted());
    EXPECT_EQ(u[244], 0x00);
    EXPECT_EQ(u[245], 0x8D);
    EXPECT_EQ(u[246], 0xD7);
    EXPECT_EQ(u[247], 0x09);
}

// The third band tests against the base and spacing the table holds, whatever they are.
TEST(Frequency, ThirdBandRestsOnTheTablesOwnRecord) {
    // Base and byte 14 (the spacing in kHz) are rewritten first, and an accepted entry leaves
    // bytes 0..243 alone, so no pair overwrites them. With base 9280125 at 12 kHz (steps of 120),
    // 9281325 is 10 steps up and passes, while 9281125 is 8.33 steps up and fails. Spacing 0
    // refuses every entry, and so does an erased base or one past the shown range. 9280000 passes
    // under base 9300000 as 80 whole steps of 250 below it.
    const struct {
        std::uint32_t base;
        std::uint8_t spacingKHz;
        const char* text;
        bool accepted;
    } cases[] = {
        {9280125, 25, "9310125", true},  {9280125, 12, "9281325", true},
        {9280125, 12, "9281125", false}, {9280125, 0, "9310125", false},      // no raster at all
        {9280125, 0, "9280125", false},  {0xFFFFFFFF, 25, "9310125", false},  // erased base
        {21474837, 1, "9310125", false},  // base beyond the shown range
        {9300000, 25, "9280000", true},   // a base above the entered value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PagerTable t = factoryImage();
        writeBigEndian(t, kBaseFreq, 4, c.base);
        t[14] = c.spacingKHz;
        const PagerTable before = t;
        const EntryOutcome o = frequencyEntryLeft(t, 2, c.text);
        EXPECT_EQ(o.accepted(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(o.messages, std::vector<std::string>{"Channel Spacing Error!"});
            EXPECT_EQ(t, before);
            continue;
        }
        for (std::size_t i = 0; i < 244; ++i) EXPECT_EQ(t[i], before[i]) << i;
        EXPECT_EQ(pagerFrequencyText(t), c.text);
    }
}

// An empty box is no refusal: nothing is written, the window reloads and any earlier validation
// failure is cleared.
TEST(Frequency, LeavingEmptyWritesNothingAndClearsValidationFailed) {
    PagerTable t = factoryImage();
    const EntryOutcome o = frequencyEntryLeft(t, 0, "");
    EXPECT_TRUE(o.accepted());
    EXPECT_TRUE(o.reload);
    EXPECT_TRUE(o.clearValidationFailed);
    EXPECT_EQ(t, factoryImage());
}

TEST(Frequency, EditorBandListFollowsTheTableAndTheChangeRule) {
    PagerTable t = factoryImage();
    copyRecordPair(t, 2);
    writeBigEndian(t, kPagerFreq, 4, 1520125);
    const PagerTable loaded = t;
    // The editor reads band 0 from the loaded base.
    FrequencyEditor ed(t);
    EXPECT_EQ(ed.band(), 0);
    // Picking the band already selected returns true without running chooseBand.
    EXPECT_TRUE(ed.selectBand(0));
    EXPECT_EQ(t, loaded) << "picking the entry already selected runs no band choice";
    EXPECT_FALSE(ed.selectBand(3));
    EXPECT_FALSE(ed.selectBand(-1));
    EXPECT_EQ(t, loaded);
    // A refusal through the editor leaves the loaded table unchanged.
    EXPECT_TRUE(ed.enterFrequency("1520025").setValidationFailed);
    EXPECT_EQ(t, loaded);

    // A different band runs chooseBand, so pager and record reset to band 1's default (4540000,
    // pllN 10BE0). Entering 4500125 then copies pair 4, whose pllN is 10BE2.
    EXPECT_TRUE(ed.selectBand(1));
    EXPECT_EQ(pagerFrequency(t), 4540000u) << "a new band resets to its default";
    EXPECT_EQ(synthesizerTexts(t).pllN, "10BE0");
    EXPECT_TRUE(ed.enterFrequency("4500125").accepted());
    EXPECT_EQ(synthesizerTexts(t).pllN, "10BE2");

    // A table whose base selects no band opens on the band shown after start.
    PagerTable odd = factoryImage();
    // 0x24 in byte 241 maps to no band, so the editor falls back to kStartupBand.
    odd[241] = 0x24;
    FrequencyEditor oddEd(odd);
    EXPECT_EQ(oddEd.band(), kStartupBand);
}

}  // namespace
}  // namespace tevra
