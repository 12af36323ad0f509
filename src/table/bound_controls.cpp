/*
 * Builds the fixed list of window controls bound to table bit fields, each with a tag string in
 * the form parseFieldTag reads. build() makes 48 capcode-slot controls in a loop and then 20
 * option controls, 68 in all. boundControls() keeps that list in a function-local static, so every
 * caller shares one copy.
 */
#include "table/bound_controls.h"

#include <cstdio>

namespace tevra {

namespace {

// Slots 0..7 take byteLow and slots 8..15 take byteHigh, at bit s % 8 with length 1; e.g. byteLow
// 0x73, byteHigh 0x72, s 10 and kind "chk" give "&H72,2,1,chk".
std::string slotTag(int byteLow, int byteHigh, int s, const char* kind) {
    char buf[32];
    const int byte = s < 8 ? byteLow : byteHigh;
    std::snprintf(buf, sizeof buf, "&H%X,%d,1,%s", byte, s % 8, kind);
    return buf;
}

// Every check box goes into the chkCtl array at `index` and has no list items.
BoundControl check(int index, std::string caption, std::string tag) {
    return BoundControl{"chkCtl",           index, BoundKind::CheckBox,
                        std::move(caption), {},    std::move(tag)};
}

// Combo boxes carry their items in list order and no caption.
BoundControl combo(std::string_view array, int index, std::vector<std::string_view> items,
                   std::string tag) {
    return BoundControl{array, index, BoundKind::ComboBox, {}, std::move(items), std::move(tag)};
}

std::vector<BoundControl> build() {
    std::vector<BoundControl> v;
    // Each of the 16 slots adds three controls in turn (En, Pri, Type), so slot s sits at
    // positions 3s..3s+2 of the list. Their indexes run 10..25, 50..65 and 7..22.
    for (int s = 0; s < 16; ++s) {
        v.push_back(check(10 + s, "En", slotTag(0x73, 0x72, s, "chk")));
        v.push_back(check(50 + s, "Pri", slotTag(0x34, 0x35, s, "chkN")));
        v.push_back(
            combo("cboCtl", 7 + s, {kTypePersonal, kTypeMailDrop}, slotTag(0x38, 0x37, s, "cbo")));
    }
    // The option controls follow with fixed tags. In each cbo tag the field length fits the item
    // count: length 2 for four items, length 1 for two.
    v.push_back(check(3, "Frequency Modification Enable", "&H36,0,1,chkN"));
    v.push_back(check(28, "Password Required", "&H36,1,1,chk"));
    v.push_back(check(27, "Password Modification Enable ", "&H36,2,1,chk"));
    v.push_back(check(4, "Alert and Vibrate", "&H36,3,1,chkN"));
    v.push_back(check(26, "Alert Cadence Enable", "&H36,4,1,chkN"));
    v.push_back(check(8, "Direct Show Lamp On", "&H36,6,1,chkN"));
    v.push_back(combo("cboCtl", 1, {"8 sec", "14 sec", "20 sec", "30 sec"}, "&H39,0,2,cbo"));
    v.push_back(check(2, "Counter Out Enable", "&H39,4,1,chkN"));
    v.push_back(check(6, "Lowcell Alert Control", "&H39,6,1,chk"));
    v.push_back(check(0, "Display Source Enable", "&H39,7,1,chk"));
    v.push_back(combo("cboCtl", 6, {"dd-mm-yy", "mm-dd-yy"}, "&H3B,3,1,cbo"));
    v.push_back(combo("cboCtl", 0, {"Page Count", "Direct"}, "&H3B,4,1,cbo"));
    v.push_back(
        combo("cboCtl", 4, {"Disable", "2 minutes", "10 minutes", "60 minutes"}, "&H3C,6,2,cbo"));
    v.push_back(check(1, "Discard Error Message", "&H3D,0,1,chk"));
    v.push_back(combo("cboCtl", 5, {"Standard", "OEC(china)"}, "&H3D,2,1,cbo"));
    v.push_back(check(7, "Out-of Service Control", "&H3D,3,1,chk"));
    v.push_back(check(9, "Manual Write Enable", "&H3D,4,1,chkN"));
    v.push_back(combo("cboCtl", 3, {"Taiwan Music", "World Wild Music "}, "&H3D,5,1,cbo"));
    v.push_back(check(5, "Air Program Enable", "&H3D,6,1,chk"));
    // Index -1 gives this control no array index, so its name is the bare array name. Its tag is
    // of kind Lng and spans four bits.
    v.push_back(combo("cbologo", -1, {"Large Font", "Small Font"}, "&H3F,0,4,Lng"));
    return v;
}

}  // namespace

// Array members get "(index)" appended, e.g. "cboCtl" with index 7 gives "cboCtl(7)". A negative
// index leaves the bare name.
std::string BoundControl::name() const {
    std::string n(array);
    if (index >= 0) n += "(" + std::to_string(index) + ")";
    return n;
}

// Built on the first call. Later calls return the same vector, so references into it stay valid.
const std::vector<BoundControl>& boundControls() {
    static const std::vector<BoundControl> v = build();
    return v;
}

}  // namespace tevra
