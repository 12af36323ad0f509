/*
 * Checks how Form1 rescales its controls when its client area is resized. Each test takes
 * snapshots of every control spec's geometry, point size and hidden flag, resizes the window, and
 * compares the snapshots. resizeClient sets the size of the central widget rather than the whole
 * window, so the menu's height is added back. The tests cover the designed geometry, a double-size
 * round trip, font scaling by the smaller ratio, row pitch, and minimize and restore.
 */
#include <QComboBox>
#include <QWindow>

#include <map>

#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

// The state of one control compared across resizes; the size is read with pointSizeF so fractional
// sizes such as 8.25 compare exactly.
struct Snapshot {
    QRect geometry;
    double fontSize;
    bool hidden;
};

// Keyed by spec name, and it needs control(name) to be non-null for every spec; a missing widget
// would be dereferenced.
std::map<QString, Snapshot> snapshot(const Form1& form) {
    std::map<QString, Snapshot> m;
    for (const auto& s : form.controlSpecs()) {
        const QWidget* w = form.control(s.name());
        m[s.name()] = {w->geometry(), w->font().pointSizeF(), w->isHidden()};
    }
    return m;
}

class Form1Layout : public Form1Fixture {
  protected:
    void resizeClient(int w, int h) {
        // The window height minus the central widget height is the height the menu bar takes, so a
        // window of h + menu leaves exactly h for the client area.
        const int menu = form->height() - form->centralWidget()->height();
        form->resize(w, h + menu);
        // Delivers the resize so the form's layout runs before any control is read; the assertion
        // then fails the test if the window could not reach the requested client size.
        QApplication::processEvents();
        ASSERT_EQ(form->centralWidget()->size(), QSize(w, h));
    }
};

TEST_F(Form1Layout, StartsAtTheDesignedGeometry) {
    const QRect r = form->control("picSet")->geometry();
    EXPECT_EQ(r, QRect(18, 30, 596, 386));  // (276, 456) 8940 x 5796 twips at 96 dpi
    EXPECT_EQ(form->control("Slider1")->geometry(), QRect(412, 46, 77, 9));
}

TEST_F(Form1Layout, DoubleSizeAndBackRestoresEveryControl) {
    const auto before = snapshot(*form);
    const int w = form->DesignWidth;
    const int h = form->DesignHeight;

    resizeClient(2 * w, 2 * h);
    const auto big = snapshot(*form);
    // At double size the 9-point address font becomes 18.
    EXPECT_DOUBLE_EQ(big.at("txtAddr(0)").fontSize, 18.0);
    // Two pixels of slack absorb rounding when positions are scaled.
    EXPECT_NEAR(big.at("picSet").geometry.width(), 2 * before.at("picSet").geometry.width(), 2);
    EXPECT_NEAR(big.at("lblMsg").geometry.top(), 2 * before.at("lblMsg").geometry.top(), 2);
    for (const auto& s : form->controlSpecs()) {
        if (s.kind != ControlKind::ComboBox) continue;
        // Combo boxes keep their own height: the one their font gives, never scaled.
        const QWidget* c = form->control(s.name());
        EXPECT_EQ(c->height(), c->sizeHint().height()) << s.name().toStdString();
        EXPECT_LT(c->height(), 2 * before.at(s.name()).geometry.height());
    }

    resizeClient(w, h);
    const auto after = snapshot(*form);
    for (const auto& [name, b] : before) {
        const Snapshot& a = after.at(name);
        EXPECT_EQ(a.geometry, b.geometry) << name.toStdString();
        EXPECT_DOUBLE_EQ(a.fontSize, b.fontSize) << name.toStdString();
        EXPECT_EQ(a.hidden, b.hidden) << name.toStdString();
    }
}

TEST_F(Form1Layout, FontsScaleByTheSmallerRatio) {
    const int h = form->DesignHeight * 3 / 2;
    resizeClient(form->DesignWidth * 3, h);
    // The width ratio is 3 and the height ratio is 1.5; fonts follow the smaller one, so 9 becomes
    // 13.5 and 8.25 becomes 12.375.
    const double ratio = static_cast<double>(h) / form->DesignHeight;
    EXPECT_DOUBLE_EQ(form->control("txtAddr(0)")->font().pointSizeF(), 9 * ratio);
    EXPECT_DOUBLE_EQ(form->control("lblMsg")->font().pointSizeF(), 8.25 * ratio);
    // Width ratio 1, height ratio 3: the smaller ratio is 1, so fonts return to their design size.
    resizeClient(form->DesignWidth, form->DesignHeight * 3);
    EXPECT_DOUBLE_EQ(form->control("lblMsg")->font().pointSizeF(), 8.25);
}

TEST_F(Form1Layout, HiddenControlsStayHiddenAndRowsFollowThePitch) {
    resizeClient(form->DesignWidth * 2, form->DesignHeight * 2);
    EXPECT_TRUE(form->control("cboCtl(7)")->isHidden());
    EXPECT_TRUE(form->chkCtl(8)->isHidden());
    // The pitch is measured at the doubled size and compared with RowPitch; each of the 15 further
    // address rows must sit s pitches below row 0, within a pixel.
    const int pitch = form->control("Label1(1)")->y() - form->control("Label1(0)")->y();
    EXPECT_NEAR(form->RowPitch, pitch, 1);
    for (int s = 1; s < 16; ++s) {
        EXPECT_NEAR(form->control(QStringLiteral("txtAddr(%1)").arg(s))->y() -
                        form->control("txtAddr(0)")->y(),
                    s * form->RowPitch, 1)
            << s;
    }
}

TEST_F(Form1Layout, MinimizeAndRestoreLeaveEveryControlInPlace) {
    const auto before = snapshot(*form);
    // Events are processed after each state change so the minimize and the restore are both
    // handled before the second snapshot is taken.
    form->showMinimized();
    QApplication::processEvents();
    form->showNormal();
    QApplication::processEvents();
    const auto after = snapshot(*form);
    for (const auto& [name, b] : before) {
        EXPECT_EQ(after.at(name).geometry, b.geometry) << name.toStdString();
        EXPECT_DOUBLE_EQ(after.at(name).fontSize, b.fontSize) << name.toStdString();
    }
}

}  // namespace
}  // namespace tevra::test
