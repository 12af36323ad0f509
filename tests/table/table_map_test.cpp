#include <gtest/gtest.h>

#include "table/table_map.h"

namespace tevra {
namespace {

TEST(TableMap, PerSlotBitsByHalf) {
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
            want[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(1u << c.bit);
            EXPECT_EQ(t, want) << "byte " << byte;
            EXPECT_EQ(field.get(t), 1);
        }
    }
}

TEST(TableMap, FrameMaskIsWrittenWithItsSevenCopies) {
    PagerTable t;
    t.bytes().fill(0xEE);
    setFrameMask(t, 0x0102);
    EXPECT_EQ(frameMask(t), 0x0102);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool inMask = i >= 146 && i < 176 && (i - 146) % 4 < 2;
        const std::uint8_t want = !inMask ? 0xEE : (i - 146) % 4 == 0 ? 0x01 : 0x02;
        EXPECT_EQ(t[i], want) << "byte " << i;
    }
}

TEST(TableMap, SlotRecordKeepsItsHeaderAndClearsTheSpareBits) {
    PagerTable t;
    t.bytes().fill(0xFF);
    setSlotWord(t, 15, 0x12345, false);
    EXPECT_EQ(t[236], 0xFF) << "header";
    EXPECT_EQ(t[237], 0x01);
    EXPECT_EQ(t[238], 0x23);
    EXPECT_EQ(t[239], 0x45);
    EXPECT_EQ(t[240], 0xFF) << "the frequency record follows";
    EXPECT_FALSE(slotLongFlag(t, 15));

    setSlotWord(t, 0, 0x1FFFFE, true);
    EXPECT_EQ(t[177], 0x5F);
    EXPECT_TRUE(slotLongFlag(t, 0));
    EXPECT_EQ(slotWord(t, 0), 0x1FFFFEu) << "the flag is no part of the word";
    t[177] = 0xFF;  // junk in bits 5 and 7
    EXPECT_EQ(slotWord(t, 0), 0x1FFFFEu);
}

TEST(TableMap, BigEndianNumbers) {
    PagerTable t;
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
    EXPECT_EQ(readBigEndian(t, kBaseFreq + 1, 3), 0xFFFFFEu);
}

}  // namespace
}  // namespace tevra
