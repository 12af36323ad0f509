// Keys of the options of the "Alerts and Status" panel with rules of their own: personal
// alert length, sequential lockout, screen contrast and the pager password.
#include <algorithm>

#include "keys/setting_keys.h"
#include "settings/alerts.h"
#include "settings/entry_outcome.h"
#include "table/table_map.h"

namespace tevra::keys {

namespace {

// The item lists are copied into vectors because the list helpers (listKeyHelp, parseListItem,
// notAnItemMessage) take them in that form; an item's position in the vector is the index the
// table functions read and write.
const std::vector<std::string_view> kPersonalAlerts(kPersonalAlertItems.begin(),
                                                    kPersonalAlertItems.end());
const std::vector<std::string_view> kLockouts(kLockoutItems.begin(), kLockoutItems.end());
// The periods: the lockout items after "disable".
const std::vector<std::string_view> kPeriods(kLockoutItems.begin() + 1, kLockoutItems.end());

// Turns an optional list index into the item's text, or kHidden when there is no index. A present
// index is used unchecked, so it must lie inside `items`.
std::string itemOrHidden(const std::vector<std::string_view>& items, std::optional<int> index) {
    return index ? std::string(items[static_cast<std::size_t>(*index)]) : std::string(kHidden);
}

}  // namespace

void addStatusKeys(SettingKeys& keys) {
    SettingKey alert;
    alert.name = "personal_alert";
    alert.help = listKeyHelp("personal_alert", kPersonalAlerts) + "\n    \"Personal Alert Length\"";
    // `needs` is the table length the key reads: one past its highest byte. A byte at address 40
    // needs 41 valid bytes, and dumpTable leaves the key out of a shorter file.
    alert.needs = static_cast<std::size_t>(kPersonalAlertByte) + 1;
    alert.show = [](const EditSession& s) {
        return itemOrHidden(kPersonalAlerts, personalAlertIndex(s.table));
    };
    alert.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        // parseListItem gives the item's position in the list, or nothing. An unknown value
        // returns one message naming the key and its items, and the table is left untouched.
        const auto index = parseListItem(value, kPersonalAlerts);
        if (!index) return {notAnItemMessage(value, "personal_alert", kPersonalAlerts)};
        // A list runs its change handler only when its selection changes.
        if (personalAlertIndex(s.table) != index) setPersonalAlert(s.table, *index);
        // An empty message list means the value was taken.
        return {};
    };
    keys.add(std::move(alert));

    SettingKey lockout;
    lockout.name = "lockout";
    lockout.help = listKeyHelp("lockout", kLockouts) +
                   "\n    \"Sequential Lockout\"; disable keeps the period";
    lockout.needs = static_cast<std::size_t>(kLockoutOn.address) + 1;
    lockout.show = [](const EditSession& s) {
        // lockoutIndex always yields an index: 0 is disable, and 1 upward are the periods in
        // kLockoutItems order.
        return std::string(kLockouts[static_cast<std::size_t>(lockoutIndex(s.table))]);
    };
    lockout.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        const auto index = parseListItem(value, kLockouts);
        if (!index) return {notAnItemMessage(value, "lockout", kLockouts)};
        // Compares against the current index so that picking the item already selected runs no
        // handler, as in the window.
        if (lockoutIndex(s.table) != *index) setLockout(s.table, *index);
        return {};
    };
    keys.add(std::move(lockout));

    SettingKey period;
    period.name = "lockout_period";
    period.help = listKeyHelp("lockout_period", kPeriods) +
                  "\n"
                  "    the period the lockout list keeps while it shows disable: picked in the\n"
                  "    list and, with the lockout off, disable picked again";
    period.needs = static_cast<std::size_t>(kLockoutPeriod.address) + 1;
    period.show = [](const EditSession& s) {
        // The stored period is an index into kPeriods, so stored 0 is kLockoutItems[1], the first
        // item after disable.
        return std::string(kPeriods[kLockoutPeriod.get(s.table)]);
    };
    period.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        const auto index = parseListItem(value, kPeriods);
        if (!index) return {notAnItemMessage(value, "lockout_period", kPeriods)};
        // The period can only be set by picking it in the lockout list; period i is lockout item i
        // + 1. If the lockout was off, disable is then picked again, which keeps that period. For
        // example, with lockout off and the second period given, setLockout(2) stores the period
        // and setLockout(0) turns the lockout back off.
        const bool off = lockoutIndex(s.table) == 0;
        setLockout(s.table, *index + 1);
        if (off) setLockout(s.table, 0);
        return {};
    };
    keys.add(std::move(period));

    SettingKey contrast;
    contrast.name = "contrast";
    contrast.help =
        "contrast=1..8\n"
        "    \"Screen Contrast\", the slider";
    contrast.needs = static_cast<std::size_t>(kContrastByte) + 1;
    // What the slider shows once the window has loaded the table.
    auto slider = [](const PagerTable& t) { return std::max(contrastToLoad(t), kContrastMin); };
    // Shows the clamped slider value, so a stored contrast below kContrastMin shows as
    // kContrastMin.
    contrast.show = [slider](const EditSession& s) { return std::to_string(slider(s.table)); };
    contrast.apply = [slider](EditSession& s, std::string_view value) -> KeyMessages {
        std::string_view v = value;
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        // After blanks at either end are trimmed, only a single digit from kContrastMin to
        // kContrastMax is accepted, so " 5 " passes and "05" or "5.0" do not.
        if (v.size() != 1 || v[0] < '0' + kContrastMin || v[0] > '0' + kContrastMax) {
            // The error quotes the raw value through shownInput, so control bytes in it reach the
            // terminal escaped.
            return {"'" + shownInput(value) + "' is no contrast: the slider runs from " +
                    std::to_string(kContrastMin) + " to " + std::to_string(kContrastMax)};
        }
        // The slider standing there already is no move.
        if (v[0] - '0' != slider(s.table)) setContrast(s.table, v[0] - '0');
        return {};
    };
    keys.add(std::move(contrast));

    SettingKey password;
    password.name = "password";
    password.help =
        "password=NNNN\n"
        "    \"Password(4 Dec)\": up to four decimal digits, stored right-aligned";
    // The password key needs the table to reach the byte that holds digit 0.
    password.needs = static_cast<std::size_t>(passwordDigitByte(0)) + 1;
    password.show = [](const EditSession& s) { return passwordText(s.table); };
    password.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        // The window leaves an emptied box as it was; here that would be a silent no-op.
        if (value.empty()) return {"password needs a value: up to four decimal digits"};
        // Checking and storing the digits is left to passwordKeyReleased, the routine the window
        // runs when the box is left; its messages are returned as the key's own.
        return passwordKeyReleased(s.table, value).messages;
    };
    keys.add(std::move(password));
}

}  // namespace tevra::keys
