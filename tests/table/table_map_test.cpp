/*
 * Checks the pager table's layout helpers: per-slot bit fields, the frame mask and its copies,
 * four-byte slot records, big-endian numbers and the names that reports give each byte. Each test
 * builds a PagerTable, writes through one helper and compares raw bytes with the expected layout,
 * so a moved offset or bit shows up as a byte mismatch.
 */
#include <gtest/gtest.h>

#include "table/table_map.h"

namespace tevra {
namespace {

TEST(TableMap, PerSlotBitsByHalf) {
    // In these cases slots 0-7 share one byte and slots 8-15 its neighbour, with bit = slot mod 8;
    // the enable and type bytes step down for the upper half (115 to 114, 56 to 55) while the
    // priority byte steps up (52 to 53).
    struct Case {
        int slot;
        int enableByte, priorityByte, typeByte, bit;
    } cases[] = {
        {0, 115, 52, 56, 0},
        {7, 115, 52, 56, 7},
        {8, 114, 53, 55, 0},
        {15, 114, 53, 55, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        for (const auto& [field, byte] : {std::pair{slotEnableBit(c.slot), c.enableByte},
                                          std::pair{slotPriorityBit(c.slot), c.priorityByte},
                                          std::pair{slotTypeBit(c.slot), c.typeByte}}) {
            PagerTable t;
            field.set(t, 1);
            PagerTable want;
            // Both tables start default-built, so comparing them whole catches a setter that also
            // touches any byte other than the one expected.
            want[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(1u << c.bit);
            EXPECT_EQ(t, want) << "byte " << byte;
            EXPECT_EQ(field.get(t), 1);
        }
    }
}

TEST(TableMap, FrameMaskIsWrittenWithItsSevenCopies) {
    PagerTable t;
    // The 0xEE fill shows that every byte outside the mask positions, including the two spare
    // bytes of each four-byte group, is left as it was.
    t.bytes().fill(0xEE);
    setFrameMask(t, 0x0102);
    EXPECT_EQ(frameMask(t), 0x0102);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The mask sits in 146..175 as eight four-byte groups, each holding the value big-endian
        // in its first two bytes: 0x0102 gives 01 02 at 146, 150, ... 174, while 148-149, 152-153
        // and so on stay 0xEE.
        const bool inMask = i >= 146 && i < 176 && (i - 146) % 4 < 2;
        const std::uint8_t want = !inMask ? 0xEE : (i - 146) % 4 == 0 ? 0x01 : 0x02;
        EXPECT_EQ(t[i], want) << "byte " << i;
    }
}

TEST(TableMap, SlotRecordKeepsItsHeaderAndClearsTheSpareBits) {
    PagerTable t;
    t.bytes().fill(0xFF);
    // Slot 15's record is bytes 236-239: the header at 236 is kept, the word follows big-endian in
    // three bytes, and with the flag false the bits above the word in 237 end at zero despite the
    // 0xFF fill.
    setSlotWord(t, 15, 0x12345, false);
    EXPECT_EQ(t[236], 0xFF) << "header";
    EXPECT_EQ(t[237], 0x01);
    EXPECT_EQ(t[238], 0x23);
    EXPECT_EQ(t[239], 0x45);
    EXPECT_EQ(t[240], 0xFF) << "the frequency record follows";
    EXPECT_FALSE(slotLongFlag(t, 15));

    setSlotWord(t, 0, 0x1FFFFE, true);
    // 0x5F is the word's top bits 0x1F plus 0x40 for the long flag, so the flag is bit 6 of the
    // record's second byte and slotWord reads only the low five bits of that byte.
    EXPECT_EQ(t[177], 0x5F);
    EXPECT_TRUE(slotLongFlag(t, 0));
    EXPECT_EQ(slotWord(t, 0), 0x1FFFFEu) << "the flag is no part of the word";
    t[177] = 0xFF;  // junk in bits 5 and 7
    EXPECT_EQ(slotWord(t, 0), 0x1FFFFEu);
}

TEST(TableMap, BigEndianNumbers) {
    PagerTable t;
    // 9310125 is 0x008E0FAD, so the four bytes from 244 read 00 8E 0F AD.
    writeBigEndian(t, kPagerFreq, kFreqWidth, 9310125);
    EXPECT_EQ(t[244], 0x00);
    EXPECT_EQ(t[245], 0x8E);
    EXPECT_EQ(t[246], 0x0F);
    EXPECT_EQ(t[247], 0xAD);
    EXPECT_EQ(readBigEndian(t, kPagerFreq, kFreqWidth), 9310125u);
    t[240] = 0xFF;
    t[241] = 0xFF;
    t[242] = 0xFF;
    t[243] = 0xFE;
    EXPECT_EQ(readBigEndian(t, kBaseFreq, kFreqWidth), 0xFFFFFFFEu) << "unsigned, all 32 bits";
    // A three-byte read from 241 takes only FF FF FE, so the width alone decides how many bytes
    // form the value.
    EXPECT_EQ(readBigEndian(t, kBaseFreq + 1, 3), 0xFFFFFEu);
}

// Reports name the field a byte belongs to; a shared byte by the bits that differ.
TEST(TableMap, FieldNameOfEveryKindOfByte) {
    const struct {
        int address;
        std::uint8_t bits;
        const char* name;
    } cases[] = {
        {0, 0xFF, "synthesizer record"},
        {15, 0xFF, "synthesizer record"},
        {16, 0xFF, "unnamed byte"},
        {52, 0x09, "priority alert of slots 0, 3"},
        {114, 0x01, "slot enable of slot 8"},
        {55, 0x80, "slot type of slot 15"},
        {54, 0x02, "password required"},
        {54, 0x06, "password required, password modification"},
        {57, 0x30, "counter out off"},
        {57, 0x03, "read time out"},
        {58, 0xF0, "unnamed bits of option byte 58"},
        {62, 0xFF, "language code, last usable slot"},
        {146, 0xFF, "frame mask"},
        {151, 0xFF, "frame mask, copy 1"},
        {148, 0xFF, "unnamed byte"},
        {176, 0xFF, "slot 0 record header"},
        {181, 0xFF, "slot 1 capcode (long flag, address bits 16-20)"},
        {239, 0xFF, "slot 15 capcode"},
        {240, 0xFF, "base frequency"},
        {247, 0xFF, "pager frequency"},
        {248, 0xFF, "unnamed byte"},
        {256, 0xFF, "logo row, start column and attribute"},
        {277, 0xFF, "prompt row 1, text length"},
        {300, 0xFF, "prompt row 2, character 3"},
        {835, 0xFF, "prompt row 28, character 18"},
        {873, 0xFF, "contrast"},
        {876, 0xFF, "password, digit 4"},
        {879, 0xFF, "password, digit 1"},
        {883, 0xFF, "mail-drop alert of slot 0"},
        {898, 0xFF, "mail-drop alert of slot 15"},
        {899, 0xFF, "personal alert"},
        {911, 0xFF, "unnamed byte"},
        {912, 0xFF, "no table byte"},
        {-1, 0xFF, "no table byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableFieldName(c.address, c.bits), c.name) << c.address;
    }
    // Every address from 0 through TableBound must get some name, and exactly 876-879 count as
    // password bytes, with digit 4 at 876 down to digit 1 at 879.
    for (int a = 0; a <= TableBound; ++a) {
        EXPECT_NE(tableFieldName(a), "no table byte") << a;
        EXPECT_EQ(isPasswordByte(a), a >= 876 && a <= 879) << a;
    }
}

}  // namespace
}  // namespace tevra
