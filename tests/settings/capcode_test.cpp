/*
 * Tests of the capcode codec on a pager table image. encodeCapcode writes a capcode into the three
 * data bytes of a 4-byte slot record, and a long capcode also fills the partner odd slot.
 * decodeCapcodes turns the records back into entry text, and setFrame ORs one frame bit per
 * enabled slot into eight mask records. commitCapcodeEntry and txtToTbl check and store typed
 * text, while nextFirstCapcode and increaseCapcode step a capcode by one. Most tests start from
 * factoryImage() and compare bytes through the rec, record and putRecord helpers, and several
 * check how the range-error flag passed by reference is set, cleared or left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "settings/capcode.h"
#include "settings/capcode_entry.h"
#include "table/factory.h"

namespace tevra {
namespace {

using Bytes3 = std::array<std::uint8_t, 3>;

// Pair selectors with every pair Short; value-initialisation gives each element the enum's zero
// value, which these tests treat as Short.
constexpr PairTypes kAllShort{};
// Builds pair selectors where only pair k (slots 2k and 2k + 1) is Long, so a test can mark the
// one pair it encodes into.
PairTypes longPair(int k) {
    PairTypes p{};
    p[static_cast<std::size_t>(k)] = PairType::Long;
    return p;
}

// Byte offset of a slot's 4-byte record: slot 0 starts at 176, slot 15 at 236, so the 16 records
// end just before byte 240.
std::size_t rec(int slot) {
    return 176 + 4 * static_cast<std::size_t>(slot);
}

// Reads a record's three data bytes, skipping byte +0, which the encode tests treat as a header
// that must be left alone.
Bytes3 record(const PagerTable& t, int slot) {
    return {t[rec(slot) + 1], t[rec(slot) + 2], t[rec(slot) + 3]};
}
void putRecord(PagerTable& t, int slot, Bytes3 b) {
    t[rec(slot) + 1] = b[0];
    t[rec(slot) + 2] = b[1];
    t[rec(slot) + 3] = b[2];
}
// Packs the data bytes into a 21-bit word using only the low 5 bits of the first byte, so the 0x40
// long flag drops out: {0x5F, 0xFF, 0xFE} gives 0x1FFFFE.
std::uint32_t word(const Bytes3& b) {
    return (static_cast<std::uint32_t>(b[0] & 0x1F) << 16) | (b[1] << 8) | b[2];
}

// A long capcode's remainder and quotient of 32768, on both sides of each multiple, in each
// of the three ranges.
TEST(Capcode, LongWordsSplitAtEveryMultipleOf32768) {
    // Each case gives the expected first and second records; for 2101249 the first word is 1 and
    // the second is 0x1FFFFE, and one more multiple of 32768 lowers the second word by one
    // (2134017 gives 0x1FFFFD).
    struct Case {
        double capcode;
        Bytes3 first, second;
    } cases[] = {
        {2101249, {0x40, 0x00, 0x01}, {0x5F, 0xFF, 0xFE}},
        {2134016, {0x40, 0x80, 0x00}, {0x5F, 0xFF, 0xFE}},
        {2134017, {0x40, 0x00, 0x01}, {0x5F, 0xFF, 0xFD}},
        {1075875840, {0x40, 0x80, 0x00}, {0x5E, 0x00, 0x01}},
        {1075875841, {0x40, 0x00, 0x01}, {0x5E, 0x00, 0x02}},
        {3223359488, {0x5F, 0x80, 0x00}, {0x5E, 0x00, 0x02}},
        {3223359489, {0x5F, 0x80, 0x01}, {0x5E, 0x00, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capcode);
        PagerTable t = factoryImage();
        // Starting with the flag set shows that a successful long encode clears it.
        bool flag = true;
        encodeCapcode(t, 2, c.capcode, PairType::Long, flag);
        EXPECT_FALSE(flag);
        EXPECT_EQ(record(t, 2), c.first);
        EXPECT_EQ(record(t, 3), c.second);
        // Decoding slot 2 with pair 1 marked Long must give back the exact capcode, so the split
        // is lossless at each boundary.
        EXPECT_EQ(storedCapcode(t, 2, longPair(1)), c.capcode);
    }
}

// The expected results allow blanks and tabs around the number, one optional sign, a decimal point
// on either side of the digits and an exponent, while newline, CR, hex, commas, inf and nan give
// nullopt; overflow gives HUGE_VAL and underflow gives 0.
TEST(Capcode, NumericTestOfAnEntry) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1234567", 1234567},
        {"  42 ", 42},
        {"\t42\t", 42},  // tabs are blanks too
        {" +5 ", 5},
        {"+5", 5},
        {"-5", -5},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"2.101249E+6", 2101249},
        {"0000000001", 1},
        {"1e400", HUGE_VAL},
        {"1e-400", 0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"- 5", std::nullopt},  // no blank after the sign
        {"\n42", std::nullopt},
        {"42\r", std::nullopt},
        {"1.5.2", std::nullopt},
        {"1e3e", std::nullopt},
        {"1e3.5", std::nullopt},
        {"1E-2", 0.01},
        {"-1e+2", -100},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {".", std::nullopt},
        {"e3", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
    };
    // std::optional compares equal only when both are empty or both hold equal doubles, so each
    // case checks both acceptance and the value.
    for (const auto& c : cases) EXPECT_EQ(parseCapcodeNumber(c.text), c.expected) << c.text;
}

// The width counts digits only: -32768 at width 7 gets its sign before the zero padding, and a
// number longer than the width keeps all its digits.
TEST(Capcode, FormatPadsButNeverCuts) {
    EXPECT_EQ(formatCapcode(2, 7), "0000002");
    EXPECT_EQ(formatCapcode(2101249, 10), "0002101249");
    EXPECT_EQ(formatCapcode(12345678, 7), "12345678");
    EXPECT_EQ(formatCapcode(-32768, 7), "-0032768");
    EXPECT_EQ(formatCapcode(4291000000.0, 10), "4291000000");
}

// The worked examples: record bytes +1..+3 of slot 2k and, for a long capcode, of 2k + 1.
struct Example {
    // Capcode to encode, expected data bytes of slot 6 and, for a long capcode, of slot 7, and the
    // text that decoding should show.
    double capcode;
    Bytes3 first;
    std::optional<Bytes3> second;
    // Short capcodes show 7 digits and long ones 10, so 1 shows as "0000001" but 2101249 as
    // "0002101249".
    const char* shown;
};
// The short words are the capcode plus 32768: 1234567 + 32768 = 1267335 = 0x135687, so its bytes
// are {0x13, 0x56, 0x87}. The long ones carry 0x40 in their first byte.
const Example kExamples[] = {
    {1, {0x00, 0x80, 0x01}, std::nullopt, "0000001"},
    {1234567, {0x13, 0x56, 0x87}, std::nullopt, "1234567"},
    {2031614, {0x1F, 0x7F, 0xFE}, std::nullopt, "2031614"},
    {2101249, {0x40, 0x00, 0x01}, Bytes3{0x5F, 0xFF, 0xFE}, "0002101249"},
    {123456789, {0x40, 0x3D, 0x15}, Bytes3{0x5F, 0xF1, 0x87}, "0123456789"},
    {1075843072, {0x40, 0x80, 0x00}, Bytes3{0x5F, 0x7F, 0xFF}, "1075843072"},
    {1075843073, {0x40, 0x00, 0x01}, Bytes3{0x5E, 0x00, 0x01}, "1075843073"},
    {2000000000, {0x40, 0x04, 0x00}, Bytes3{0x5E, 0x6E, 0x2C}, "2000000000"},
    {3223326721, {0x5F, 0x80, 0x01}, Bytes3{0x5E, 0x00, 0x01}, "3223326721"},
    {3500000000, {0x5F, 0xB3, 0x00}, Bytes3{0x5E, 0x20, 0xFC}, "3500000000"},
    {4291000000, {0x5F, 0xE6, 0xC0}, Bytes3{0x5E, 0x7F, 0x47}, "4291000000"},
};

TEST(Capcode, WorkedExamplesEncode) {
    for (const auto& ex : kExamples) {
        SCOPED_TRACE(ex.capcode);
        // Slot 6 is the even slot of pair 3, so only pair 3 is marked Long and only for examples
        // that have a second record.
        const PairTypes pairs = ex.second ? longPair(3) : kAllShort;
        PagerTable t = factoryImage();
        // Junk in bits 5 and 7 and in the header must not survive / must survive.
        t[rec(6)] = 0x99;
        // Bytes +1 of both records get 0xA0, which the encode must overwrite; the header bytes at
        // +0 are set before the copy, so they must come out unchanged.
        t[rec(6) + 1] = 0xA0;
        t[rec(7)] = 0x77;
        t[rec(7) + 1] = 0xA0;
        // Snapshot taken after the junk is written, so the comparison loop below expects the
        // header junk to survive.
        const PagerTable before = t;
        bool rangeError = true;
        encodeCapcode(t, 6, ex.capcode, pairs[3], rangeError);
        EXPECT_FALSE(rangeError);
        EXPECT_EQ(record(t, 6), ex.first);
        // A short capcode must leave slot 7's data bytes as they were.
        EXPECT_EQ(record(t, 7), ex.second.value_or(record(before, 7)));
        EXPECT_EQ(t[rec(6)], 0x99);
        EXPECT_EQ(t[rec(7)], 0x77);
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Skips only the data bytes of records 6 and 7; the header byte of record 7 and every
            // other byte of the table are still compared.
            if (i > rec(6) && i < rec(8) && i != rec(7)) continue;
            // Byte 115 holds the enable bits of slots 0 to 7, and encoding a long capcode into
            // slot 6 may change bit 7 there.
            if (i == 115) continue;  // enable bit of slot 7
            EXPECT_EQ(t[i], before[i]) << "byte " << i;
        }
    }
}

// Writes the example bytes straight into the table and checks decoding alone, independent of
// encodeCapcode.
TEST(Capcode, WorkedExamplesDecode) {
    for (const auto& ex : kExamples) {
        SCOPED_TRACE(ex.capcode);
        PagerTable t = factoryImage();
        putRecord(t, 6, ex.first);
        if (ex.second) putRecord(t, 7, *ex.second);
        const PairTypes pairs = ex.second ? longPair(3) : kAllShort;
        CapcodeEntries entries;
        // A long record in slot 6 hides slot 7, so its stale text must stay; otherwise slot 7 is
        // decoded afresh from the factory record, which shows 1234567.
        entries[7] = "stale";
        decodeCapcodes(t, pairs, entries);
        EXPECT_EQ(entries[6], ex.shown);
        EXPECT_EQ(entries[7], ex.second ? "stale" : "1234567");
        // Neighbouring slots 5 and 8 decode to the factory value, showing that the examples touch
        // only their own slots.
        EXPECT_EQ(entries[5], "1234567");
        EXPECT_EQ(entries[8], "1234567");
    }
}

// Short and Long mean the capcode was stored in that form, Gap that it was refused with the flag
// set and the table unchanged, and Nothing that both the flag and the table were left alone.
enum class Outcome { Short, Gap, Long, Nothing };

// Walks the edges of the short range, the gap up to 2101248 and the three long ranges; the
// half-values between long ranges fall into no range at all.
TEST(Capcode, RangeBoundariesAndNeighbours) {
    struct Case {
        double a;
        Outcome outcome;
    } cases[] = {
        {2031613, Outcome::Short},        {2031614, Outcome::Short},
        {2031615, Outcome::Gap},          {2068480, Outcome::Gap},
        {2101248, Outcome::Gap},          {2101249, Outcome::Long},
        {2101250, Outcome::Long},         {1075843071, Outcome::Long},
        {1075843072, Outcome::Long},      {1075843072.5, Outcome::Nothing},
        {1075843073, Outcome::Long},      {1075843074, Outcome::Long},
        {3223326720, Outcome::Long},      {3223326720.5, Outcome::Nothing},
        {3223326721, Outcome::Long},      {3223326722, Outcome::Long},
        {4290999999, Outcome::Long},      {4291000000, Outcome::Long},
        {4291000000.5, Outcome::Nothing}, {4291000001, Outcome::Nothing},
        {9999999999, Outcome::Nothing},
    };
    for (const auto& c : cases) {
        // Running each case with the flag first clear and then set tells Gap, which sets it, apart
        // from Nothing, which keeps whatever was there.
        for (const bool flagBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::fixed << c.a << " flag " << flagBefore);
            PagerTable t = factoryImage();
            const PagerTable before = t;
            bool flag = flagBefore;
            encodeCapcode(t, 0, c.a, PairType::Long, flag);
            switch (c.outcome) {
                case Outcome::Gap:
                    EXPECT_TRUE(flag);
                    EXPECT_EQ(t, before);
                    break;
                case Outcome::Nothing:
                    EXPECT_EQ(flag, flagBefore);
                    EXPECT_EQ(t, before);
                    break;
                case Outcome::Short:
                case Outcome::Long: {
                    EXPECT_FALSE(flag);
                    // Byte 177 is the first data byte of slot 0; its 0x40 bit must be set only
                    // when the capcode was stored as long. 2031614 stays short even though pair 0
                    // is Long.
                    EXPECT_EQ((t[177] & 0x40) != 0, c.outcome == Outcome::Long);
                    CapcodeEntries e;
                    decodeCapcodes(t, longPair(0), e);
                    // Decoding with pair 0 Long pads to 10 digits even for a short capcode, so the
                    // expected text uses width 10 in both cases.
                    EXPECT_EQ(e[0], formatCapcode(c.a, 10));
                    break;
                }
            }
        }
    }
}

// The word ranges each capcode range must land in.
struct RangeSpec {
    // Expected word bounds per capcode range, checked against the word() helper on the encoded
    // records.
    const char* name;
    double lo, hi;
    std::uint32_t w1lo, w1hi;
    std::uint32_t w2lo, w2hi;  // unused for short
    bool isLong;
};
// The short words run from 1 + 32768 to 2031614 + 32768. In long ranges 1 and 2 the first word is
// the remainder plus one (1..0x8000), so 1075843072, the top of range 1, gives first word 0x8000
// and second word 0x1F7FFF.
const RangeSpec kRanges[] = {
    {"short", 1, 2031614, 0x008001, 0x1F7FFE, 0, 0, false},
    {"long 1", 2101249, 1075843072, 0x000001, 0x008000, 0x1F7FFF, 0x1FFFFE, true},
    {"long 2", 1075843073, 3223326720, 0x000001, 0x008000, 0x1E0001, 0x1F0000, true},
    {"long 3", 3223326721, 4291000000, 0x1F7FFF, 0x1FFFFE, 0x1E0001, 0x1E7F47, true},
};

TEST(Capcode, EncodeThenDecodeGivesTheCapcodeBackOverEveryRange) {
    // A fixed seed keeps the random capcodes the same on every run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(20261213);
    for (const auto& r : kRanges) {
        SCOPED_TRACE(r.name);
        std::uniform_int_distribution<std::int64_t> pick(static_cast<std::int64_t>(r.lo),
                                                         static_cast<std::int64_t>(r.hi));
        std::uniform_int_distribution<int> pickPair(0, 7);
        for (int i = 0; i < 3000; ++i) {
            // The first two draws are the range's own ends, so both limits are always tested.
            const double a = i == 0 ? r.lo : i == 1 ? r.hi : static_cast<double>(pick(rng));
            const int k = pickPair(rng);
            // Short capcodes go into either slot of a Short pair.
            const int slot = r.isLong ? 2 * k : 2 * k + (i % 2);
            const PairTypes pairs = r.isLong ? longPair(k) : kAllShort;
            PagerTable t = factoryImage();
            bool flag = true;
            // The pair type is taken from the selector array, so a short capcode is encoded as
            // PairType::Short, which is what the kAllShort selectors hold.
            encodeCapcode(t, slot, a, pairs[static_cast<std::size_t>(k)], flag);
            // ASSERT stops this case at the first failure instead of logging up to 3000 more.
            ASSERT_FALSE(flag) << std::fixed << a;
            const std::uint32_t w1 = word(record(t, slot));
            ASSERT_GE(w1, r.w1lo) << std::fixed << a;
            ASSERT_LE(w1, r.w1hi) << std::fixed << a;
            if (r.isLong) {
                const std::uint32_t w2 = word(record(t, slot + 1));
                ASSERT_GE(w2, r.w2lo) << std::fixed << a;
                ASSERT_LE(w2, r.w2hi) << std::fixed << a;
            }
            CapcodeEntries e;
            decodeCapcodes(t, pairs, e);
            // The decoded text must equal formatCapcode of the same value at the width of its
            // range, 10 for long and 7 for short.
            ASSERT_EQ(e[static_cast<std::size_t>(slot)], formatCapcode(a, r.isLong ? 10 : 7));
        }
    }
}

TEST(Capcode, FractionsRoundLikeAShortWordDoes) {
    // 32769.5 rounds to 32770: capcode 2.
    PagerTable t = factoryImage();
    bool flag = false;
    encodeCapcode(t, 0, 1.5, PairType::Short, flag);
    // The expected bytes are word 0x008002, the word of capcode 2.
    EXPECT_EQ(record(t, 0), (Bytes3{0x00, 0x80, 0x02}));
    CapcodeEntries e;
    decodeCapcodes(t, kAllShort, e);
    EXPECT_EQ(e[0], "0000002");
    // 2.5 goes to the even neighbour, 2.
    encodeCapcode(t, 0, 2.5, PairType::Short, flag);
    // The table already holds capcode 2 from the first encode, so this check shows that 2.5 writes
    // the same word again and does not round up to 3.
    EXPECT_EQ(record(t, 0), (Bytes3{0x00, 0x80, 0x02}));
}

TEST(Capcode, LongFractionThatRoundsUpToTheNextQuotientStaysReadable) {
    // d = 65535.7: the remainder rounds to 32768, which must carry into the second word.
    PagerTable t = factoryImage();
    bool flag = true;
    // 2134016.7 rounds to 2134017, so the expected records match that case in the first test:
    // first word 1, second 0x1FFFFD.
    encodeCapcode(t, 0, 2134016.7, PairType::Long, flag);
    EXPECT_FALSE(flag);
    EXPECT_EQ(record(t, 0), (Bytes3{0x40, 0x00, 0x01}));
    EXPECT_EQ(record(t, 1), (Bytes3{0x5F, 0xFF, 0xFD}));
    CapcodeEntries e;
    decodeCapcodes(t, longPair(0), e);
    EXPECT_EQ(e[0], "0002134017");
}

TEST(Capcode, ShortFractionJustBelowTheGapIsTheGap) {
    PagerTable t = factoryImage();
    const PagerTable before = t;
    bool flag = false;
    // 2031614.7 rounds to 2031615, the first value of the gap, so the encode is refused and the
    // flag set even though the unrounded value is below the limit.
    encodeCapcode(t, 0, 2031614.7, PairType::Short, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(t, before);
}

TEST(Capcode, LongCapcodeNeedsAnEvenSlot) {
    PagerTable t = factoryImage();
    const PagerTable before = t;
    bool flag = false;
    // With the flag clear, a refused odd slot must also leave the table untouched.
    encodeCapcode(t, 15, 123456789, PairType::Long, flag);
    EXPECT_EQ(t, before) << "slot 15 has no second slot; bytes 240.. belong to the frequency";
    // Slot numbers outside 0..15 are ignored without writing anything, on both sides.
    encodeCapcode(t, 16, 1, PairType::Short, flag);
    encodeCapcode(t, -1, 1, PairType::Short, flag);
    EXPECT_EQ(t, before);
}

// Enable bit of slot 2k + 1 after encoding into slot 2k.
TEST(Capcode, EnableRulesOfTheFirstSlotOfALongPair) {
    // Each case gives the enable bit of the first slot, the bit of the partner slot before the
    // encode and the bit expected after.
    struct Case {
        const char* what;
        double a;
        PairType pair;
        bool firstEnabled, secondBefore, secondAfter;
    } cases[] = {
        {"short in Long pair clears", 1500000, PairType::Long, true, true, false},
        {"short in Long pair clears (first off)", 1500000, PairType::Long, false, true, false},
        {"short in Short pair leaves", 1500000, PairType::Short, true, true, true},
        {"long, first enabled, sets", 123456789, PairType::Long, true, false, true},
        {"long, first disabled, leaves 0", 123456789, PairType::Long, false, false, false},
        {"long, first disabled, leaves 1", 123456789, PairType::Long, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pair 1 has its enable bits in byte 115 and pair 5 in byte 114, so both enable bytes are
        // tested.
        for (const int k : {1, 5}) {
            PagerTable t = factoryImage();
            setSlotEnabled(t, 2 * k, c.firstEnabled);
            setSlotEnabled(t, 2 * k + 1, c.secondBefore);
            const std::uint8_t other114 = t[114], other115 = t[115];
            bool flag = true;
            encodeCapcode(t, 2 * k, c.a, c.pair, flag);
            EXPECT_FALSE(flag);
            EXPECT_EQ(slotEnabled(t, 2 * k + 1), c.secondAfter);
            EXPECT_EQ(slotEnabled(t, 2 * k), c.firstEnabled);
            const std::size_t byte = k < 4 ? 115 : 114;
            // Covers the two enable bits of pair k (bits 2k % 8 and the next one), so the check
            // below compares only the other six bits of that byte.
            const std::uint8_t mask = static_cast<std::uint8_t>(3u << ((2 * k) % 8));
            EXPECT_EQ(t[byte] & ~mask & 0xFF, (byte == 115 ? other115 : other114) & ~mask & 0xFF);
        }
    }
}

TEST(Capcode, ShortNumberInALongPairShowsTenDigits) {
    PagerTable t = factoryImage();
    bool flag = false;
    encodeCapcode(t, 4, 1500000, PairType::Long, flag);
    // A capcode within the short range is stored without the long flag even in a Long pair.
    EXPECT_EQ(t[rec(4) + 1] & 0x40, 0);
    CapcodeEntries e;
    e[5] = "stale";
    // The pair selector still makes slot 4 show 10 digits, while slot 5 is not decoded and keeps
    // its stale text.
    decodeCapcodes(t, longPair(2), e);
    EXPECT_EQ(e[4], "0001500000");
    EXPECT_EQ(e[5], "stale");
    EXPECT_EQ(e[6], "1234567");
}

TEST(Capcode, DecodeCarriesTheValueOverForWordsThatFitNoRange) {
    // First step of the walk: nothing carried yet.
    {
        PagerTable t = factoryImage();
        // A first word of 0x010000 is above 0x8000, the limit of ranges 1 and 2, and below
        // 0x1F7FFF, where range 3 starts.
        putRecord(t, 0, {0x41, 0x00, 0x00});  // e = 65536: too big for ranges 1 and 2
        putRecord(t, 1, {0x40, 0x00, 0x05});  // h = 5: fits nothing
        CapcodeEntries e;
        e[1] = "stale";
        decodeCapcodes(t, kAllShort, e);
        // Nothing has been decoded before slot 0, so the carried value is 0, shown with 10 digits,
        // and slot 1 is treated as its hidden partner.
        EXPECT_EQ(e[0], "0000000000");
        EXPECT_EQ(e[1], "stale");
        EXPECT_EQ(e[2], "1234567");
    }
    // Later: the previous step's value.
    {
        PagerTable t = factoryImage();
        putRecord(t, 1, {0x00, 0x80, 0x05});  // short 5
        putRecord(t, 2, {0x41, 0x00, 0x00});
        putRecord(t, 3, {0x40, 0x00, 0x05});
        CapcodeEntries e;
        e[3] = "stale";
        decodeCapcodes(t, kAllShort, e);
        EXPECT_EQ(e[1], "0000005");
        // Slot 2's unreadable long pair shows the last decoded value, 5 from slot 1.
        EXPECT_EQ(e[2], "0000000005");
        EXPECT_EQ(e[3], "stale");
        EXPECT_EQ(e[4], "1234567");
    }
}

TEST(Capcode, DecodeFollowsTheLongFlagsNotThePairSelectors) {
    PagerTable t = factoryImage();
    bool flag = false;
    encodeCapcode(t, 2, 123456789, PairType::Long, flag);
    CapcodeEntries e;
    e[3] = "stale";
    // The long flag in byte +1 of slot 2 alone makes slots 2 and 3 read as one long capcode.
    decodeCapcodes(t, kAllShort, e);  // the selector still shows Short
    EXPECT_EQ(e[2], "0123456789");
    EXPECT_EQ(e[3], "stale");
}

TEST(Capcode, LongFlagOnTheLastSlotReadsNothingBeyondTheSlots) {
    PagerTable t = factoryImage();
    putRecord(t, 14, {0x00, 0x80, 0x07});  // short 7
    // A first word of 1 with the long flag, while slot 15 has no partner slot to read.
    putRecord(t, 15, {0x40, 0x00, 0x01});  // e = 1
    // Bytes 241..243 would make range 1 fit if they were taken as a second slot.
    t[241] = 0x1F;
    t[242] = 0xFF;
    t[243] = 0xFE;
    CapcodeEntries e;
    decodeCapcodes(t, kAllShort, e);
    EXPECT_EQ(e[14], "0000007");
    // Slot 15 shows the value carried from slot 14, which shows the bytes after the last record
    // were not read as a second word.
    EXPECT_EQ(e[15], "0000000007");
}

TEST(Capcode, NegativeShortValueOfAZeroWord) {
    PagerTable t;
    CapcodeEntries e;
    decodeCapcodes(t, kAllShort, e);
    // A word of 0 decodes as a short capcode of 0 - 32768.
    EXPECT_EQ(e[0], "-0032768");
}

// Fixture holding a factory table, all-Short pair selectors and entries decoded from that table in
// SetUp, so each test starts from the same text the table shows.
class Frame : public ::testing::Test {
  protected:
    PagerTable t = factoryImage();
    CapcodeEntries entries;
    PairTypes pairs{};

    void SetUp() override { decodeCapcodes(t, pairs, entries); }

    // Each of the eight 4-byte records from byte 144 carries the frame mask in its bytes +2 (high)
    // and +3 (low); all eight must hold the same value.
    void expectMask(std::uint16_t mask) {
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(t[static_cast<std::size_t>(146 + 4 * j)], mask >> 8) << "record " << j;
            EXPECT_EQ(t[static_cast<std::size_t>(147 + 4 * j)], mask & 0xFF) << "record " << j;
        }
    }
};

TEST_F(Frame, FactoryTableGivesFrameEight) {
    // Both bytes are mask bytes (146 of record 0, 171 of record 6), so setFrame must overwrite
    // this junk.
    t[146] = 0x55;
    t[171] = 0x55;
    const PagerTable before = t;
    const FrameResult r = setFrame(t, entries, pairs);
    EXPECT_EQ(r.text, "0100");
    EXPECT_EQ(r.lastUsableSlot, 15);
    expectMask(0x0100);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Skips the two mask bytes of each record from 146 to 175; every other byte must be
        // unchanged.
        if (i >= 146 && i <= 175 && (i - 144) % 4 >= 2) continue;
        EXPECT_EQ(t[i], before[i]) << "byte " << i;
    }
}

TEST_F(Frame, ExamplesOfOneCapcode) {
    struct Case {
        const char* entry;
        PairType pair0;
        const char* text;
        // The expected masks fit bit (capcode / 16) mod 16: 1234567 / 16 = 77160 and 77160 mod 16
        // = 8, giving 0x0100, while 240 gives bit 15, 0x8000.
        std::uint16_t mask;
    } cases[] = {
        {"1", PairType::Short, "0001", 0x0001},         {"16", PairType::Short, "0002", 0x0002},
        {"1234567", PairType::Short, "0100", 0x0100},   {"240", PairType::Short, "8000", 0x8000},
        {"4291000000", PairType::Long, "1000", 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        pairs[0] = c.pair0;
        entries[0] = c.entry;
        EXPECT_EQ(setFrame(t, entries, pairs).text, c.text);
        expectMask(c.mask);
    }
}

TEST_F(Frame, SeveralEnabledSlotsAreOred) {
    setSlotEnabled(t, 2, true);
    setSlotEnabled(t, 9, true);
    setSlotEnabled(t, 10, true);  // same frame as slot 0
    entries[0] = "1";
    entries[2] = "16";
    entries[9] = "1234567";
    entries[10] = "17";
    entries[11] = "240";  // disabled
    // Slot 0 with 1 gives bit 0, slot 2 with 16 and slot 10 with 17 both give bit 1, and slot 9
    // gives bit 8, which makes 0x0103; slot 11 is disabled and adds nothing.
    EXPECT_EQ(setFrame(t, entries, pairs).text, "0103");
    expectMask(0x0103);
}

TEST_F(Frame, EmptyEntryUsesTheStoredCapcode) {
    bool flag = false;
    encodeCapcode(t, 0, 16, PairType::Short, flag);
    // With an empty or non-numeric entry the frame comes from the capcode stored in the table,
    // which is 16 here, so bit 1.
    entries[0] = "";
    EXPECT_EQ(setFrame(t, entries, pairs).text, "0002");
    entries[0] = "abc";
    EXPECT_EQ(setFrame(t, entries, pairs).text, "0002");
}

TEST_F(Frame, HiddenSecondSlotOfALongPairAddsNothing) {
    pairs[0] = PairType::Long;
    bool flag = false;
    encodeCapcode(t, 0, 4291000000, PairType::Long, flag);
    // A long encode into enabled slot 0 also enables slot 1, so the hidden slot would count if
    // setFrame did not skip it.
    ASSERT_TRUE(slotEnabled(t, 1));
    decodeCapcodes(t, pairs, entries);
    ASSERT_EQ(entries[1], "1234567");  // stale text of the hidden entry: frame 8
    EXPECT_EQ(setFrame(t, entries, pairs).text, "1000");
    // With the entry empty, the frame comes from the stored long capcode, which still gives bit
    // 12.
    entries[0] = "";
    EXPECT_EQ(setFrame(t, entries, pairs).text, "1000");
}

TEST_F(Frame, NegativeOrInfiniteNumberHasNoFrame) {
    for (const char* entry : {"-17", "1e400", "-1e400"}) {
        entries[0] = entry;
        EXPECT_EQ(setFrame(t, entries, pairs).text, "0000") << entry;
    }
}

TEST_F(Frame, SlotsAboveTheLastUsableAreDisabledAndAddNothing) {
    // Sets the field that GetField(62, 4, 4) reads back to 7, which makes slot 7 the last usable
    // slot; the low 4 bits of byte 62 must stay as they were.
    t.SetField(62, 4, 7, 4);
    const std::uint8_t language = t.GetField(62, 0, 4);
    // Enables all slots 8 to 15, so the test can check that setFrame clears them.
    t[114] = 0xFF;
    setSlotEnabled(t, 7, true);
    entries[7] = "16";
    for (int s = 8; s < 16; ++s) entries[static_cast<std::size_t>(s)] = "240";
    const FrameResult r = setFrame(t, entries, pairs);
    EXPECT_EQ(r.lastUsableSlot, 7);
    // Only slots 0 and 7 count: the factory capcode gives bit 8 and 16 gives bit 1, so the mask is
    // 0x0102; the 240 entries above slot 7 add nothing.
    EXPECT_EQ(r.text, "0102");
    EXPECT_EQ(t[114], 0x00);
    EXPECT_TRUE(slotEnabled(t, 0));
    EXPECT_TRUE(slotEnabled(t, 7));
    EXPECT_EQ(t.GetField(62, 4, 4), 7);
    EXPECT_EQ(t.GetField(62, 0, 4), language);
}

// One typed entry: the slot and pair type, the flag before the commit, the messages expected, and
// whether the table, the reload and the frame recompute should change.
struct EntryCase {
    const char* what;
    int slot;
    PairType pair;
    const char* text;
    bool flagBefore;
    std::vector<std::string> messages;
    bool tableChanges;
    bool reload, frame;
};

// A refused entry always refocuses and marks the check as failed, numbers outside the allowed
// range ask for a reload and a frame recompute, and numbers in a gap or between long ranges are
// refused as invalid with neither.
TEST(CapcodeEntry, FocusLostOutcomes) {
    const std::string shortRange = "Please insert a number between 1 to 2031615";
    const std::string longRange = "Please insert a number between 1 to 4291000000";
    const std::string numeric = "Please insert a numeric!";
    const std::string invalid = "Invalid Capcode!";
    const EntryCase cases[] = {
        {"text", 2, PairType::Short, "abc", false, {numeric}, false, true, false},
        {"empty", 2, PairType::Short, "", false, {numeric}, false, true, false},
        {"zero", 2, PairType::Short, "0", false, {shortRange}, false, true, true},
        {"negative", 2, PairType::Short, "-3", false, {shortRange}, false, true, true},
        {"rounds to 0", 2, PairType::Short, "0.3", false, {shortRange}, false, true, true},
        {"above short", 2, PairType::Short, "2031616", false, {shortRange}, false, true, true},
        {"long in Short pair",
         2,
         PairType::Short,
         "4291000000",
         false,
         {shortRange},
         false,
         true,
         true},
        {"long in second slot",
         3,
         PairType::Long,
         "123456789",
         false,
         {shortRange},
         false,
         true,
         true},
        {"above long", 2, PairType::Long, "4291000001", false, {longRange}, false, true, true},
        {"gap at the short limit",
         2,
         PairType::Short,
         "2031615",
         false,
         {invalid},
         false,
         false,
         false},
        {"fraction into the gap",
         2,
         PairType::Short,
         "2031614.7",
         false,
         {invalid},
         false,
         false,
         false},
        {"gap in Long pair", 2, PairType::Long, "2101248", false, {invalid}, false, false, false},
        // No long range stores these: accepting them would keep the old capcode unseen.
        {"fraction between long ranges 1 and 2",
         2,
         PairType::Long,
         "1075843072.5",
         false,
         {invalid},
         false,
         false,
         false},
        {"fraction between long ranges 2 and 3",
         2,
         PairType::Long,
         "3223326720.5",
         false,
         {invalid},
         false,
         false,
         false},
        {"infinity", 2, PairType::Long, "1e400", false, {longRange}, false, true, true},
        {"range refusal after a stale gap",
         2,
         PairType::Short,
         "0",
         true,
         {shortRange, invalid},
         false,
         true,
         false},
        {"short max", 2, PairType::Short, "2031614", false, {}, true, true, true},
        {"long min", 2, PairType::Long, "2101249", false, {}, true, true, true},
        {"long max", 2, PairType::Long, "4291000000", false, {}, true, true, true},
        {"blanks", 2, PairType::Short, " 42 ", false, {}, true, true, true},
        {"stale flag cleared by an accepted number",
         2,
         PairType::Short,
         "42",
         true,
         {},
         true,
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PagerTable t = factoryImage();
        const PagerTable before = t;
        bool flag = c.flagBefore;
        // Pair 1 holds slots 2 and 3, so a Long case makes slot 2 the even slot of a long pair and
        // slot 3 its hidden partner.
        const PairTypes pairs = c.pair == PairType::Long ? longPair(1) : kAllShort;
        const auto o = commitCapcodeEntry(t, c.slot, c.text, pairs, flag);
        EXPECT_EQ(o.messages, c.messages);
        EXPECT_EQ(o.accepted(), c.messages.empty());
        EXPECT_EQ(o.refocus, !c.messages.empty());
        EXPECT_EQ(o.setValidationFailed, !c.messages.empty());
        EXPECT_EQ(o.reload, c.reload);
        EXPECT_EQ(o.recomputeFrame, c.frame);
        EXPECT_FALSE(flag) << "the check always leaves the flag clear";
        // Only accepted numbers write to the table; every refusal leaves every byte as it was.
        EXPECT_EQ(t != before, c.tableChanges);
    }
}

TEST(CapcodeEntry, AcceptedNumbersReachTheTable) {
    struct Case {
        const char* text;
        PairType pair;
        Bytes3 first;
        std::optional<Bytes3> second;
        const char* shown;
    } cases[] = {
        {"1.5", PairType::Short, {0x00, 0x80, 0x02}, std::nullopt, "0000002"},
        {"2031614", PairType::Short, {0x1F, 0x7F, 0xFE}, std::nullopt, "2031614"},
        {"2101249", PairType::Long, {0x40, 0x00, 0x01}, Bytes3{0x5F, 0xFF, 0xFE}, "0002101249"},
        {"4291000000", PairType::Long, {0x5F, 0xE6, 0xC0}, Bytes3{0x5E, 0x7F, 0x47}, "4291000000"},
        {"1500000", PairType::Long, {0x17, 0x63, 0x60}, std::nullopt, "0001500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PagerTable t = factoryImage();
        const PairTypes pairs = c.pair == PairType::Long ? longPair(0) : kAllShort;
        bool flag = false;
        // Commits into slot 0 and checks the stored bytes and the decoded text; 1.5 rounds to 2,
        // like a direct encode.
        ASSERT_TRUE(commitCapcodeEntry(t, 0, c.text, pairs, flag).accepted());
        EXPECT_EQ(record(t, 0), c.first);
        if (c.second) {
            EXPECT_EQ(record(t, 1), *c.second);
        }
        CapcodeEntries e;
        decodeCapcodes(t, pairs, e);
        EXPECT_EQ(e[0], c.shown);
    }
}

TEST(CapcodeEntry, TxtToTblWithAnEmptyEntryKeepsTheStoredCapcode) {
    PagerTable t = factoryImage();
    PairTypes pairs = longPair(0);
    bool flag = false;
    encodeCapcode(t, 0, 123456789, PairType::Long, flag);
    setSlotEnabled(t, 1, false);
    const PagerTable stored = t;
    CapcodeEntries e;
    decodeCapcodes(t, pairs, e);
    e[0] = "";
    // The "En" box of slot 0 re-encodes: the second slot follows the first's enable bit.
    txtToTbl(t, 0, e, pairs, flag);
    EXPECT_TRUE(slotEnabled(t, 1));
    EXPECT_EQ(record(t, 0), record(stored, 0));
    EXPECT_EQ(record(t, 1), record(stored, 1));
    // The hidden second slot has no capcode of its own to re-encode.
    e[1] = "";
    const PagerTable now = t;
    // Slot 1 is the hidden half of a Long pair, so txtToTbl must not change anything for it.
    txtToTbl(t, 1, e, pairs, flag);
    EXPECT_EQ(t, now);
}

// The next first capcode is v + 1 while that stays in range: a short pair stops at 2031614, and a
// long pair cannot step from 2031614 into the gap but can step from 2101248 into long range 1.
TEST(CapcodeIncrease, NextFirstCapcode) {
    struct Case {
        double v;
        PairType pair;
        std::optional<double> next;
    } cases[] = {
        {1234567, PairType::Short, 1234568},
        {2031613, PairType::Short, 2031614},
        {2031614, PairType::Short, std::nullopt},
        {2031615, PairType::Short, std::nullopt},
        {3000000000, PairType::Long, 3000000001},
        {4290999999, PairType::Long, 4291000000},
        {4291000000, PairType::Long, std::nullopt},
        {2031614, PairType::Long, std::nullopt},  // 2031615 is the gap
        {2101248, PairType::Long, 2101249},
        {1500000, PairType::Long, 1500001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextFirstCapcode(c.v, c.pair), c.next) << std::fixed << c.v;
    }
    // The warning names the upper limit of the pair type, 2031615 for Short and 4291000000 for
    // Long.
    EXPECT_EQ(increaseWarning(PairType::Short), "Capcode 1 > 2031615 so can not be increase!");
    EXPECT_EQ(increaseWarning(PairType::Long), "Capcode 1 > 4291000000 so can not be increase!");
}

TEST(CapcodeIncrease, IncreaseMovesTheFrameWhenTheCapcodeCrossesSixteen) {
    PagerTable t = factoryImage();
    CapcodeEntries e;
    const PairTypes pairs{};
    bool flag = false;
    encodeCapcode(t, 0, 1234575, PairType::Short, flag);
    decodeCapcodes(t, pairs, e);
    // nullopt means the increase went through; the entry then shows the new capcode.
    ASSERT_EQ(increaseCapcode(t, 0, pairs, e, flag), std::nullopt);
    EXPECT_EQ(e[0], "1234576");
    // 1234576 / 16 = 77161 and 77161 mod 16 = 9, so the frame moves from bit 8 to bit 9, which is
    // 0x0200, stored high byte first in bytes 174 and 175.
    EXPECT_EQ(frameText(t), "0200");
    EXPECT_EQ(t[175], 0x00);
    EXPECT_EQ(t[174], 0x02);

    encodeCapcode(t, 0, 2031614, PairType::Short, flag);
    decodeCapcodes(t, pairs, e);
    const PagerTable before = t;
    // At the short limit increaseCapcode returns the warning and changes neither the table nor the
    // entry.
    EXPECT_EQ(increaseCapcode(t, 0, pairs, e, flag), "Capcode 1 > 2031615 so can not be increase!");
    EXPECT_EQ(t, before);
    EXPECT_EQ(e[0], "2031614");
}

TEST(CapcodeIncrease, LongFirstCapcode) {
    PagerTable t = factoryImage();
    CapcodeEntries e;
    const PairTypes pairs = longPair(0);
    bool flag = false;
    encodeCapcode(t, 0, 3000000000, PairType::Long, flag);
    decodeCapcodes(t, pairs, e);
    // A long first capcode steps within range 3 and shows 10 digits.
    ASSERT_EQ(increaseCapcode(t, 0, pairs, e, flag), std::nullopt);
    EXPECT_EQ(e[0], "3000000001");
}

}  // namespace
}  // namespace tevra
