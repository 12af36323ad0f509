#pragma once

#include <cstdint>

namespace tevra {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kPurple{128, 0, 128};

// The bar colour of a transfer: the system highlight colour is only known to the window,
// so it travels as a marker rather than as a value.
struct BarColour {
    bool systemHighlight = false;
    Rgb rgb;

    static constexpr BarColour highlight() { return {true, {}}; }
    static constexpr BarColour fixed(Rgb c) { return {false, c}; }
    bool operator==(const BarColour&) const = default;
};

}  // namespace tevra
