#pragma once

// The shapes of the capcode list, apart from its rules (capcode.h): what a window that shows
// the list needs to declare its members.

#include <array>
#include <string>

namespace tevra {

inline constexpr int kSlotCount = 16;
inline constexpr int kPairCount = 8;

enum class PairType { Short = 0, Long = 1 };  // list index of cboCapLen(k)
using PairTypes = std::array<PairType, kPairCount>;
using CapcodeEntries = std::array<std::string, kSlotCount>;  // texts of txtAddr(0..15)

}  // namespace tevra
