// The "Alerts and Status" panel of the real main window: every tagged box and list, personal
// alert length, sequential lockout, the contrast slider and the password box, driven by
// clicking, choosing list entries and typing.
#include <QAbstractItemView>
#include <QClipboard>

#include <map>

#include "settings/alerts.h"
#include "table/field_tag.h"
#include "ui/eb_slider.h"
#include "ui/entry_box.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

// Each test starts on the status panel and drives the real controls through mouse and key events,
// as a technician would.
class Form1Status : public Form1Fixture {
  protected:
    // Selecting the status panel first lets the check-box tests require their boxes to be visible
    // and enabled.
    void SetUp() override {
        Form1Fixture::SetUp();
        click("EMoptStatus");
    }

    // A default QPoint is null, so leaving out `at` clicks the centre. A point such as (0, h/2) is
    // not null and is clicked where given. processEvents lets queued handlers run before the test
    // reads the table.
    void click(const QString& name, QPoint at = {}) {
        QWidget* w = form->control(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        QApplication::processEvents();
    }

    // Opens the list with a click and picks entry `index` with the keys.
    void choose(const QString& name, int index) {
        // The popup is opened by the click, then stepped from its current row with arrow keys. For
        // example, row 1 to index 3 takes two Down presses. Return commits the entry, and the last
        // assertion checks that it did.
        auto* combo = form->ctl<QComboBox>(name);
        click(name);
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible()) << name.toStdString();
        const int from = view->currentIndex().row();
        for (int i = from; i < index; ++i) QTest::keyClick(view, Qt::Key_Down);
        for (int i = from; i > index; --i) QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(combo->currentIndex(), index) << name.toStdString();
    }

    EntryBox* pass() const { return form->ctl<EntryBox>("txtPass"); }

    // Typing "25" gives {5, 2, 0, 0}: the newest digit lands in byte 876.
    std::array<int, 4> passwordBytes() const {  // 876..879, the last digit first
        const PagerTable& t = form->table();
        return {t[876], t[877], t[878], t[879]};
    }

    // Builds a name-to-container map and climbs from the control's container until the name is
    // empty. The control counts as on the panel if any ancestor is "picSet2". A name missing from
    // the map reads as empty and ends the climb.
    bool onStatusPanel(const ControlSpec& s) const {
        std::map<QString, QString> containerOf;
        for (const auto& c : form->controlSpecs()) containerOf[c.name()] = c.container;
        for (QString c = s.container; !c.isEmpty(); c = containerOf[c]) {
            if (c == "picSet2") return true;
        }
        return false;
    }
};

TEST_F(Form1Status, EveryTaggedBoxAndListOfThePanelReachesItsField) {
    choose("cboCtl(0)", 0);  // the loop picks "Direct" before it reaches the lamp box
    int boxesSeen = 0, listsSeen = 0;
    for (const ControlSpec& s : form->controlSpecs()) {
        // Untagged controls and controls of other panels are skipped.
        if (s.tag.isEmpty() || !onStatusPanel(s)) continue;
        const auto tag = parseFieldTag(s.tag.toStdString());
        ASSERT_TRUE(tag) << s.name().toStdString();
        SCOPED_TRACE(s.name().toStdString());
        // The whole table is copied so that, after the change, everything outside the tagged field
        // can be compared.
        const PagerTable before = form->table();
        // The field is read anew on each call, after the click or choice.
        auto field = [&] { return form->table().GetField(tag->address, tag->bit, tag->length); };
        // A control that is not a check box falls through to the list branch, which asserts that
        // it is a QComboBox.
        if (auto* box = form->ctl<QCheckBox>(s.name())) {
            ASSERT_TRUE(box->isVisible() && box->isEnabled());
            const bool was = box->isChecked();
            click(s.name());
            ASSERT_NE(box->isChecked(), was);
            // Expects the stored value for the box's new state, as checkBoxFieldValue maps it for
            // the tag's kind.
            EXPECT_EQ(field(), checkBoxFieldValue(tag->kindValue(), !was));
            ++boxesSeen;
        } else {
            auto* list = form->ctl<QComboBox>(s.name());
            ASSERT_TRUE(list);
            // Chooses the entry after the current one and wraps to 0 after the last, so a list
            // with 3 entries at index 2 goes to 0.
            const int next = (list->currentIndex() + 1) % list->count();
            choose(s.name(), next);
            // Lng-tagged lists store 0 for the first entry and 2 for any other; other lists store
            // the entry index itself.
            if (tag->kindValue() == TagKind::Lng) {
                EXPECT_EQ(field(), next == 0 ? 0 : 2);
            } else {
                EXPECT_EQ(field(), next);
            }
            ++listsSeen;
        }
        // Only the control's own bits changed.
        PagerTable outside = form->table();
        // The old value of the field is put back into a copy of the new table. If that copy equals
        // `before`, no bit outside the field moved.
        outside.SetField(tag->address, tag->bit,
                         before.GetField(tag->address, tag->bit, tag->length), tag->length);
        EXPECT_EQ(outside, before);
    }
    // These counts pin how many tagged controls the panel has, so a control gaining or losing a
    // tag is noticed.
    EXPECT_EQ(boxesSeen, 13);
    EXPECT_EQ(listsSeen, 7);
}

TEST_F(Form1Status, PersonalAlertLengthThroughTheList) {
    // Byte 899 holds codes[index] for list entry index. The visiting order moves the choice both
    // down and up the list.
    const int codes[] = {0, 2, 8, 16, 32};
    for (int index : {4, 0, 3, 1, 2}) {
        choose("cboPersonAlert", index);
        EXPECT_EQ(form->table()[899], codes[index]);
    }
}

TEST_F(Form1Status, LockoutSwitchedOffKeepsItsPeriod) {
    PagerTable t = factoryImage();
    t[60] = 0x80;  // reminder "10 minutes", lockout off, period 30 s
    loadTable(t);
    EXPECT_EQ(text("cboSLC"), "disable");
    choose("cboSLC", 3);  // "120 seconds"
    // Entry 3 sets bit 0x08 (lockout on) and period 2 in the low bits. 0x80 | 0x08 | 0x02 = 0x8A,
    // and the reminder bit 0x80 is kept.
    EXPECT_EQ(form->table()[60], 0x8A);
    choose("cboSLC", 0);
    // "disable" clears only 0x08: 0x8A becomes 0x82.
    EXPECT_EQ(form->table()[60], 0x82) << "the period stays";
    loadTable(form->table());
    // After a reload the list shows "disable" although the period bits are non-zero.
    EXPECT_EQ(text("cboSLC"), "disable");
    choose("cboSLC", 1);
    // Entries 1 and 4 give periods 0 and 3: 0x88 and 0x8B.
    EXPECT_EQ(form->table()[60], 0x88);
    choose("cboSLC", 4);
    EXPECT_EQ(form->table()[60], 0x8B);
}

// Clicks near the left end, near the right end, the middle and the very left edge. (0, h/2) is not
// a null point, so it is clicked as given.
TEST_F(Form1Status, ContrastSliderByClickingOnItsTrack) {
    auto* slider = form->ctl<ctlEBSlider>("Slider1");
    const int w = slider->width();
    struct Case {
        int x;
        int value;  // 0: somewhere between
    } cases[] = {{1, 1}, {w - 2, 8}, {w / 2, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        click("Slider1", QPoint(c.x, slider->height() / 2));
        const int v = slider->value();
        if (c.value != 0) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_GT(v, 1) << "the middle of the track is neither end";
            EXPECT_LT(v, 8);
        }
        // Byte 873, the value label and the contrast label's colour all follow the slider.
        EXPECT_EQ(form->table()[873], v);
        EXPECT_EQ(text("lblValue"), QString::number(v));
        // Grey level 80 - 10v: value 1 gives 70, value 8 gives 0.
        const int g = 80 - 10 * v;
        EXPECT_EQ(form->control("lblContrast")->palette().color(QPalette::WindowText),
                  QColor(g, g, g));
    }
}

TEST_F(Form1Status, ContrastLoadedOutsideItsRangeThenMoved) {
    PagerTable t = factoryImage();
    // 9 is above the slider's top value of 8.
    t[873] = 9;
    loadTable(t);
    // The load stores 4 back. Its colour, 20, differs from the 40 that a move to 4 gives, so both
    // paths are checked.
    EXPECT_EQ(form->table()[873], 4);
    EXPECT_EQ(form->control("lblContrast")->palette().color(QPalette::WindowText),
              QColor(20, 20, 20));
    // Moving the slider to 4: the colour of a move.
    auto* slider = form->ctl<ctlEBSlider>("Slider1");
    // The thumb's centre covers 8 values in 7 equal steps across width - thumb. Value 4 is 3 steps
    // past value 1: with width 150 and thumb 10, step is 20 and x = 5 + 60 = 65.
    const int thumb = slider->thumbWidthPixels();
    const double step = (slider->width() - thumb) / 7.0;
    click("Slider1", QPoint(static_cast<int>(thumb / 2 + 3 * step), slider->height() / 2));
    ASSERT_EQ(slider->value(), 4);
    EXPECT_EQ(form->control("lblContrast")->palette().color(QPalette::WindowText),
              QColor(40, 40, 40));
}

TEST_F(Form1Status, PasswordFollowsTheTypingAndLeavingShowsFourDigits) {
    // "1234" is the factory password.
    EXPECT_EQ(pass()->text(), "1234");
    click("txtPass");
    EXPECT_EQ(pass()->text(), "") << "the box is emptied for a fresh entry";
    QTest::keyClicks(pass(), "2");
    // Each typed digit is stored at once, with the whole entry reversed into the four bytes.
    EXPECT_EQ(passwordBytes(), (std::array<int, 4>{2, 0, 0, 0}));
    QTest::keyClicks(pass(), "5");
    EXPECT_EQ(passwordBytes(), (std::array<int, 4>{5, 2, 0, 0}));
    EXPECT_EQ(pass()->text(), "25") << "the typed text until the box is left";
    // Return moves the focus to picTabBack and pads the shown text to four digits: "25" becomes
    // "0025".
    QTest::keyClick(pass(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->picTabBack());
    EXPECT_EQ(pass()->text(), "0025");

    click("txtPass");
    QTest::keyClicks(pass(), "25809");
    EXPECT_EQ(pass()->text(), "2580") << "four characters at most";
    // Only the four kept characters "2580" are stored, reversed.
    EXPECT_EQ(passwordBytes(), (std::array<int, 4>{0, 8, 5, 2}));
    click("EMoptPrompts");
    EXPECT_EQ(pass()->text(), "2580");
    // Switching panels while the box holds a valid entry shows no message.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Form1Status, PasswordRefusalsRestoreTheStoredDigitsAndKeepTheFocus) {
    const std::string numeric = "Please insert a decimal numeric!";
    const std::string range = "Please insert a number between 0000 to 9999";
    // Typed: a lone minus sign is refused at once; so is a letter after digits, which have
    // been stored by then.
    click("txtPass");
    // A lone "-" is refused at the first key. The box shows the stored "1234" again, keeps the
    // focus, and the table stays the factory image.
    QTest::keyClicks(pass(), "-");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{numeric});
    EXPECT_EQ(boxes.shown.back().icon, MessageIcon::Exclamation);
    EXPECT_EQ(pass()->text(), "1234");
    EXPECT_EQ(QApplication::focusWidget(), pass());
    EXPECT_EQ(form->table(), factoryImage());

    boxes.clear();
    click("EMoptPrompts");
    click("EMoptStatus");
    click("txtPass");
    // The "7" is stored before the "a" is refused, so the restored text is "0007".
    QTest::keyClicks(pass(), "7a");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{numeric});
    EXPECT_EQ(pass()->text(), "0007");

    // Pasted: a negative number is out of range; "1.5" reads as a number but has no digit
    // bytes to go into.
    const struct {
        const char* pasted;
        std::string message;
    } pastes[] = {{"-5", range}, {"1.5", numeric}};
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.pasted);
        boxes.clear();
        click("EMoptPrompts");
        click("EMoptStatus");
        click("txtPass");
        QApplication::clipboard()->setText(p.pasted);
        // Ctrl+V delivers the clipboard text as one edit.
        QTest::keyClick(pass(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{p.message});
        EXPECT_EQ(pass()->text(), "0007");
        EXPECT_EQ(QApplication::focusWidget(), pass());
    }
    // Neither paste changed the bytes left by the "7".
    EXPECT_EQ(passwordBytes(), (std::array<int, 4>{7, 0, 0, 0}));
    EXPECT_FALSE(form->ValidationFailed) << "a password refusal cancels no command";
}

TEST_F(Form1Status, LoadedDigitAboveNineShowsTwoCharactersUntilTheNextEntry) {
    PagerTable t = factoryImage();
    t[877] = 12;
    loadTable(t);
    // The text is built from bytes 879 down to 876 (1, 2, 12, 4), giving "12124".
    EXPECT_EQ(pass()->text(), "12124");
    click("txtPass");
    QTest::keyClicks(pass(), "1");
    QTest::keyClick(pass(), Qt::Key_Return);
    // A new entry replaces all four bytes, so the oversized digit is gone.
    EXPECT_EQ(pass()->text(), "0001");
    EXPECT_EQ(passwordBytes(), (std::array<int, 4>{1, 0, 0, 0}));
}

TEST_F(Form1Status, WriteModeLocksThePanelAndHidesTheSlider) {
    form->selectWriteMode();
    EXPECT_TRUE(form->control("Slider1")->isHidden());
    const PagerTable before = form->table();
    click("txtPass");
    QTest::keyClicks(pass(), "99");
    for (const char* list : {"cboSLC", "cboPersonAlert", "cboCtl(3)"}) {
        click(list);
        // The Down key goes to the list itself after the click. The final table comparison shows
        // that no list changed in write mode.
        QTest::keyClick(form->control(list), Qt::Key_Down);
    }
    click("chkCtl(6)");
    EXPECT_EQ(form->table(), before);
    // Going back to modify mode shows the slider again.
    form->selectModifyMode();
    EXPECT_FALSE(form->control("Slider1")->isHidden());
}

}  // namespace
}  // namespace tevra::test
