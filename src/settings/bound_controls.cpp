#include "settings/bound_controls.h"

#include "table/field_tag.h"

namespace tevra {

namespace {

BoundControl check(int index, std::string caption, const BitField& field, const char* kind) {
    return BoundControl{"chkCtl", index, BoundKind::CheckBox,        std::move(caption),
                        {},       field, formatFieldTag(field, kind)};
}

BoundControl combo(std::string_view array, int index, std::vector<std::string_view> items,
                   const BitField& field, const char* kind = "cbo") {
    return BoundControl{array,
                        index,
                        BoundKind::ComboBox,
                        {},
                        std::move(items),
                        field,
                        formatFieldTag(field, kind)};
}

std::vector<BoundControl> build() {
    std::vector<BoundControl> v;
    for (int s = 0; s < 16; ++s) {
        v.push_back(check(10 + s, "En", slotEnableBit(s), "chk"));
        v.push_back(check(50 + s, "Pri", slotPriorityBit(s), "chkN"));
        v.push_back(combo("cboCtl", 7 + s, {kTypePersonal, kTypeMailDrop}, slotTypeBit(s)));
    }
    v.push_back(check(3, "Frequency Modification Enable", kFrequencyModificationOff, "chkN"));
    v.push_back(check(28, "Password Required", kPasswordRequired, "chk"));
    v.push_back(check(27, "Password Modification Enable ", kPasswordModification, "chk"));
    v.push_back(check(4, "Alert and Vibrate", kAlertVibrateOff, "chkN"));
    v.push_back(check(26, "Alert Cadence Enable", kAlertCadenceOff, "chkN"));
    v.push_back(check(8, "Direct Show Lamp On", kDirectShowLampOff, "chkN"));
    v.push_back(combo("cboCtl", 1, {"8 sec", "14 sec", "20 sec", "30 sec"}, kReadTimeOut));
    v.push_back(check(2, "Counter Out Enable", kCounterOutOff, "chkN"));
    v.push_back(check(6, "Lowcell Alert Control", kLowBatteryAlert, "chk"));
    v.push_back(check(0, "Display Source Enable", kDisplaySource, "chk"));
    v.push_back(combo("cboCtl", 6, {"dd-mm-yy", "mm-dd-yy"}, kDateDisplay));
    v.push_back(combo("cboCtl", 0, {"Page Count", "Direct"}, kPagingDisplay));
    v.push_back(combo("cboCtl", 4, {"Disable", "2 minutes", "10 minutes", "60 minutes"},
                      kReminderDuration));
    v.push_back(check(1, "Discard Error Message", kDiscardErrorMessage, "chk"));
    v.push_back(combo("cboCtl", 5, {"Standard", "OEC(china)"}, kNumericDisplay));
    v.push_back(check(7, "Out-of Service Control", kOutOfService, "chk"));
    v.push_back(check(9, "Manual Write Enable", kManualWriteOff, "chkN"));
    v.push_back(combo("cboCtl", 3, {"Taiwan Music", "World Wild Music "}, kMusicType));
    v.push_back(check(5, "Air Program Enable", kAirProgram, "chk"));
    v.push_back(combo("cbologo", -1, {kLogoFontLarge, kLogoFontSmall}, kLogoFont, "Lng"));
    return v;
}

}  // namespace

std::string BoundControl::name() const {
    std::string n(array);
    if (index >= 0) n += "(" + std::to_string(index) + ")";
    return n;
}

const std::vector<BoundControl>& boundControls() {
    static const std::vector<BoundControl> v = build();
    return v;
}

}  // namespace tevra
