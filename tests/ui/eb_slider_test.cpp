/*
 * Checks ctlEBSlider, a horizontal slider whose Min, Max and Value clamp one another and whose
 * thumb width comes in twips. The tests check the defaults and named properties, how assignments
 * and range changes clamp and raise Changed, where a value puts the thumb, and what value a press
 * or left-button drag gives. They also cover resizing and painting. Each table entry is worked in
 * pixels from the widget's width, so every expected number can be traced by hand.
 */
#include "ui/eb_slider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace tevra {
namespace {

// The tables below are in pixels at the design resolution of 15 twips a pixel.
class EbSliderTest : public ::testing::Test {
  protected:
    // Fifteen twips a pixel is 1440 twips an inch over 96 dpi; at any other resolution the
    // twips-to-pixel conversions behind every table would differ.
    void SetUp() override { ASSERT_EQ(slider.logicalDpiX(), 96) << "pixel tables assume 96 dpi"; }

    // The contrast slider as the main window builds it: 1155 x 135 twips, thumb 150 twips.
    void makeContrastSlider() {
        // 1155 and 135 twips at 15 a pixel give 77 by 9 pixels; the 150-twip thumb is 10 pixels,
        // leaving 67 pixels of travel.
        slider.resize(77, 9);
        // The thumb width is set before the range, so the value set last places the thumb on the
        // final travel.
        ASSERT_TRUE(slider.setSliderWidth(150));
        ASSERT_TRUE(slider.setMin(1));
        ASSERT_TRUE(slider.setMax(8));
        slider.setValue(4);
    }

    ctlEBSlider slider;
};

// Test fixtures that skip makeContrastSlider rely on these values: range 0 to 100, value 50 and a
// 21-pixel thumb.
TEST_F(EbSliderTest, StartsWithTheDocumentedDefaults) {
    EXPECT_EQ(slider.min(), 0);
    EXPECT_EQ(slider.max(), 100);
    EXPECT_EQ(slider.value(), 50);
    EXPECT_EQ(slider.sliderWidth(), 315);
    EXPECT_EQ(slider.sliderColor(), slider.palette().color(QPalette::Button));
    EXPECT_EQ(slider.borderStyle(), 0);
    EXPECT_EQ(slider.orientation(), 0);
    // The layout addresses the properties by these names.
    EXPECT_EQ(slider.property("Min").toInt(), 0);
    EXPECT_EQ(slider.property("Max").toInt(), 100);
    EXPECT_EQ(slider.property("Value").toInt(), 50);
    EXPECT_EQ(slider.property("SliderWidth").toInt(), 315);
    // setProperty returns true only when a declared property of that name exists, so this also
    // proves "Value" is a real property and not a dynamic one.
    EXPECT_TRUE(slider.setProperty("Value", 7));
    EXPECT_EQ(slider.value(), 7);
}

TEST_F(EbSliderTest, EveryAssignmentClampsAndRaisesChanged) {
    makeContrastSlider();
    QSignalSpy changed(&slider, &ctlEBSlider::Changed);
    struct Case {
        int assigned;
        int expected;
    };
    // Same value twice, and values that clamp onto the value already shown, still raise it.
    const std::vector<Case> cases = {{4, 4}, {4, 4},   {0, 1},    {1, 1},
                                     {9, 8}, {255, 8}, {-100, 1}, {6, 6}};
    // Changed is expected once per assignment, so the count grows by exactly one each turn of the
    // loop.
    int raised = 0;
    for (const Case& c : cases) {
        slider.setValue(c.assigned);
        ++raised;
        EXPECT_EQ(slider.value(), c.expected) << "assigned " << c.assigned;
        EXPECT_EQ(changed.count(), raised) << "assigned " << c.assigned;
    }
}

TEST_F(EbSliderTest, ChangedHandlerSeesTheClampedValue) {
    makeContrastSlider();
    std::vector<int> seen;
    // The handler reads value() inside the signal, so it proves the clamp is applied before
    // Changed is emitted: 9 is seen as 8 and 0 as 1.
    QObject::connect(&slider, &ctlEBSlider::Changed, [&] { seen.push_back(slider.value()); });
    slider.setValue(9);
    slider.setValue(0);
    EXPECT_EQ(seen, (std::vector<int>{8, 1}));
}

// Setting Min may equal Max, but setting Max may not equal Min. A refused call leaves all three
// values alone. Changed is raised only when Value is pulled in, as in Min 60 lifting Value 50 to
// 60.
TEST_F(EbSliderTest, MinAndMaxRefuseAnEmptyRangeAndPullValueIn) {
    struct Case {
        const char* what;
        bool setMin;  // else setMax
        int argument;
        bool accepted;
        int min, max, value;
        int changedCount;
    };
    // Start: Min 0, Max 100, Value 50.
    const std::vector<Case> cases = {
        {"Min above Max", true, 101, false, 0, 100, 50, 0},
        {"Min below Value", true, 10, true, 10, 100, 50, 0},
        {"Min above Value pulls it up", true, 60, true, 60, 100, 60, 1},
        {"Min equal to Max", true, 100, true, 100, 100, 100, 1},
        {"Max equal to Min", false, 0, false, 0, 100, 50, 0},
        {"Max below Min", false, -5, false, 0, 100, 50, 0},
        {"Max above Value", false, 80, true, 0, 80, 50, 0},
        {"Max below Value pulls it down", false, 40, true, 0, 40, 40, 1},
        {"Max just above Min", false, 1, true, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // A fresh slider for each case, so every case starts from Min 0, Max 100, Value 50 rather
        // than from the previous case's result.
        ctlEBSlider s;
        s.resize(200, 20);
        QSignalSpy changed(&s, &ctlEBSlider::Changed);
        const bool accepted = c.setMin ? s.setMin(c.argument) : s.setMax(c.argument);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        EXPECT_EQ(s.min(), c.min) << c.what;
        EXPECT_EQ(s.max(), c.max) << c.what;
        EXPECT_EQ(s.value(), c.value) << c.what;
        EXPECT_EQ(changed.count(), c.changedCount) << c.what;
    }
}

// With Min and Max both 100 there is no step to divide the travel by. The thumb stays at 0 and
// neither an assignment nor a click moves Value off 100.
TEST_F(EbSliderTest, OneValueRangeKeepsTheThumbLeftAndTheValueFixed) {
    slider.resize(200, 20);
    ASSERT_TRUE(slider.setMin(100));
    EXPECT_EQ(slider.thumbLeft(), 0);
    slider.setValue(3);
    EXPECT_EQ(slider.value(), 100);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    EXPECT_EQ(slider.value(), 100);
}

// The thumb's left edge is (value - Min) * travel / (Max - Min), rounded. For value 4 on the
// contrast slider, 3 * 67 / 7 = 28.71 gives 29. On a 5-pixel track the 10-pixel thumb has no
// travel, so it sits at 0 for any value.
TEST_F(EbSliderTest, AssignedValuePlacesTheThumbProportionally) {
    struct Case {
        int width, thumbTwips, min, max, value;
        int thumbLeft;
    };
    const std::vector<Case> cases = {
        // Contrast slider: 67 pixels of travel over 7 steps.
        {77, 150, 1, 8, 1, 0},
        {77, 150, 1, 8, 4, 29},  // 28.71
        {77, 150, 1, 8, 5, 38},  // 38.29
        {77, 150, 1, 8, 8, 67},
        // Defaults: 315 twips is 21 pixels.
        {221, 315, 0, 100, 50, 100},
        {221, 315, 0, 100, 0, 0},
        {221, 315, 0, 100, 100, 200},
        // Negative range.
        {110, 150, -10, 10, -5, 25},
        // Thumb wider than the track: nowhere to go.
        {5, 150, 1, 8, 8, 0},
    };
    for (const Case& c : cases) {
        ctlEBSlider s;
        s.resize(c.width, 9);
        ASSERT_TRUE(s.setSliderWidth(c.thumbTwips));
        ASSERT_TRUE(s.setMin(c.min));
        ASSERT_TRUE(s.setMax(c.max));
        s.setValue(c.value);
        EXPECT_EQ(s.thumbLeft(), c.thumbLeft)
            << "width " << c.width << " range " << c.min << ".." << c.max << " value " << c.value;
    }
}

// Changing the range alone repositions the thumb, although no value is assigned and Value 4 still
// lies inside 1..15.
TEST_F(EbSliderTest, NewRangeMovesTheThumbEvenWhenValueStays) {
    makeContrastSlider();
    ASSERT_EQ(slider.thumbLeft(), 29);
    ASSERT_TRUE(slider.setMax(15));  // value 4 of 1..15: 3 * 67 / 14
    EXPECT_EQ(slider.value(), 4);
    EXPECT_EQ(slider.thumbLeft(), 14);
}

// A press puts the thumb's centre under the pointer, clamped to the travel. The value is thumb
// left over pixels per step, plus Min, then rounded half to even. The "after adding Min" and
// negative cases show that the rounding comes after Min is added: 0.5 + 1 = 1.5 gives 2.
TEST_F(EbSliderTest, PressCentresTheThumbAndRoundsTheValueHalfToEven) {
    struct Case {
        const char* what;
        int width, thumbTwips, min, max;
        int pressX;
        int thumbLeft, value;
    };
    const std::vector<Case> cases = {
        // Contrast slider, thumb 10 pixels, 67 of travel.
        {"middle", 77, 150, 1, 8, 40, 35, 5},  // 35 / 9.571 + 1 = 4.66; thumb stays at 35
        {"left end", 77, 150, 1, 8, 0, 0, 1},
        {"right end", 77, 150, 1, 8, 76, 67, 8},
        {"just past the left", 77, 150, 1, 8, 9, 4, 1},  // 1.42
        // Odd thumb of 9 pixels: centring gives x - 4.5, rounded down.
        {"odd thumb", 49, 135, 0, 40, 20, 15, 15},
        // 40 pixels of travel, 20 per step: thumb left 10 and 30 sit on halves.
        {"0.5 to 0", 50, 150, 0, 2, 15, 10, 0},
        {"1.5 to 2", 50, 150, 0, 2, 35, 30, 2},
        {"1.5 to 2 after adding Min", 50, 150, 1, 3, 15, 10, 2},
        {"2.5 to 2 after adding Min", 50, 150, 1, 3, 35, 30, 2},
        {"-0.5 to 0", 50, 150, -1, 1, 15, 10, 0},
        {"0.5 to 0 from below", 50, 150, -1, 1, 35, 30, 0},
        {"-1.5 to -2", 50, 150, -2, 0, 15, 10, -2},
    };
    for (const Case& c : cases) {
        ctlEBSlider s;
        s.resize(c.width, 9);
        ASSERT_TRUE(s.setSliderWidth(c.thumbTwips));
        ASSERT_TRUE(s.setMin(c.min));
        ASSERT_TRUE(s.setMax(c.max));
        QSignalSpy changed(&s, &ctlEBSlider::Changed);
        // Press and release are sent apart so the count of one Changed per case comes from the
        // press alone.
        QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(c.pressX, 4));
        QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(c.pressX, 4));
        EXPECT_EQ(s.thumbLeft(), c.thumbLeft) << c.what;
        EXPECT_EQ(s.value(), c.value) << c.what;
        EXPECT_EQ(changed.count(), 1) << c.what;
    }
}

// A press that lands on the value already shown still raises Changed, as an assignment does.
TEST_F(EbSliderTest, PressOnTheSameSpotRaisesChangedAgain) {
    makeContrastSlider();
    QSignalSpy changed(&slider, &ctlEBSlider::Changed);
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 4));
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 4));
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(EbSliderTest, DragWithTheLeftButtonFollowsThePointer) {
    makeContrastSlider();
    QSignalSpy changed(&slider, &ctlEBSlider::Changed);
    // A press at x 34 puts the thumb's left edge at 34 - 5 = 29; 29 / 9.571 + 1 = 4.03 rounds to
    // 4.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(34, 4));
    ASSERT_EQ(slider.thumbLeft(), 29);
    ASSERT_EQ(slider.value(), 4);
    ASSERT_EQ(changed.count(), 1);

    struct Step {
        int x;
        int thumbLeft, value;
    };
    // One pixel that keeps the value still raises Changed; beyond the ends the thumb stops.
    const std::vector<Step> steps = {
        {35, 30, 4}, {60, 55, 7}, {200, 67, 8}, {-30, 0, 1}, {20, 15, 3}};
    // Starts at one for the Changed the press raised; each move adds one, even the single-pixel
    // move that keeps the value at 4.
    int raised = 1;
    for (const Step& step : steps) {
        QTest::mouseMove(&slider, QPoint(step.x, 4));
        ++raised;
        EXPECT_EQ(slider.thumbLeft(), step.thumbLeft) << "x " << step.x;
        EXPECT_EQ(slider.value(), step.value) << "x " << step.x;
        EXPECT_EQ(changed.count(), raised) << "x " << step.x;
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
}

TEST_F(EbSliderTest, MovesWithoutTheLeftButtonDoNotDrag) {
    makeContrastSlider();
    // Any button press places the thumb; only the left button drags it afterwards.
    QTest::mousePress(&slider, Qt::RightButton, Qt::NoModifier, QPoint(60, 4));
    EXPECT_EQ(slider.value(), 7);
    QSignalSpy changed(&slider, &ctlEBSlider::Changed);
    QTest::mouseMove(&slider, QPoint(10, 4));
    QTest::mouseRelease(&slider, Qt::RightButton, Qt::NoModifier, QPoint(10, 4));
    // This move comes after the release, and neither move before it was made with the left button
    // down, so the thumb stays where the right-button press put it.
    QTest::mouseMove(&slider, QPoint(20, 4));
    EXPECT_EQ(slider.thumbLeft(), 55);
    EXPECT_EQ(slider.value(), 7);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(EbSliderTest, ResizeReplacesTheThumbForTheSameValue) {
    makeContrastSlider();
    ASSERT_EQ(slider.thumbLeft(), 29);
    QSignalSpy changed(&slider, &ctlEBSlider::Changed);

    // The thumb stays 10 pixels wide when the height grows, so the travel is 154 - 10 = 144. Only
    // the thumb moves, and Value stays 4.
    slider.resize(154, 18);  // travel 144: 3 * 144 / 7 = 61.71
    EXPECT_EQ(slider.thumbLeft(), 62);
    EXPECT_EQ(slider.value(), 4);
    EXPECT_EQ(changed.count(), 0);  // nothing was assigned

    // The press reads the new travel: 100 / (144 / 7) + 1 = 5.86.
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(105, 9));
    EXPECT_EQ(slider.thumbLeft(), 100);
    EXPECT_EQ(slider.value(), 6);

    // The thumb is placed from the value, 6, not scaled from its old pixel position of 100.
    slider.resize(77, 9);  // back to the design size: the thumb sits where the value puts it
    EXPECT_EQ(slider.thumbLeft(), 48);  // 5 * 67 / 7 = 47.86
}

// Twips are divided by 15 to give pixels: 315 gives 21 and 150 gives 10. A zero or negative width
// is refused and the last accepted width stays.
TEST_F(EbSliderTest, ThumbWidthComesInTwips) {
    EXPECT_EQ(slider.thumbWidthPixels(), 21);
    EXPECT_TRUE(slider.setSliderWidth(150));
    EXPECT_EQ(slider.thumbWidthPixels(), 10);
    EXPECT_FALSE(slider.setSliderWidth(0));
    EXPECT_FALSE(slider.setSliderWidth(-15));
    EXPECT_EQ(slider.sliderWidth(), 150);
    // Only orientation 0 is accepted; 1 is refused.
    EXPECT_FALSE(slider.setOrientation(1));
    EXPECT_TRUE(slider.setOrientation(0));
    EXPECT_EQ(slider.orientation(), 0);
}

// Value 1 puts the thumb at the left edge, so the pixels at and past its right side show the
// groove.
TEST_F(EbSliderTest, PaintsGrooveAndRaisedThumb) {
    makeContrastSlider();
    slider.setValue(1);
    slider.setSliderColor(QColor(200, 0, 0));
    const QPalette pal = slider.palette();
    const QImage image = slider.grab().toImage();
    ASSERT_EQ(image.size(), QSize(77, 9));
    // The groove runs along the middle row: (9 - 1) / 2 is row 4, with its light edge on row 5.
    const int grooveY = (9 - 1) / 2;
    // Groove from one pixel in to one pixel before W = width - 1, past the thumb.
    const QRgb dark = pal.color(QPalette::Dark).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    EXPECT_EQ(image.pixel(11, grooveY), dark);
    EXPECT_EQ(image.pixel(75, grooveY), dark);
    EXPECT_EQ(image.pixel(75, grooveY + 1), light);
    EXPECT_NE(image.pixel(76, grooveY), dark);
    // Thumb at the left, 10 wide and H = 8 high, face in the slider colour, lit top-left.
    EXPECT_EQ(image.pixel(5, 4), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), light);
    EXPECT_EQ(image.pixel(9, 7), dark);
    EXPECT_NE(image.pixel(5, 8), qRgb(200, 0, 0));
}

}  // namespace
}  // namespace tevra
