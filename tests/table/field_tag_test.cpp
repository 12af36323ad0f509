/*
 * Checks parseFieldTag, which reads a tag "&H<hex address>,<bit>,<length>,<kind>" into a binding
 * of a bit field in the table, or into nothing when the tag cannot bind. Items after the fourth
 * are ignored, and the kind is matched exactly, with any unknown kind still binding as
 * TagKind::Other. formatFieldTag writes the same form, and tags it writes parse back to the field
 * they came from.
 */
#include <gtest/gtest.h>

#include "table/field_tag.h"

namespace tevra {
namespace {

TEST(FieldTag, ReadsTheFourItems) {
    // The address is hexadecimal after "&H": 0x3D is 3 * 16 + 13 = 61.
    const auto t = parseFieldTag("&H3D,4,1,chkN");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->address, 61);
    EXPECT_EQ(t->bit, 4);
    EXPECT_EQ(t->length, 1);
    EXPECT_EQ(t->kind, "chkN");
    EXPECT_EQ(t->kindValue(), TagKind::ChkN);
}

TEST(FieldTag, AppendedGeometryDoesNotDisturbTheBinding) {
    const auto t = parseFieldTag("&H73,0,1,chk,#1440#2280#495#255#9#");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->address, 115);
    EXPECT_EQ(t->bit, 0);
    EXPECT_EQ(t->length, 1);
    EXPECT_EQ(t->kindValue(), TagKind::Chk);

    // More items after the geometry are ignored as well.
    EXPECT_TRUE(parseFieldTag("&H3F,0,4,Lng,#1,#2,x"));
}

// A field must fit in one byte (bit 6 with length 4 would reach bit 9) and in the table: 0x390 is
// 912, one past the last byte.
TEST(FieldTag, TagsThatBindNothing) {
    const char* unbound[] = {
        "",                        // no tag at design time
        ",#1440#2280#495#255#9#",  // nothing but the appended geometry
        "&H73,0,1",                // three items
        "&H73",                    //
        "&HZZ,0,1,chk",            // address does not read
        "115,0,1,chk",             // address without the &H prefix
        "&H73,x,1,chk",            // bit does not read
        "&H73,0,,chk",             // empty length
        "&H73,6,4,chk",            // field crosses the byte
        "&H73,0,0,chk",            // zero length
        "&H390,0,1,chk",           // beyond the table
    };
    for (const char* tag : unbound) EXPECT_FALSE(parseFieldTag(tag)) << '"' << tag << '"';
}

// An unknown or miscased kind still parses as a binding; only kindValue() falls back to Other.
TEST(FieldTag, KindIsCaseSensitive) {
    struct Case {
        const char* tag;
        TagKind kind;
    };
    const Case cases[] = {
        {"&H36,0,1,chk", TagKind::Chk},   {"&H36,0,1,chkN", TagKind::ChkN},
        {"&H36,0,1,cbo", TagKind::Cbo},   {"&H3F,0,4,Lng", TagKind::Lng},
        {"&H36,0,1,CHK", TagKind::Other}, {"&H36,0,1,chkn", TagKind::Other},
        {"&H3F,0,4,lng", TagKind::Other}, {"&H36,0,1, chk", TagKind::Other},
        {"&H36,0,1,", TagKind::Other},
    };
    for (const auto& c : cases) {
        const auto t = parseFieldTag(c.tag);
        ASSERT_TRUE(t) << c.tag;
        EXPECT_EQ(t->kindValue(), c.kind) << c.tag;
    }
}

// Byte 899 formats as "&H383", since 0x383 is 3 * 256 + 8 * 16 + 3.
TEST(FieldTag, FormattedTagsReadBack) {
    const struct {
        BitField field;
        const char* kind;
        const char* tag;
    } cases[] = {
        {{61, 4, 1}, "chkN", "&H3D,4,1,chkN"},
        {{63, 0, 4}, "Lng", "&H3F,0,4,Lng"},
        {{114, 7, 1}, "chk", "&H72,7,1,chk"},
        {{899, 6, 2}, "cbo", "&H383,6,2,cbo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFieldTag(c.field, c.kind), c.tag);
        const auto t = parseFieldTag(c.tag);
        ASSERT_TRUE(t) << c.tag;
        EXPECT_EQ((BitField{t->address, t->bit, t->length}), c.field) << c.tag;
    }
}

}  // namespace
}  // namespace tevra
