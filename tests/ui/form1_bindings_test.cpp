/*
 * Drives the main window's controls as a technician would and checks what each binding writes into
 * the pager table, which controls it hides, greys or enables, and which messages it raises. Every
 * test starts from the fixture's loaded window. loadTable swaps in a table and reloads the window
 * the way a pager read does. enterCapcode types into an entry and then moves focus to the
 * background, and that focus move is what runs the entry's check. Messages go to the recorder in
 * boxes, so tests compare their texts. ValidationFailed is the flag a refused entry leaves for the
 * next command.
 */
#include <QClipboard>
#include <QRadioButton>

#include "table/factory.h"
#include "ui/eb_slider.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

using Form1Bindings = Form1Fixture;

TEST_F(Form1Bindings, ContrastIsPulledIntoRangeOnLoad) {
    struct Case {
        std::uint8_t stored, after;
        int grey;  // text colour of the sample: 5 x the value before clamping
    };
    // Each row gives the stored byte, the value expected after load, and the label's grey. A
    // stored 0 loads as 1 with a black label. 200 and 9 both load as 4 with grey 20. 6 passes
    // unchanged with grey 30.
    const Case cases[] = {{0, 1, 0}, {200, 4, 20}, {6, 6, 30}, {9, 4, 20}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[873] = c.stored;
        loadTable(t);
        // The byte is read back from the table, so the clamp must be written into the table and
        // not only shown. The stored value is streamed as int so that a uint8_t prints as a number
        // in the failure text.
        EXPECT_EQ(form->table()[873], c.after) << int(c.stored);
        EXPECT_EQ(form->ctl<ctlEBSlider>("Slider1")->value(), c.after);
        EXPECT_EQ(form->control("lblContrast")->palette().color(QPalette::WindowText),
                  QColor(c.grey, c.grey, c.grey));
        EXPECT_EQ(text("lblValue"), QString::number(c.after));
    }
}

TEST_F(Form1Bindings, UnknownPersonalAlertLeavesListAndByte) {
    PagerTable t = factoryImage();
    // 5 matches none of the list's entries. The combo still shows "8 second", but the byte keeps 5
    // until an entry is picked; index 4 then writes 32.
    t[899] = 5;
    loadTable(t);
    EXPECT_EQ(text("cboPersonAlert"), "8 second");
    EXPECT_EQ(form->table()[899], 5);
    form->ctl<QComboBox>("cboPersonAlert")->setCurrentIndex(4);
    EXPECT_EQ(form->table()[899], 32);
}

TEST_F(Form1Bindings, PriorityBoxesAreInverted) {
    EXPECT_EQ(form->table()[52], 0xFF);
    for (int s = 0; s < 8; ++s) EXPECT_FALSE(form->chkCtl(50 + s)->isChecked());
    // chkCtl(50 + s) is the box of slot s, so 53 is slot 3. The bit is inverted: checking the box
    // clears bit 3, giving 0xFF & ~0x08 = 0xF7, and unchecking it sets the bit again.
    form->chkCtl(53)->click();
    EXPECT_EQ(form->table()[52], 0xF7);
    form->chkCtl(53)->click();
    EXPECT_EQ(form->table()[52], 0xFF);
}

TEST_F(Form1Bindings, FirstSlotOfALongPairCarriesItsSecondSlot) {
    loadTable(withLongPair(1));
    ASSERT_EQ(text("cboCapLen(1)"), "Long");
    EXPECT_TRUE(form->control("txtAddr(3)")->isHidden());
    EXPECT_EQ(form->txtAddr(2)->text(), "0002101249");

    // Type of slot 2: factory "Mail drop" (bits set); back to Personal clears both bits.
    form->cboCtl(9)->setCurrentIndex(0);
    // Bits 2 and 3 of byte 56 belong to slots 2 and 3. In a long pair the first slot's combo
    // writes both bits together, so the mask reads 0x00 or 0x0C and never one bit alone.
    EXPECT_EQ(form->table()[56] & 0x0C, 0x00);
    form->cboCtl(9)->setCurrentIndex(1);
    EXPECT_EQ(form->table()[56] & 0x0C, 0x0C);

    form->chkCtl(52)->click();  // check "Pri" of slot 2
    EXPECT_EQ(form->table()[52] & 0x0C, 0x00);
    form->chkCtl(52)->click();
    EXPECT_EQ(form->table()[52] & 0x0C, 0x0C);

    // Enabling slot 2 enables slot 3 through the encoding.
    form->chkCtl(12)->click();
    // chkCtl(10 + s) is the enable box of slot s, so 12 is slot 2. Both of its pair's bits in byte
    // 115 end up set.
    EXPECT_EQ(form->table()[115] & 0x0C, 0x0C);
}

TEST_F(Form1Bindings, ShortPairSlotsAreIndependent) {
    form->cboCtl(9)->setCurrentIndex(0);
    EXPECT_EQ(form->table()[56] & 0x0C, 0x08);
    form->chkCtl(12)->click();
    // In a short pair only slot 2 follows: 0x05 & 0x0C is 0x04, leaving bit 3 of slot 3 clear.
    EXPECT_EQ(form->table()[115], 0x05);
}

TEST_F(Form1Bindings, PagingDisplayShowsTheLampBox) {
    form->cboCtl(0)->setCurrentIndex(1);
    EXPECT_FALSE(form->chkCtl(8)->isHidden());
    EXPECT_EQ(form->table().GetField(59, 4, 1), 1);
    form->cboCtl(0)->setCurrentIndex(0);
    EXPECT_TRUE(form->chkCtl(8)->isHidden());
}

// The label shows the two mask bytes in hex, 0x01 then 0x02. The same pair is written twice, at
// 146–147 and at 174–175.
TEST_F(Form1Bindings, EnableBoxRecomputesTheFrameMask) {
    enterCapcode(1, "16");
    form->chkCtl(11)->click();
    EXPECT_EQ(text("lblFrame"), "0102");
    EXPECT_EQ(form->table()[146], 0x01);
    EXPECT_EQ(form->table()[147], 0x02);
    EXPECT_EQ(form->table()[174], 0x01);
    EXPECT_EQ(form->table()[175], 0x02);
}

TEST_F(Form1Bindings, SlotsAboveTheLastUsableSlotAreGreyed) {
    PagerTable t = factoryImage();
    // Sets the last usable slot to 7, so slots 8..15 are beyond it.
    t.SetField(62, 4, 7, 4);
    t[114] = 0xFF;  // slots 8..15 enabled in the file
    loadTable(t);
    // Load clears the enable bits of the slots beyond the last usable one rather than keeping what
    // the file held.
    EXPECT_EQ(form->table()[114], 0x00);
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(form->txtAddr(s)->isEnabled(), s <= 7) << s;
        EXPECT_EQ(form->chkCtl(10 + s)->isEnabled(), s <= 7) << s;
    }
    // chkCtl(18) is the enable box of slot 8: it is unchecked as well as greyed.
    EXPECT_FALSE(form->chkCtl(18)->isChecked());
}

TEST_F(Form1Bindings, ManualWriteRuleFollowsTheRowsShown) {
    EXPECT_TRUE(form->chkCtl(9)->isEnabled());  // 16 rows
    loadTable(withLongPair(0));
    EXPECT_EQ(form->table().GetField(61, 4, 1), 1);
    // A long pair 0 hides row 1, so fewer than 16 rows are shown, and the manual write box is
    // greyed along with its field being set.
    EXPECT_FALSE(form->chkCtl(9)->isEnabled());
    EXPECT_EQ(text("Label1(2)"), "cap #02");
    // Row 2 moves up into the place of the hidden second row.
    EXPECT_NEAR(form->control("txtAddr(2)")->y(), form->control("txtAddr(0)")->y() + form->RowPitch,
                1);
}

TEST_F(Form1Bindings, MailAlertShowsTheSelectorsOfMailDropSlots) {
    for (int s = 0; s < 16; ++s) {
        EXPECT_TRUE(form->control(QStringLiteral("cboMailAlert(%1)").arg(s))->isHidden());
    }
    form->ctl<QCheckBox>("chkMailAlert")->click();
    EXPECT_EQ(form->table().GetField(59, 6, 1), 1);
    // Slot 0's selector stays hidden once the alert is on, while slots 1..15, which are mail drop
    // in the factory table, show theirs.
    EXPECT_TRUE(form->control("cboMailAlert(0)")->isHidden());
    for (int s = 1; s < 16; ++s) {
        EXPECT_FALSE(form->control(QStringLiteral("cboMailAlert(%1)").arg(s))->isHidden());
    }
    form->cboCtl(8)->setCurrentIndex(0);  // slot 1 Personal
    EXPECT_TRUE(form->control("cboMailAlert(1)")->isHidden());
    EXPECT_TRUE(form->control("lblAlert(1)")->isHidden());
}

TEST_F(Form1Bindings, ModeRuleByNamePrefix) {
    form->selectWriteMode();
    for (const char* name :
         {"txtAddr(0)", "txtFreq", "txtPrompt(5)", "txtPass", "cboCapLen(0)", "cboCtl(3)",
          "cboMailAlert(4)", "cboDft", "cboLng", "cbologo", "cboSLC", "cboPersonAlert",
          "chkCtl(10)", "chkMailAlert", "optAuto1", "optLeft(0)", "optDefault(0)", "Text1(0)"}) {
        EXPECT_FALSE(form->control(name)->isEnabled()) << name;
    }
    // Labels and the two mode buttons stay usable in write mode, so the technician can switch
    // back.
    for (const char* name : {"ModifyOpt", "WriteOpt", "EMoptStatus", "lblMsg", "Label1(0)"}) {
        EXPECT_TRUE(form->control(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(form->control("Slider1")->isHidden());

    form->selectModifyMode();
    EXPECT_TRUE(form->control("txtAddr(0)")->isEnabled());
    // Modify mode re-enables by prefix. A control whose own visibility or enable rule exists keeps
    // this state until that rule runs again.
    EXPECT_TRUE(form->control("cboCapSht(0)")->isEnabled());  // until its own rule runs again
    EXPECT_FALSE(form->control("Slider1")->isHidden());
}

struct EntryCase {
    const char* typed;
    bool longPair0;
    std::vector<std::string> messages;
    const char* shownAfter;  // entry 0 after the check; nullptr: refused, entry emptied
};

TEST_F(Form1Bindings, CapcodeEntryChecks) {
    // Worked rows: "1.5" rounds to 2 and is shown padded to seven digits. 2031615 passes the range
    // but fails the capcode check. With long pair 0 the upper limit rises to 4291000000, yet
    // 2101248 is still refused. An empty entry re-shows the stored 1234567.
    const EntryCase cases[] = {
        {"1.5", false, {}, "0000002"},
        {"2031614", false, {}, "2031614"},
        {"abc", false, {"Please insert a numeric!"}, nullptr},
        {"7\b", false, {"Please insert a numeric!"}, nullptr},  // typed, then erased
        {"", false, {}, "1234567"},  // passed through: the stored capcode again, nothing checked
        {"2031616", false, {"Please insert a number between 1 to 2031615"}, nullptr},
        {"0", false, {"Please insert a number between 1 to 2031615"}, nullptr},
        {"2031615", false, {"Invalid Capcode!"}, nullptr},
        {"4291000001", true, {"Please insert a number between 1 to 4291000000"}, nullptr},
        {"4291000000", true, {}, "4291000000"},
        {"2101248", true, {"Invalid Capcode!"}, nullptr},
    };
    for (const auto& c : cases) {
        loadTable(c.longPair0 ? withLongPair(0) : factoryImage());
        // Cleared for each row, so a row sees only its own messages and flag.
        form->ValidationFailed = false;
        boxes.shown.clear();
        const PagerTable before = form->table();
        enterCapcode(0, c.typed);
        EXPECT_EQ(boxes.texts(), c.messages) << c.typed;
        if (c.shownAfter) {
            EXPECT_EQ(form->txtAddr(0)->text(), c.shownAfter) << c.typed;
        } else {
            EXPECT_EQ(form->table(), before) << c.typed;
            // A refused entry keeps the focus, is emptied, and leaves the table untouched.
            EXPECT_EQ(QApplication::focusWidget(), form->txtAddr(0)) << c.typed;
            EXPECT_EQ(form->txtAddr(0)->text(), "") << c.typed;
        }
        // The focus is moved away and back through enterCapcode, so the clean-up entry is checked
        // on its own leave.
        form->picTabBack()->setFocus();
        boxes.shown.clear();
        // Leave the refused entry with a good number so the next case starts clean.
        enterCapcode(0, "1234567");
    }
}

// Pasting must not get round the entry's ten characters: the first ten of this text are
// zeros, which the range check refuses, where the whole text would have stored 1234.
TEST_F(Form1Bindings, PastedCapcodeKeepsTheEntryLimit) {
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QApplication::clipboard()->setText("000000000001234.5");
    QTest::keySequence(e, QKeySequence::Paste);
    // The paste is cut to the entry's ten characters, leaving zeros only.
    EXPECT_EQ(e->text(), "0000000000");
    form->picTabBack()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Please insert a number between 1 to 2031615"});
    // 0 fails the 1..2031615 range, so nothing reaches the table.
    EXPECT_EQ(form->table(), factoryImage());
}

TEST_F(Form1Bindings, InvalidCapcodeSetsValidationFailedAndAKeyClearsIt) {
    enterCapcode(0, "2031615");
    EXPECT_TRUE(form->ValidationFailed);
    EXPECT_EQ(form->table(), factoryImage());
    // Any key typed into the entry resets the flag.
    QTest::keyClick(form->txtAddr(0), Qt::Key_1);
    EXPECT_FALSE(form->ValidationFailed);
}

TEST_F(Form1Bindings, EnterMovesTheFocusToTheBackground) {
    QLineEdit* e = form->txtAddr(4);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "16");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->picTabBack());
    EXPECT_EQ(e->text(), "0000016");
    // Slot 4 is the first slot of pair 2, whose record starts at 176 + 8 × 2 = 192, so its three
    // capcode bytes are 193–195. The entry shows 16 padded to seven digits.
    EXPECT_EQ(form->table()[193], 0x00);
    EXPECT_EQ(form->table()[194], 0x80);
    EXPECT_EQ(form->table()[195], 0x10);
}

TEST_F(Form1Bindings, MouseOverTheBackgroundChecksTheEntry) {
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "abc");
    // Hovering over the background runs the same check as leaving the entry, without any focus
    // change.
    QTest::mouseMove(form->picTabBack(), QPoint(2, 2));
    QApplication::processEvents();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a numeric!"});
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

TEST_F(Form1Bindings, SwitchingToWriteModeChecksTheEntryOnce) {
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "1234575");
    form->selectWriteMode();  // by code: the option button does not take the focus
    // Switching mode by code checks the entry being edited once. 1234575 is accepted, so no
    // message appears and the other slots keep the factory 1234567.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(form->txtAddr(0)->text(), "1234575");
    for (int s = 1; s < 16; ++s) EXPECT_EQ(form->txtAddr(s)->text(), "1234567") << s;

    form->selectModifyMode();
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "abc");
    form->selectWriteMode();
    // Here the check refuses "abc": one message, the flag is set, and the entry shows the stored
    // 1234575 again.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a numeric!"});
    EXPECT_TRUE(form->ValidationFailed);
    EXPECT_EQ(form->txtAddr(0)->text(), "1234575");  // the stored capcode
}

}  // namespace
}  // namespace tevra::test
