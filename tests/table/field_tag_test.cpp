#include <gtest/gtest.h>

#include <set>

#include "table/bound_controls.h"
#include "table/field_tag.h"

namespace tevra {
namespace {

TEST(FieldTag, ReadsTheFourItems) {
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

TEST(BoundControls, SixtyEightControlsWithTheRightIndexes) {
    const auto& all = boundControls();
    ASSERT_EQ(all.size(), 68u);
    std::set<int> chk, cbo;
    int logo = 0;
    for (const auto& c : all) {
        ASSERT_TRUE(parseFieldTag(c.tag)) << c.name();
        if (c.array == "chkCtl") {
            EXPECT_TRUE(chk.insert(c.index).second) << c.name();
        }
        if (c.array == "cboCtl") {
            EXPECT_TRUE(cbo.insert(c.index).second) << c.name();
        }
        if (c.array == "cbologo") ++logo;
    }
    std::set<int> wantChk, wantCbo = {0, 1};
    for (int i = 0; i <= 28; ++i) wantChk.insert(i);
    for (int i = 50; i <= 65; ++i) wantChk.insert(i);
    for (int i = 3; i <= 22; ++i) wantCbo.insert(i);
    EXPECT_EQ(chk, wantChk);
    EXPECT_EQ(cbo, wantCbo);
    EXPECT_EQ(logo, 1);
}

TEST(BoundControls, SlotTagsFollowTheSlotNumber) {
    struct Case {
        const char* name;
        const char* tag;
    };
    const Case cases[] = {
        {"chkCtl(10)", "&H73,0,1,chk"},  {"chkCtl(17)", "&H73,7,1,chk"},
        {"chkCtl(18)", "&H72,0,1,chk"},  {"chkCtl(25)", "&H72,7,1,chk"},
        {"chkCtl(53)", "&H34,3,1,chkN"}, {"chkCtl(65)", "&H35,7,1,chkN"},
        {"cboCtl(7)", "&H38,0,1,cbo"},   {"cboCtl(22)", "&H37,7,1,cbo"},
        {"chkCtl(9)", "&H3D,4,1,chkN"},  {"cboCtl(4)", "&H3C,6,2,cbo"},
        {"cbologo", "&H3F,0,4,Lng"},     {"chkCtl(27)", "&H36,2,1,chk"},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const auto& b : boundControls()) {
            if (b.name() == c.name) {
                EXPECT_EQ(b.tag, c.tag) << c.name;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.name;
    }
}

}  // namespace
}  // namespace tevra
