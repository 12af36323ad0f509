/*
 * Texts the transfer window shows: its caption, the first-capcode prefix and the Modify Mode write
 * refusal.
 */
#pragma once

#include <string_view>

namespace tevra {

inline constexpr std::string_view kTransferCaption = "Pager Program";
inline constexpr std::string_view kAutoCapcodePrefix = " 1st capcode : ";
inline constexpr std::string_view kMsgModifyModeCannotWrite =
    "Modify Mode can not write! Please check!";

}  // namespace tevra
