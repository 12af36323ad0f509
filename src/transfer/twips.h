#pragma once

#include <QPaintDevice>
#include <QRect>

#include <cmath>

namespace tevra {

// Layouts are designed in twips: 1440 to the inch, so 15 to a pixel at 96 dpi.
inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kDesignDpi = 96.0;
inline constexpr int kTwipsPerPixelAtDesignDpi = 15;

// Exact conversion; callers that position widgets use the rounded forms below.
constexpr double twipsToPixelsF(double twips, double dpi) {
    return twips * dpi / kTwipsPerInch;
}
constexpr double pixelsToTwipsF(double pixels, double dpi) {
    return pixels * kTwipsPerInch / dpi;
}

inline int twipsToPixels(double twips, double dpi) {
    return static_cast<int>(std::lround(twipsToPixelsF(twips, dpi)));
}

// The logical dpi follows the screen's text scaling, so twip layouts grow with it.
inline int twipsToPixelsX(double twips, const QPaintDevice& device) {
    return twipsToPixels(twips, device.logicalDpiX());
}
inline int twipsToPixelsY(double twips, const QPaintDevice& device) {
    return twipsToPixels(twips, device.logicalDpiY());
}

// Each of the four numbers is rounded on its own, so a size never depends on its position.
inline QRect twipsToPixelRect(double left, double top, double width, double height,
                              const QPaintDevice& device) {
    return {twipsToPixelsX(left, device), twipsToPixelsY(top, device),
            twipsToPixelsX(width, device), twipsToPixelsY(height, device)};
}

}  // namespace tevra
