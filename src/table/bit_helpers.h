#pragma once

#include <cstdint>

// Shifts as multiplication or truncating division by 2^n. The values passed in are
// non-negative, so division equals a logical right shift.
namespace tevra {

inline void ShiftLeftLong(std::int32_t& value, int n) {
    value = static_cast<std::int32_t>(static_cast<std::int64_t>(value) * (std::int64_t{1} << n));
}
inline void ShiftRightLong(std::int32_t& value, int n) {
    value = static_cast<std::int32_t>(value / (std::int64_t{1} << n));
}
inline std::int32_t ShiftedRight(std::int32_t value, int n) {
    return static_cast<std::int32_t>(value / (std::int64_t{1} << n));
}
inline void ShiftRightInt(std::int16_t& value, int n) {
    value = static_cast<std::int16_t>(value / (1 << n));
}
inline void ShiftLeftByte(std::uint8_t& value, int n) {
    value = static_cast<std::uint8_t>(value * (1u << n));
}
inline void ShiftRightByte(std::uint8_t& value, int n) {
    value = static_cast<std::uint8_t>(value / (1u << n));
}
inline void ShiftLeftNumber(double& value, int n) {
    value = value * static_cast<double>(std::int64_t{1} << n);
}

}  // namespace tevra
