/*
 * Translates the "Alerts and Status" options that are not plain bit fields between table bytes and
 * what their controls show: each getter turns bytes into a list index, slider value or text, and
 * each setter turns one back into bytes. Personal alert maps indices through a code table, lockout
 * folds an on bit and a period into one index, contrast falls back to a default for bytes above
 * the slider's range, and the password is one byte per digit. The password check returns an
 * EntryOutcome for the window to act on.
 */
#include "settings/alerts.h"

#include "settings/entry_outcome.h"
#include "settings/frequency.h"
#include "table/table_map.h"
#include "table/text.h"

namespace tevra {

namespace {

// Byte 899 by list index.
constexpr std::array<std::uint8_t, 5> kPersonalAlertCodes = {0, 2, 8, 16, 32};
// Keeps codes and list items in step, so every valid list index has a code.
static_assert(kPersonalAlertCodes.size() == kPersonalAlertItems.size());
constexpr int kContrastDefault = 4;

// Every password refusal shows a warning, asks for a reload and keeps the focus, and stores
// nothing.
EntryOutcome passwordRefusal(std::string_view message) {
    EntryOutcome o;
    o.messages.emplace_back(message);
    o.warning = true;
    o.reload = true;
    o.refocus = true;
    return o;
}

}  // namespace

std::optional<int> personalAlertIndex(const PagerTable& t) {
    const std::uint8_t v = t[static_cast<std::size_t>(kPersonalAlertByte)];
    // A stored 8 gives index 2; a byte missing from the list, such as 4, gives nullopt.
    for (std::size_t i = 0; i < kPersonalAlertCodes.size(); ++i) {
        if (kPersonalAlertCodes[i] == v) return static_cast<int>(i);
    }
    return std::nullopt;
}

void setPersonalAlert(PagerTable& t, int index) {
    if (index < 0 || index >= static_cast<int>(kPersonalAlertCodes.size())) return;
    t[static_cast<std::size_t>(kPersonalAlertByte)] =
        kPersonalAlertCodes[static_cast<std::size_t>(index)];
}

int lockoutIndex(const PagerTable& t) {
    // On with period 2 gives index 3 ("120 seconds"); off gives 0 whatever the period holds.
    return kLockoutOn.get(t) != 0 ? kLockoutPeriod.get(t) + 1 : 0;
}

void setLockout(PagerTable& t, int index) {
    if (index < 0 || index >= static_cast<int>(kLockoutItems.size())) return;
    if (index == 0) {
        kLockoutOn.set(t, 0);
        return;
    }
    kLockoutOn.set(t, 1);
    kLockoutPeriod.set(t, static_cast<std::uint8_t>(index - 1));
}

int contrastToLoad(const PagerTable& t) {
    const int v = t[static_cast<std::size_t>(kContrastByte)];
    // Bytes 0..8 pass through, 0 included; 9..255 load as 4.
    return v > kContrastMax ? kContrastDefault : v;
}

void setContrast(PagerTable& t, int value) {
    t[static_cast<std::size_t>(kContrastByte)] = static_cast<std::uint8_t>(value);
}

int contrastGrey(int value) {
    // Slider 1 gives 70 and slider 8 gives 0.
    return 80 - 10 * value;
}

int loadedContrastGrey(int valueToLoad) {
    // A load uses its own scale: 4 gives 20.
    return 5 * valueToLoad;
}

bool directShowLampShown(int pagingDisplayIndex) {
    return pagingDisplayIndex != 0;
}

std::string passwordText(const PagerTable& t) {
    std::string s;
    for (int d = 0; d < kPasswordDigitCount; ++d) {
        // Bytes 0, 1, 2, 3 give "0123"; a byte above 9 adds more characters.
        s += std::to_string(t[static_cast<std::size_t>(passwordDigitByte(d))]);
    }
    return s;
}

EntryOutcome passwordKeyReleased(PagerTable& t, std::string_view text) {
    if (text.empty()) return {};
    const std::string_view u = trimmed(text, " ");
    const auto value = parseDecimal(u);
    if (!value) return passwordRefusal(kDecimalNumericMessage);
    // "9999" passes while "9999.5" counts as above.
    const bool above = value->whole > 9999 || (value->whole == 9999 && value->fraction);
    // The length test uses the untrimmed text, so blanks count towards the limit.
    if (value->negative || text.size() > kPasswordLimit || above) {
        return passwordRefusal(kPasswordRangeMessage);
    }
    // A sign, a point or an exponent has no digit bytes to go into.
    if (!allDigits(u)) {
        return passwordRefusal(kDecimalNumericMessage);
    }
    // With four digit bytes, "42" gives zeros = 2 and stores 0, 0, 4, 2.
    const std::size_t zeros = kPasswordDigitCount - u.size();
    for (int d = 0; d < kPasswordDigitCount; ++d) {
        const auto i = static_cast<std::size_t>(d);
        t[static_cast<std::size_t>(passwordDigitByte(d))] =
            i < zeros ? 0 : static_cast<std::uint8_t>(u[i - zeros] - '0');
    }
    return {};
}

}  // namespace tevra
