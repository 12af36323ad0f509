/*
 * Checks the list of bound controls, where each entry names a window control, its key and a tag
 * that parses as a field of the pager table. The first test checks the whole list at once: its
 * size, that every tag parses, that keys are unique and contain no blank, '=' or ':', and exactly
 * which indexes each control array covers. The second looks up named controls and compares their
 * tags with the expected text.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/bound_controls.h"
#include "table/field_tag.h"

namespace tevra {
namespace {

TEST(BoundControls, SixtyEightControlsWithTheRightIndexes) {
    const auto& all = boundControls();
    // 68 in all: 45 in chkCtl (0–28 and 50–65), 22 in cboCtl (0, 1 and 3–22) and one cbologo.
    // These match the expected sets below, so no other array can appear.
    ASSERT_EQ(all.size(), 68u);
    std::set<int> chk, cbo;
    std::set<std::string> keys;
    int logo = 0;
    for (const auto& c : all) {
        ASSERT_TRUE(parseFieldTag(c.tag)) << c.name();
        EXPECT_TRUE(keys.insert(c.key).second) << c.key;
        EXPECT_EQ(c.key.find_first_of(" =:"), std::string::npos) << c.key;
        if (c.array == "chkCtl") {
            // insert returns false in .second for an index already seen, so a repeated index fails
            // here.
            EXPECT_TRUE(chk.insert(c.index).second) << c.name();
        }
        if (c.array == "cboCtl") {
            EXPECT_TRUE(cbo.insert(c.index).second) << c.name();
        }
        if (c.array == "cbologo") ++logo;
    }
    // cboCtl index 2 is absent on purpose. The set comparison fails on any index missing or extra.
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
    // Slots 10 to 17 and 18 to 25 step the second tag field from 0 to 7, at &H73 and &H72
    // respectively.
    const Case cases[] = {
        {"chkCtl(10)", "&H73,0,1,chk"},
        {"chkCtl(17)", "&H73,7,1,chk"},
        {"chkCtl(18)", "&H72,0,1,chk"},
        {"chkCtl(25)", "&H72,7,1,chk"},
        {"chkCtl(53)", "&H34,3,1,chkN"},
        {"chkCtl(65)", "&H35,7,1,chkN"},
        {"cboCtl(7)", "&H38,0,1,cbo"},
        {"cboCtl(22)", "&H37,7,1,cbo"},
        {"chkCtl(9)", "&H3D,4,1,chkN"},
        {"cboCtl(4)", "&H3C,6,2,cbo"},
        {"cbologo", "&H3F,0,4,Lng"},
        {"chkCtl(27)", "&H36,2,1,chk"},
        // Every option control: each names its own field of the table map.
        {"chkCtl(3)", "&H36,0,1,chkN"},
        {"chkCtl(28)", "&H36,1,1,chk"},
        {"chkCtl(4)", "&H36,3,1,chkN"},
        {"chkCtl(26)", "&H36,4,1,chkN"},
        {"chkCtl(8)", "&H36,6,1,chkN"},
        {"cboCtl(1)", "&H39,0,2,cbo"},
        {"chkCtl(2)", "&H39,4,1,chkN"},
        {"chkCtl(6)", "&H39,6,1,chk"},
        {"chkCtl(0)", "&H39,7,1,chk"},
        {"cboCtl(6)", "&H3B,3,1,cbo"},
        {"cboCtl(0)", "&H3B,4,1,cbo"},
        {"chkCtl(1)", "&H3D,0,1,chk"},
        {"cboCtl(5)", "&H3D,2,1,cbo"},
        {"chkCtl(7)", "&H3D,3,1,chk"},
        {"cboCtl(3)", "&H3D,5,1,cbo"},
        {"chkCtl(5)", "&H3D,6,1,chk"},
    };
    for (const auto& c : cases) {
        bool found = false;
        // The scan does not stop at the first match, so every control with that name must carry
        // the tag.
        for (const auto& b : boundControls()) {
            if (b.name() == c.name) {
                EXPECT_EQ(b.tag, c.tag) << c.name;
                found = true;
            }
        }
        // found stays false when no control has the name, and then the case fails.
        EXPECT_TRUE(found) << c.name;
    }
}

}  // namespace
}  // namespace tevra
