/*
 * Builds, once, the list of window controls bound to table bit fields, each with its control name,
 * caption or list items, field, tag and tool key. build adds the En, Pri and Type controls of each
 * of the 16 slots first, then the option boxes and lists, giving 48 + 20 = 68 entries in the order
 * the window's handlers walk. The kind string passed to each helper ("chk", "chkN", "cbo", "Lng")
 * only goes into the tag formatFieldTag makes; boundControls hands out the one shared list.
 */
#include "settings/bound_controls.h"

#include <cstdio>

#include "table/field_tag.h"

namespace tevra {

namespace {

// A check box carries a caption and no items; the kind is used only for the tag.
BoundControl check(int index, std::string caption, const BitField& field, const char* kind,
                   std::string key) {
    return BoundControl{"chkCtl", index, BoundKind::CheckBox,         std::move(caption),
                        {},       field, formatFieldTag(field, kind), std::move(key)};
}

// A combo box carries items and an empty caption; only the logo font list passes a kind other than
// "cbo".
BoundControl combo(std::string_view array, int index, std::vector<std::string_view> items,
                   const BitField& field, std::string key, const char* kind = "cbo") {
    return BoundControl{array,
                        index,
                        BoundKind::ComboBox,
                        {},
                        std::move(items),
                        field,
                        formatFieldTag(field, kind),
                        std::move(key)};
}

std::string slotKey(int slot, const char* what) {
    char key[32];
    // %02d pads the slot: slot 3 gives "slot.03.enabled"; the longest key, "slot.15.priority",
    // fits the buffer.
    std::snprintf(key, sizeof key, "slot.%02d.%s", slot, what);
    return key;
}

std::vector<BoundControl> build() {
    std::vector<BoundControl> v;
    // En takes chkCtl(10..25), Pri chkCtl(50..65) and Type cboCtl(7..22), clear of the option
    // indices 0..9, 26..28 and 0..6.
    for (int s = 0; s < 16; ++s) {
        v.push_back(check(10 + s, "En", slotEnableBit(s), "chk", slotKey(s, "enabled")));
        v.push_back(check(50 + s, "Pri", slotPriorityBit(s), "chkN", slotKey(s, "priority")));
        v.push_back(combo("cboCtl", 7 + s, {kTypePersonal, kTypeMailDrop}, slotTypeBit(s),
                          slotKey(s, "type")));
    }
    v.push_back(check(3, "Frequency Modification Enable", kFrequencyModificationOff, "chkN",
                      "frequency_modification"));
    v.push_back(check(28, "Password Required", kPasswordRequired, "chk", "password_required"));
    v.push_back(check(27, "Password Modification Enable ", kPasswordModification, "chk",
                      "password_modification"));
    v.push_back(check(4, "Alert and Vibrate", kAlertVibrateOff, "chkN", "alert_and_vibrate"));
    v.push_back(check(26, "Alert Cadence Enable", kAlertCadenceOff, "chkN", "alert_cadence"));
    v.push_back(check(8, "Direct Show Lamp On", kDirectShowLampOff, "chkN", "direct_show_lamp"));
    v.push_back(
        combo("cboCtl", 1, {"8 sec", "14 sec", "20 sec", "30 sec"}, kReadTimeOut, "read_time_out"));
    v.push_back(check(2, "Counter Out Enable", kCounterOutOff, "chkN", "counter_out"));
    v.push_back(check(6, "Lowcell Alert Control", kLowBatteryAlert, "chk", "lowcell_alert"));
    v.push_back(check(0, "Display Source Enable", kDisplaySource, "chk", "display_source"));
    v.push_back(combo("cboCtl", 6, {"dd-mm-yy", "mm-dd-yy"}, kDateDisplay, "date_display"));
    v.push_back(combo("cboCtl", 0, {"Page Count", "Direct"}, kPagingDisplay, "paging_display"));
    v.push_back(combo("cboCtl", 4, {"Disable", "2 minutes", "10 minutes", "60 minutes"},
                      kReminderDuration, "reminder_duration"));
    v.push_back(
        check(1, "Discard Error Message", kDiscardErrorMessage, "chk", "discard_error_message"));
    v.push_back(combo("cboCtl", 5, {"Standard", "OEC(china)"}, kNumericDisplay, "numeric_display"));
    v.push_back(check(7, "Out-of Service Control", kOutOfService, "chk", "out_of_service"));
    v.push_back(check(9, "Manual Write Enable", kManualWriteOff, "chkN", "manual_write"));
    v.push_back(
        combo("cboCtl", 3, {"Taiwan Music", "World Wild Music "}, kMusicType, "music_type"));
    v.push_back(check(5, "Air Program Enable", kAirProgram, "chk", "air_program"));
    // Index -1 makes name() give the bare "cbologo".
    v.push_back(
        combo("cbologo", -1, {kLogoFontLarge, kLogoFontSmall}, kLogoFont, "logo_font", "Lng"));
    return v;
}

}  // namespace

std::string BoundControl::name() const {
    std::string n(array);
    if (index >= 0) n += "(" + std::to_string(index) + ")";
    return n;
}

const std::vector<BoundControl>& boundControls() {
    // Built on the first call only (the static is initialised once) and kept for the whole run;
    // the items are views of literals and constants that last as long.
    static const std::vector<BoundControl> v = build();
    return v;
}

}  // namespace tevra
