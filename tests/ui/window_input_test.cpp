// The main window under the wheel, the Tab key and clicks, as the window system delivers them:
// nothing changes through a control the technician does not see or did not aim at.
#include <qpa/qwindowsysteminterface.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <functional>
#include <string_view>

#include "settings/alerts.h"
#include "settings/capcode.h"
#include "settings/capcode_list.h"
#include "ui/eb_slider.h"
#include "ui/form1_capcodes.h"
#include "ui/form1_fixture.h"
#include "ui/screen_walk.h"

namespace tevra::test {
namespace {

// One wheel notch (up: +1, down: -1) at a point of the window, delivered as the platform
// delivers a turn of the mouse wheel: to the widget under the pointer, then to its parents.
void wheelAt(Form1& form, QPoint at, int notches) {
    QWindow* w = form.windowHandle();
    QWindowSystemInterface::handleWheelEvent(w, at, w->mapToGlobal(at), QPoint(),
                                             QPoint(0, 120 * notches));
    QApplication::processEvents();
}

// What the window system does when a window takes the keyboard: the platform's focus window
// and the application's active window.
bool activate(QWidget* w) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

QString focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString("(none)");
}

class WindowInput : public Form1Fixture {
  protected:
    void showPanel(const char* button) {
        if (form->control(button)->isVisible()) clickAt(*form, centreOf(*form, button));
    }
    QScrollBar* scroll() { return form->ctl<QScrollBar>("VScroll1"); }
};

// Every kind of control with a value, on every panel, inside the capcode list and outside it.
TEST_F(WindowInput, WheelChangesOnlyTheFocusedControlAndScrollsTheCapcodeList) {
    enum Kind { List, Slider, Other };
    const struct {
        const char* panel;
        const char* control;
        Kind kind;
        int notches;  // the way a list that took the wheel would change
        bool inRows;
    } cases[] = {
        {"EMoptCode", "cboDft", List, 1, false},  // 928-932MHz to 400-499MHz
        {"EMoptCode", "txtFreq", Other, 1, false},
        {"EMoptCode", "chkMailAlert", Other, 1, false},
        {"EMoptCode", "optAuto1", Other, 1, false},
        {"EMoptCode", "cboCapLen(1)", List, -1, true},  // Short to Long
        {"EMoptCode", "cboCtl(9)", List, 1, true},      // Mail drop to Personal
        {"EMoptCode", "chkCtl(12)", Other, 1, true},
        {"EMoptCode", "chkCtl(52)", Other, 1, true},
        {"EMoptStatus", "cboPersonAlert", List, 1, false},
        {"EMoptStatus", "cboSLC", List, -1, false},
        {"EMoptStatus", "cboCtl(3)", List, 1, false},
        {"EMoptStatus", "cbologo", List, -1, false},
        {"EMoptStatus", "cboLng", List, -1, false},
        {"EMoptStatus", "Slider1", Slider, 1, false},
        {"EMoptStatus", "chkCtl(6)", Other, 1, false},
        {"EMoptStatus", "txtPass", Other, 1, false},
        {"EMoptPrompts", "txtPrompt(3)", Other, 1, false},
        {"EMoptPrompts", "optDefault(0)", Other, 1, false},
    };
    for (const auto& c : cases) {
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(std::string(c.control) + (focused ? " focused" : " not focused"));
            open(PortKind::Usb);
            showPanel(c.panel);
            // The list a little way down, so that it can move either way.
            scroll()->setValue(scroll()->singleStep());
            QWidget* w = form->control(c.control);
            if (focused) {
                w->setFocus(Qt::TabFocusReason);
            } else {
                form->picTabBack()->setFocus(Qt::MouseFocusReason);
            }
            QApplication::processEvents();
            ASSERT_EQ(w->hasFocus(), focused);
            const PagerTable before = form->table();
            const int scrolled = scroll()->value();

            wheelAt(*form, centreOf(*form, c.control), c.notches);

            const bool takesWheel = focused && c.kind != Other;
            EXPECT_EQ(form->table() != before, takesWheel);
            EXPECT_EQ(scroll()->value() != scrolled, c.inRows && !takesWheel);
            if (!focused) {
                EXPECT_FALSE(w->hasFocus()) << "the wheel took the focus";
            }
            if (c.inRows && !takesWheel) {
                EXPECT_EQ(focusName(), "Picture2") << "the scroll rule moves the focus";
            }
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

// The panel's own controls and the strip above them, in reading order: each group top to
// bottom, then the next to its right or below; the capcode rows row by row.
QStringList statusPanelChain() {
    return {"chkCtl(6)",  "chkCtl(4)",    "chkCtl(26)",     "chkCtl(2)",    "chkCtl(7)",
            "cboCtl(3)",  "cboCtl(4)",    "cboPersonAlert", "chkCtl(9)",    "chkCtl(28)",
            "chkCtl(27)", "chkCtl(3)",    "txtPass",        "cboCtl(0)",    "cboCtl(1)",
            "cboCtl(5)",  "cboSLC",       "Slider1",        "chkCtl(0)",    "chkCtl(1)",
            "chkCtl(5)",  "txtPrompt(0)", "optLeft(1)",     "optCenter(1)", "optRight(1)",
            "cbologo",    "cboLng",       "cboCtl(6)"};
}

QStringList promptsPanelChain() {
    QStringList c;
    for (int r = 1; r <= 28; ++r) c << QStringLiteral("txtPrompt(%1)").arg(r);
    return c << "optLeft(0)"
             << "optCenter(0)"
             << "optRight(0)"
             << "optDefault(0)";
}

// The code panel of `form` as its table sets it: rows above the last usable slot keep only
// their Pri box, a Long pair shows only its first slot, alert lengths only for mail drop.
QStringList codePanelChain(const Form1& form) {
    QStringList c = {"cboDft", "txtFreq", "chkMailAlert"};
    const PagerTable& t = form.table();
    const PairTypes pairs = pairTypes(form);
    const int lastUsable = storedFrame(t).lastUsableSlot;
    for (int s = 0; s < kSlotCount; ++s) {
        if (isHiddenSecondSlot(s, pairs)) continue;
        const bool usable = s <= lastUsable;
        if (usable)
            c << QStringLiteral("txtAddr(%1)").arg(s) << QStringLiteral("chkCtl(%1)").arg(10 + s);
        c << QStringLiteral("chkCtl(%1)").arg(50 + s);
        if (s > 0 && usable) c << QStringLiteral("cboCtl(%1)").arg(7 + s);
        if (s > 0 && mailAlertOn(t) && slotType(t, s) == 1) {
            c << QStringLiteral("cboMailAlert(%1)").arg(s);
        }
        if (s % 2 == 0) c << QStringLiteral("cboCapLen(%1)").arg(s / 2);
    }
    return c << "optAuto1";
}

// Tab and Shift+Tab from the panel's first control, a whole round each way.
TEST_F(WindowInput, TabVisitsExactlyTheVisibleControlsInReadingOrder) {
    PagerTable mixed = withLongPair(1);
    setMailAlertOn(mixed, true);
    const struct {
        const char* what;
        const char* button;
        PagerTable table;
    } cases[] = {
        {"code panel", "EMoptCode", factoryImage()},
        {"code panel, pair 1 Long, Mail Alert on", "EMoptCode", mixed},
        {"status panel", "EMoptStatus", factoryImage()},
        {"prompts panel", "EMoptPrompts", factoryImage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(PortKind::Usb);
        loadTable(c.table);
        // From another panel, so that the switch itself places the focus.
        showPanel(std::string_view(c.button) == "EMoptStatus" ? "EMoptPrompts" : "EMoptStatus");
        showPanel(c.button);
        const QStringList panel = std::string_view(c.button) == "EMoptStatus" ? statusPanelChain()
                                  : std::string_view(c.button) == "EMoptPrompts"
                                      ? promptsPanelChain()
                                      : codePanelChain(*form);
        ASSERT_EQ(focusName(), panel.first()) << "the switch focuses the panel's first control";
        QStringList strip;
        for (const char* b : {"EMoptCode", "EMoptStatus", "EMoptPrompts"}) {
            if (std::string_view(b) != c.button) strip << b;
        }
        strip << "ModifyOpt";

        // The window's order: the strip first, then the panel. Forwards from the panel's first
        // control round to it; backwards the other way round.
        const QStringList forwards = panel.mid(1) + strip + panel.first(1);
        QStringList backwards;
        for (qsizetype i = strip.size() - 1; i >= 0; --i) backwards << strip[i];
        for (qsizetype i = panel.size() - 1; i >= 0; --i) backwards << panel[i];
        for (const bool back : {false, true}) {
            QStringList visited;
            QStringList unseen;
            for (qsizetype i = 0; i < forwards.size(); ++i) {
                QTest::keyClick(form->windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab);
                QApplication::processEvents();
                visited << focusName();
                QWidget* f = QApplication::focusWidget();
                if (f && visiblePart(f, form.get()).isEmpty()) unseen << focusName();
            }
            EXPECT_EQ(visited, back ? backwards : forwards) << (back ? "Shift+Tab" : "Tab");
            EXPECT_TRUE(unseen.isEmpty())
                << "focused out of sight: " << unseen.join(", ").toStdString();
        }
        EXPECT_TRUE(boxes.shown.empty()) << "a capcode entry passed through is no refusal";
    }
}

// With no window manager nothing activates the window before the click: it is activated as
// the click gives its entry the focus, or (after a message box, say) not at all while the keys
// still come to it. Either way what is typed is what is stored.
TEST_F(WindowInput, TypedCapcodeIsStoredWithoutAWindowManager) {
    for (const bool activated : {true, false}) {
        SCOPED_TRACE(activated ? "activated by the click" : "never activated");
        open(PortKind::Usb);
        QWidget elsewhere;
        elsewhere.show();
        ASSERT_TRUE(activate(&elsewhere));

        clickAt(*form, centreOf(*form, "txtAddr(1)"));
        if (activated) {
            ASSERT_TRUE(activate(form.get()));
        }
        ASSERT_EQ(form->focusWidget(), form->txtAddr(1));
        QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : QString("1999999")) {
            QTest::keyClick(form->windowHandle(), static_cast<char>(ch.unicode()));
        }
        EXPECT_EQ(form->txtAddr(1)->text(), "1999999");
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form->txtAddr(1)->text(), "1999999");
        EXPECT_EQ(storedCapcode(form->table(), 1, pairTypes(*form)), 1999999.0);

        // A refusal is made there too, and the next entry takes its number.
        clickAt(*form, centreOf(*form, "txtAddr(2)"));
        for (const char ch : {'a', 'b', 'c'}) QTest::keyClick(form->windowHandle(), ch);
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a numeric!"});
        for (const char ch : {'1', '6'}) QTest::keyClick(form->windowHandle(), ch);
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(storedCapcode(form->table(), 2, pairTypes(*form)), 16.0);
        boxes.clear();
    }
}

// Every move of the scroll bar the technician makes checks the entry being edited at once.
TEST_F(WindowInput, ScrollingTheCapcodeListLeavesTheEntry) {
    const struct {
        const char* how;
        std::function<void(Form1&)> scroll;
    } cases[] = {
        {"arrow",
         [](Form1& f) {
             QWidget* bar = f.control("VScroll1");
             clickAt(f, bar->mapTo(&f, QPoint(bar->width() / 2, bar->height() - 3)));
         }},
        {"trough",
         [](Form1& f) {
             QWidget* bar = f.control("VScroll1");
             clickAt(f, bar->mapTo(&f, QPoint(bar->width() / 2, bar->height() * 3 / 4)));
         }},
        {"wheel", [](Form1& f) { wheelAt(f, centreOf(f, "Label2(1)"), -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        open(PortKind::Usb);
        clickAt(*form, centreOf(*form, "txtAddr(0)"));
        QTest::keyClicks(form->txtAddr(0), "123");
        c.scroll(*form);
        EXPECT_GT(scroll()->value(), 0);
        EXPECT_EQ(focusName(), "Picture2");
        EXPECT_EQ(storedCapcode(form->table(), 0, pairTypes(*form)), 123.0) << "checked now";
    }
}

TEST_F(WindowInput, WindowKeepsItsDesignedSizeAsTheSmallest) {
    const QSize client = form->centralWidget()->size();
    form->resize(400, 300);
    QApplication::processEvents();
    EXPECT_GE(form->centralWidget()->width(), form->DesignWidth);
    EXPECT_GE(form->centralWidget()->height(), form->DesignHeight);
    EXPECT_EQ(form->centralWidget()->size(), client);
}

// A new window size changes no setting: "Manual Write Enable" unchecked stays unchecked.
TEST_F(WindowInput, ResizeLeavesManualWriteAsTheTechnicianSetIt) {
    showPanel("EMoptStatus");
    clickAt(*form, centreOf(*form, "chkCtl(9)"));
    ASSERT_FALSE(form->chkCtl(9)->isChecked());
    const PagerTable unchecked = form->table();
    ASSERT_EQ(unchecked[61] & 0x10, 0x10);
    form->resize(form->width() * 3 / 2, form->height() * 3 / 2);
    QApplication::processEvents();
    EXPECT_EQ(form->table(), unchecked);
    EXPECT_FALSE(form->chkCtl(9)->isChecked());
}

// The slider, like every control with a value, goes by the keyboard alone.
TEST_F(WindowInput, ContrastSliderByTheKeyboard) {
    showPanel("EMoptStatus");
    auto* slider = form->ctl<ctlEBSlider>("Slider1");
    int tabs = 0;
    while (focusName() != "Slider1" && tabs++ < 40) {
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    }
    ASSERT_EQ(focusName(), "Slider1");
    const struct {
        Qt::Key key;
        int value;
    } keys[] = {{Qt::Key_Right, 5}, {Qt::Key_Up, 6},   {Qt::Key_Left, 5}, {Qt::Key_End, 8},
                {Qt::Key_Right, 8}, {Qt::Key_Home, 1}, {Qt::Key_Down, 1}};
    for (const auto& k : keys) {
        QTest::keyClick(form->windowHandle(), k.key);
        EXPECT_EQ(slider->value(), k.value);
        EXPECT_EQ(form->table()[873], k.value);
    }
}

}  // namespace
}  // namespace tevra::test
