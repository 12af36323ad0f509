/*
 * Checks how the PB progress bar draws and what it starts with. Each drawing test sizes a bar to
 * the transfer window's 272 x 21 pixels, sets a maximum, a position and a fill colour, then grabs
 * the widget as an image. It samples pixels along the middle row to tell filled from unfilled. The
 * cases cover positions below, at and past the maximum, and zero and negative maxima. Later
 * settings must repaint at once, with no new bar.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "transfer/progress_bar.h"

namespace tevra {
namespace {

// The bar's size in the transfer window (4080 x 312 twips).
constexpr int kWidth = 272;
// Matches the 4080 x 312 twips size at 15 twips per pixel.
constexpr int kHeight = 21;

const QColor kPurple(128, 0, 128);

// Maps the fraction onto 0..width-1 and clamps x to 1..width-2, so the border columns are never
// sampled. At width 272, fraction 1.0 gives 271, clamped to 270, and 0.4 gives 108.
QColor pixelAt(PB& bar, double fraction) {
    const QImage img = bar.grab().toImage();
    const int x = std::clamp(static_cast<int>(fraction * (img.width() - 1)), 1, img.width() - 2);
    return img.pixelColor(x, img.height() / 2);
}

// The fill follows position over maximum and is full at or past the maximum. For example, 55 of
// 100 covers the 40 % point but not the right end. With a zero or negative maximum, any positive
// position fills the bar.
TEST(ProgressBar, FilledPartFollowsPositionOverMaximum) {
    const struct {
        const char* name;
        double max;
        double position;
        bool startFilled;  // just inside the left border
        bool halfFilled;   // at 40 % of the width
        bool endFilled;    // just inside the right border
    } cases[] = {
        {"design state", 76, 0, false, false, false},
        {"write: last block", 895, 896, true, true, true},
        {"write: past the end", 895, 912, true, true, true},
        {"read: position 1024 of 879", 879, 1024, true, true, true},
        {"exactly at the maximum", 895, 895, true, true, true},
        {"a third", 900, 300, true, false, false},
        {"just over half", 100, 55, true, true, false},
        {"batch mode reset", 895, 0, false, false, false},
        {"negative position", 100, -5, false, false, false},
        {"maximum 0, nothing done", 0, 0, false, false, false},
        {"maximum 0, something done", 0, 16, true, true, true},
        {"negative maximum", -16, 16, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PB bar;
        bar.resize(kWidth, kHeight);
        bar.setMax(c.max);
        bar.setPosition(c.position);
        bar.setProgressColor(kPurple);
        EXPECT_EQ(pixelAt(bar, 0.0) == kPurple, c.startFilled);
        EXPECT_EQ(pixelAt(bar, 0.4) == kPurple, c.halfFilled);
        EXPECT_EQ(pixelAt(bar, 1.0) == kPurple, c.endFilled);
    }
}

TEST(ProgressBar, DesignValues) {
    PB bar;
    EXPECT_EQ(bar.max(), 76);
    EXPECT_EQ(bar.position(), 0);
    // 8388736 as the window stores it: red 128, green 0, blue 128.
    EXPECT_EQ(bar.progressColor(), kPurple);
}

TEST(ProgressBar, NextOperationsSettingsTakeEffectAtOnce) {
    PB bar;
    bar.resize(kWidth, kHeight);
    bar.setMax(879);
    bar.setPosition(1024);
    bar.setProgressColor(kPurple);
    // 1024 is past 879, so the bar is full.
    ASSERT_EQ(pixelAt(bar, 0.9), kPurple);

    // A write follows: new maximum, position, colour.
    const QColor highlight(0, 120, 215);
    bar.setMax(895);
    bar.setPosition(0);
    bar.setProgressColor(highlight);
    // At position 0 the left sample shows neither colour: nothing is filled.
    EXPECT_NE(pixelAt(bar, 0.0), highlight);
    EXPECT_NE(pixelAt(bar, 0.0), kPurple);
    bar.setPosition(448);
    // 448 of 895 is about half, so 30 % is filled and 70 % is not.
    EXPECT_EQ(pixelAt(bar, 0.3), highlight);
    EXPECT_NE(pixelAt(bar, 0.7), highlight);
}

}  // namespace
}  // namespace tevra
