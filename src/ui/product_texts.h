#pragma once

#include <string_view>

namespace tevra {

// The product's name, shown in the main window's caption and the About box.
inline constexpr std::string_view kProductName = "Tevra V1.00";

// The main window's caption: one of these, then the product name.
inline constexpr std::string_view kCaptionUsbPrefix = "Kestrelvox USB ";
inline constexpr std::string_view kCaptionLptPrefix = "Kestrelvox ";

}  // namespace tevra
