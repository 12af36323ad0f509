// The main window as the technician sees and clicks it: what lies on top, what a click at a
// point reaches, whether every caption and list text is whole, and whether what is on the
// screen matches what the widgets would paint afresh.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <ostream>

#include "settings/capcode.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_list.h"
#include "table/factory.h"
#include "ui/form1_capcodes.h"
#include "ui/form1_fixture.h"
#include "ui/mode_button.h"
#include "ui/screen_walk.h"

namespace tevra::test {
namespace {

// Client areas: as designed, and of the window maximized on three common screens (less the
// title bar and the menu bar).
struct ClientSize {
    const char* name;
    int width = 0;  // 0: the designed size
    int height = 0;
};
void PrintTo(const ClientSize& s, std::ostream* os) {
    *os << s.name;
}
const ClientSize kSizes[] = {
    {"designed"}, {"1280x800", 1280, 758}, {"1920x1080", 1920, 1038}, {"1024x600", 1024, 558}};

// A pager with every pair Long and Mail Alert on, as a read would bring it.
PagerTable allLongTable() {
    PagerTable t = factoryImage();
    CapcodeEditor editor(t);
    for (int k = 0; k < kPairCount; ++k) editor.selectPairType(k, PairType::Long);
    setMailAlertOn(t, true);
    return t;
}

class WindowScreen : public Form1Fixture, public ::testing::WithParamInterface<ClientSize> {
  protected:
    void resizeClient(const ClientSize& s) {
        const int w = s.width ? s.width : form->DesignWidth;
        const int h = s.height ? s.height : form->DesignHeight;
        const int menu = form->height() - form->centralWidget()->height();
        form->resize(w, h + menu);
        QApplication::processEvents();
        ASSERT_EQ(form->centralWidget()->size(), QSize(w, h));
    }

    void showPanel(const char* button) {
        form->ctl<QPushButton>(button)->click();
        QApplication::processEvents();
    }

    void expectNothingCovered(const char* when) {
        for (const Obstruction& o : walkControls(*form)) ADD_FAILURE() << when << ": " << o;
        for (const auto& [a, b] : overlappingControls(*form)) {
            ADD_FAILURE() << when << ": " << a << " meets " << b;
        }
    }
};

TEST_P(WindowScreen, NoControlLiesUnderAnotherUnlessTheLayoutSaysSo) {
    resizeClient(GetParam());
    for (const char* tab : {"EMoptStatus", "EMoptPrompts", "EMoptCode"}) {
        showPanel(tab);
        expectNothingCovered(tab);
    }
    loadTable(allLongTable());
    expectNothingCovered("every pair Long, Mail Alert on");
    // The first slot of each pair is what shows.
    for (int k = 1; k < kPairCount; ++k) {
        EXPECT_FALSE(form->control(QStringLiteral("cboMailAlert(%1)").arg(2 * k))->isHidden());
    }
}

TEST_F(Form1Fixture, SelectedModeShowsASolidDisc) {
    auto centre = [this](const char* name) {
        auto* b = form->ctl<ModeButton>(name);
        return b->grab().toImage().pixelColor(b->indicatorRect().center());
    };
    const QColor white(Qt::white);
    const QColor teal(0x00, 0x80, 0x80);
    EXPECT_EQ(centre("ModifyOpt"), white);
    EXPECT_EQ(centre("WriteOpt"), teal);
    // A click on the caption selects the mode, as on the disc.
    auto* write = form->control("WriteOpt");
    clickAt(*form,
            write->mapTo(form.get(), write->rect().center() + QPoint(write->width() / 4, 0)));
    EXPECT_TRUE(form->writeModeSelected());
    EXPECT_EQ(centre("ModifyOpt"), teal);
    EXPECT_EQ(centre("WriteOpt"), white);
}

// A pair read as Long, clicked as the technician clicks it: at the centre of what shows.
class LongPairClicks : public Form1Fixture {
  protected:
    void SetUp() override {
        Form1Fixture::SetUp();
        loadTable(allLongTable());
    }

    QString name(const char* array, int index) {
        return QStringLiteral("%1(%2)").arg(array).arg(index);
    }
    void clickOn(const QString& control) { clickAt(*form, centreOf(*form, control)); }

    // A click on the window's background, away from every control.
    void clickBackground() { clickAt(*form, form->picTabBack()->mapTo(form.get(), QPoint(4, 4))); }

    // Opens the list of `combo` with a click and chooses its item `index` there.
    void pick(const QString& combo, int index) {
        clickOn(combo);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << combo.toStdString();
        auto* view = popup->findChild<QAbstractItemView*>();
        ASSERT_NE(view, nullptr);
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    }
};

TEST_F(LongPairClicks, TheFirstEntryTakesWhatIsTyped) {
    for (int k : {0, 1, 3}) {
        const int s = 2 * k;
        clickOn(name("txtAddr", s));
        ASSERT_EQ(QApplication::focusWidget(), form->txtAddr(s)) << k;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("30000000%1").arg(10 + k));
        clickBackground();
        EXPECT_EQ(storedCapcode(form->table(), s, pairTypes(*form)), 3000000010.0 + k) << k;
        EXPECT_EQ(form->txtAddr(s)->text(), QStringLiteral("30000000%1").arg(10 + k)) << k;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LongPairClicks, PriBoxAndAlertOfTheFirstSlotCarryTheSecond) {
    for (int k : {1, 2}) {
        const int s = 2 * k;
        clickOn(name("chkCtl", 50 + s));
        EXPECT_TRUE(form->chkCtl(50 + s)->isChecked()) << k;
        EXPECT_TRUE(slotPriority(form->table(), s)) << k;
        EXPECT_TRUE(slotPriority(form->table(), s + 1)) << k;

        pick(name("cboMailAlert", s), 2);  // "16 sec"
        EXPECT_EQ(form->ctl<QComboBox>(name("cboMailAlert", s))->currentText(), "16 sec");
        EXPECT_EQ(form->table()[883 + s], 16) << k;
        EXPECT_EQ(form->table()[884 + s], 16) << k;
    }
}

TEST_F(LongPairClicks, TypeOfTheFirstSlotTakesTheSecondSlotsAlertAlong) {
    const int s = 2;
    ASSERT_EQ(slotType(form->table(), s), 1);  // Mail drop
    pick(name("cboCtl", 7 + s), 0);            // "Personal"
    EXPECT_EQ(slotType(form->table(), s + 1), 0);
    for (int slot : {s, s + 1}) {
        EXPECT_TRUE(form->control(name("cboMailAlert", slot))->isHidden()) << slot;
        EXPECT_TRUE(form->control(name("lblAlert", slot))->isHidden()) << slot;
    }
    pick(name("cboCtl", 7 + s), 1);  // "Mail drop"
    EXPECT_EQ(slotType(form->table(), s + 1), 1);
    EXPECT_EQ(form->childAt(centreOf(*form, name("cboMailAlert", s))),
              form->control(name("cboMailAlert", s)));
}

// In a Long pair only the first slot's Pri box, alert label and selector are drawn at its row:
// the second slot's, which they carry, are not drawn beneath them (twice-drawn captions look
// bold) and take no focus unseen.
TEST_F(LongPairClicks, EachCaptionOfTheRowIsDrawnOnce) {
    QWidget* inner = form->control("Picture2");
    for (int k = 1; k < kPairCount; ++k) {
        for (const char* array : {"chkCtl", "lblAlert", "cboMailAlert"}) {
            const int first = std::string_view(array) == "chkCtl" ? 50 + 2 * k : 2 * k;
            QWidget* shown = form->control(name(array, first));
            ASSERT_TRUE(shown->isVisible()) << array << k;
            const QPoint centre = shown->geometry().center();
            int drawn = 0;
            for (QWidget* w : inner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                drawn += w->isVisible() && w->geometry().contains(centre);
            }
            EXPECT_EQ(drawn, 1) << array << " of pair " << k;
        }
    }
}

// Every caption and list text is whole, with a little room before the next control.
TEST_P(WindowScreen, EveryTextIsWhole) {
    resizeClient(GetParam());
    constexpr int kRoom = 2;  // pixels
    QStringList cut;
    for (const ControlSpec& s : form->controlSpecs()) {
        QWidget* w = form->control(s.name());
        const QFontMetrics fm = w->fontMetrics();
        QSize need;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A push button's size hint has a minimum width of its own; the text is what counts.
            need = {fm.horizontalAdvance(b->text()) + 8, fm.height()};
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                   (qobject_cast<QLabel*>(w) && !s.caption.isEmpty())) {
            need = w->sizeHint();
        } else if (s.kind == ControlKind::TextBox && s.maxLength > 0 && !s.readOnly) {
            // As many digits as the entry takes, inside its frame and margins (which give
            // the room).
            need = {fm.horizontalAdvance(QString(s.maxLength, '0')) + 8 - kRoom, fm.height()};
        } else {
            continue;
        }
        if (need.width() + kRoom > w->width() || w->fontMetrics().height() > w->height()) {
            cut << QStringLiteral("%1 needs %2x%3, has %4x%5")
                       .arg(s.name())
                       .arg(need.width() + kRoom)
                       .arg(w->fontMetrics().height())
                       .arg(w->width())
                       .arg(w->height());
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
}

// What the window shows (the backing store, as the platform grabs it) against a fresh
// paint of every widget, over the part of the window that `area` covers.
int pixelsOffScreen(Form1& form, const QWidget* area) {
    QApplication::processEvents();
    const QRect r(area->mapTo(&form, QPoint(0, 0)), area->size());
    const QImage shown = form.screen()
                             ->grabWindow(form.winId())
                             .toImage()
                             .copy(r)
                             .convertToFormat(QImage::Format_RGB32);
    const QImage painted = form.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != painted.size()) return r.width() * r.height();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != painted.pixel(x, y);
    }
    return differing;
}

// The capcode list moves its rows at every layout; that must not make them show through the
// panel in front when they repaint later.
TEST_P(WindowScreen, PanelInFrontStaysInFront) {
    resizeClient(GetParam());
    auto* scroll = form->ctl<QScrollBar>("VScroll1");
    scroll->setValue(scroll->maximum() / 2);
    QApplication::processEvents();
    showPanel("EMoptStatus");
    form->selectWriteMode();
    EXPECT_EQ(pixelsOffScreen(*form, form->control("picSet2")), 0) << "Write Mode";
    loadTable(allLongTable());  // as after a read: the rows move up
    EXPECT_EQ(pixelsOffScreen(*form, form->control("picSet2")), 0) << "reload";
    form->selectModifyMode();
    showPanel("EMoptPrompts");
    loadTable(factoryImage());
    EXPECT_EQ(pixelsOffScreen(*form, form->control("picSet5")), 0) << "prompts";
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowScreen, ::testing::ValuesIn(kSizes), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), 'x', '_');
    return n;
});

}  // namespace
}  // namespace tevra::test
