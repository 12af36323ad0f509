/*
 * Checks PagerTable, a fixed table of 912 bytes whose last index is TableBound, and its bit-field
 * access. GetField reads length bits from a byte starting at bit, SetField writes them, and
 * neither touches other bits or bytes. Also checks the bit helpers, whose shifts the results show
 * as multiplying or dividing by powers of two.
 */
#include <gtest/gtest.h>

#include "table/bit_helpers.h"
#include "table/pager_table.h"

namespace tevra {
namespace {

TEST(PagerTable, BoundComesFromTheBlockSizes) {
    EXPECT_EQ(TableBound, 911);
    EXPECT_EQ(PagerTable::size(), 912u);
}

struct GetCase {
    std::uint8_t byte;
    std::uint8_t bit, length;
    std::uint8_t expected;
};

// The field is the length bits from bit upward: 0xF2 is 1111 0010, so bit 4 with length 4 gives 15
// and bit 0 with length 4 gives 2.
TEST(PagerTable, GetFieldReadsOnlyTheField) {
    const GetCase cases[] = {
        {0x40, 6, 2, 1},     // reminder "2 minutes"
        {0xC0, 6, 2, 3},     //
        {0x2A, 4, 1, 0},     // manual write bit clear
        {0x3A, 4, 1, 1},     //
        {0xF2, 4, 4, 15},    // last usable slot
        {0xF2, 0, 4, 2},     // language code
        {0xFF, 0, 8, 0xFF},  // whole byte
        {0x80, 7, 1, 1},
    };
    for (const auto& c : cases) {
        PagerTable t;
        t[60] = c.byte;
        EXPECT_EQ(t.GetField(60, c.bit, c.length), c.expected)
            << "byte " << int(c.byte) << " bit " << int(c.bit) << " len " << int(c.length);
        EXPECT_EQ(t[60], c.byte) << "GetField must not change the table";
    }
}

struct SetCase {
    std::uint8_t before;
    std::uint8_t bit, value, length;
    std::uint8_t after;
};

// Bytes 60 and 62 hold fixed values to show that the write stays in byte 61: 0xF2 with 5 at bit 0,
// length 4, keeps the upper nibble and gives 0xF5.
TEST(PagerTable, SetFieldReplacesOnlyTheField) {
    const SetCase cases[] = {
        {0x40, 6, 3, 2, 0xC0},    {0x2A, 4, 1, 1, 0x3A},
        {0x3A, 4, 0, 1, 0x2A},    {0xFF, 3, 0, 1, 0xF7},  // checking "Pri" of slot 3
        {0xF2, 0, 5, 4, 0xF5},                            // language code keeps the upper nibble
        {0xF2, 4, 7, 4, 0x72},                            // last usable slot keeps the lower nibble
        {0x00, 0, 0xAB, 8, 0xAB}, {0xAB, 0, 0x00, 8, 0x00},
    };
    for (const auto& c : cases) {
        PagerTable t;
        t[61] = c.before;
        t[60] = 0x5A;
        t[62] = 0xA5;
        t.SetField(61, c.bit, c.value, c.length);
        EXPECT_EQ(t[61], c.after) << "before " << int(c.before) << " bit " << int(c.bit);
        EXPECT_EQ(t[60], 0x5A);
        EXPECT_EQ(t[62], 0xA5);
    }
}

// Bit 7 of byte 0 and the low nibble of byte 911 show that both ends of the table can be written.
TEST(PagerTable, FieldsAtBothEndsOfTheTable) {
    PagerTable t;
    t.SetField(0, 7, 1, 1);
    t.SetField(TableBound, 0, 9, 4);
    EXPECT_EQ(t[0], 0x80);
    EXPECT_EQ(t[911], 0x09);
    EXPECT_EQ(t.GetField(TableBound, 0, 4), 9);
}

// ShiftedRight(-7, 1) gives -3, as division by 2 does, where an arithmetic shift would give -4.
// 0x15 shifted left by 3 is 0xA8, which still fits in a byte, and ShiftLeftNumber on a double
// multiplies by 2 to the 32nd.
TEST(BitHelpers, ShiftsMultiplyAndTruncate) {
    std::int32_t l = 3;
    ShiftLeftLong(l, 4);
    EXPECT_EQ(l, 48);
    ShiftRightLong(l, 3);
    EXPECT_EQ(l, 6);
    EXPECT_EQ(ShiftedRight(0x1FFFFF, 16), 0x1F);
    EXPECT_EQ(ShiftedRight(-7, 1), -3);  // toward zero, not floor
    std::int16_t i = 0x7FFF;
    ShiftRightInt(i, 8);
    EXPECT_EQ(i, 0x7F);
    std::uint8_t b = 0x15;
    ShiftLeftByte(b, 3);
    EXPECT_EQ(b, 0xA8);
    ShiftRightByte(b, 5);
    EXPECT_EQ(b, 0x05);
    double d = 1.5;
    ShiftLeftNumber(d, 32);
    EXPECT_DOUBLE_EQ(d, 1.5 * 4294967296.0);
}

}  // namespace
}  // namespace tevra
