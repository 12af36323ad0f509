#pragma once

// Alerts, status and the pager password: the options of the "Alerts and Status" panel that
// follow rules of their own (the others are plain tagged fields, see bound_controls).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

struct EntryOutcome;  // settings/entry_outcome.h

// Personal alert length: items of cboPersonAlert; the stored codes are 0, 2, 8, 16 and 32.
inline constexpr std::array<std::string_view, 5> kPersonalAlertItems = {
    "continuous", "2 second", "8 second", "16 second", "32 second"};
// nullopt for a stored code that selects no item.
std::optional<int> personalAlertIndex(const PagerTable& t);
// An index that is no item stores nothing.
void setPersonalAlert(PagerTable& t, int index);

// Sequential lockout: items of cboSLC. Index 0 switches the lockout off and keeps the period;
// index k = 1..4 switches it on with period k - 1.
inline constexpr std::array<std::string_view, 5> kLockoutItems = {
    "disable", "30 seconds", "60 seconds", "120 seconds", "175 seconds"};
int lockoutIndex(const PagerTable& t);
void setLockout(PagerTable& t, int index);

// Screen contrast, kContrastMin..kContrastMax on the slider.
inline constexpr int kContrastMin = 1;
inline constexpr int kContrastMax = 8;
// The value a load puts on the slider: the stored byte,
// 4 for anything above 8 (the slider clamps the rest into its range).
int contrastToLoad(const PagerTable& t);
void setContrast(PagerTable& t, int value);
// Grey level of the sample text: when the slider moves, and when a load sets it.
int contrastGrey(int value);
int loadedContrastGrey(int valueToLoad);

// "Direct Show Lamp On" is offered only with the paging display mode "Direct" (index 1).
bool directShowLampShown(int pagingDisplayIndex);

// read_pass: the four digit bytes in decimal, first digit first, each without leading zeros.
std::string passwordText(const PagerTable& t);

// The pager password: txtPass takes kPasswordLimit characters.
inline constexpr int kPasswordLimit = 4;
inline constexpr std::string_view kPasswordRangeMessage =
    "Please insert a number between 0000 to 9999";
// The check of txtPass after every key: an empty box does nothing; digits (blanks around them
// allowed) are stored at once, right-aligned, zero digits in front; a text that reads as no
// number, or as a number that is not plain digits ("1.5", "+3"), is refused with the decimal
// numeric message; a negative number, a text longer than 4 characters or a number above 9999
// with kPasswordRangeMessage. A refusal stores nothing and asks for read_pass (reload) with
// the focus kept in the box.
EntryOutcome passwordKeyReleased(PagerTable& t, std::string_view text);

}  // namespace tevra
