// The prompt rows, the logo, their alignment and "Default" buttons, the logo font and the
// language list of the real main window, driven by typing, clicking and choosing list entries.
#include <QAbstractItemView>
#include <QClipboard>
#include <QPushButton>

#include <cstring>

#include "settings/prompts.h"
#include "support/languages.h"
#include "ui/entry_box.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

// Returns the 20 bytes of prompt row `row`: rows start at byte 256 and take 20 bytes each, so row
// 14 spans bytes 536 to 555. The tests read byte 0's low nibble as the start column, byte 1 as the
// length, and the text from byte 2.
std::string rowBytes(const PagerTable& t, int row) {
    return std::string(reinterpret_cast<const char*>(t.data()) + 256 + 20 * row, 20);
}

// Copies the named language set over the prompt rows from byte 256 on, and puts the set's code
// into the low nibble of bytes 58 and 62, keeping their high nibbles. By default it starts from
// the factory image.
PagerTable withLanguageSet(std::string_view name, PagerTable t = factoryImage()) {
    const std::size_t lang = languageNamed(name);
    const LanguageSet& set = languageSet(lang);
    std::memcpy(t.data() + 256, set.data(), set.size());
    const std::uint8_t code = builtInLanguages()[lang].code;
    t[58] = static_cast<std::uint8_t>((t[58] & 0xF0) | code);
    t[62] = static_cast<std::uint8_t>((t[62] & 0xF0) | code);
    return t;
}

class Form1Prompts : public Form1Fixture {
  protected:
    // Counts openTransferWindow calls, so a test can see whether a pager command went through
    // without a real transfer window.
    int transfers = 0;

    void SetUp() override {
        Form1Fixture::SetUp();
        Form1::Hooks hooks;
        // The hooks are replaced only after the base SetUp has created the form.
        hooks.openTransferWindow = [this](TransferOpCode) { ++transfers; };
        form->setHooks(std::move(hooks));
    }

    EntryBox* box(int row) const {
        return form->ctl<EntryBox>(QStringLiteral("txtPrompt(%1)").arg(row));
    }

    void click(const QString& name) {
        QWidget* w = form->control(name);
        ASSERT_TRUE(w) << name.toStdString();
        // Clicks at the widget's centre, then processes events so focus changes and slots finish
        // before the next step.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }

    // The panel that holds `row`'s box in front, through its tab button.
    void showPanelOf(int row) {
        // Row 0, the logo, lives on the panel brought up by "EMoptStatus", and the other rows on
        // the one brought up by "EMoptPrompts". A tab button hides once clicked, so it is clicked
        // only while visible, which keeps the wanted panel in front.
        const QString tab = row == 0 ? "EMoptStatus" : "EMoptPrompts";
        if (form->control(tab)->isVisible()) click(tab);
    }

    // Clicks into the box of `row`, selects its text and types `keys` over it.
    void typeInto(int row, const QString& keys) {
        showPanelOf(row);
        click(QStringLiteral("txtPrompt(%1)").arg(row));
        // Ctrl+A selects the old text so the typed keys replace it; with no keys, Delete clears
        // the selection.
        QTest::keyClick(box(row), Qt::Key_A, Qt::ControlModifier);
        if (keys.isEmpty()) {
            QTest::keyClick(box(row), Qt::Key_Delete);
        } else {
            // Key by key; characters QTest has no key for come as a key carrying the text.
            for (const QChar ch : keys) {
                // Characters below 0x100 go through keyClicks. Others, such as the euro sign, are
                // sent as Key_unknown carrying the text, so the box still receives them as input.
                if (ch.unicode() < 0x100) {
                    QTest::keyClicks(box(row), QString(ch));
                } else {
                    QTest::sendKeyEvent(QTest::Click, box(row), Qt::Key_unknown, QString(ch),
                                        Qt::NoModifier);
                }
            }
        }
    }

    void leaveWithEnter(int row) {
        // Return makes the box give up focus, which stores its row; the tests then expect the
        // focus on picTabBack.
        QTest::keyClick(box(row), Qt::Key_Return);
        QApplication::processEvents();
    }

    // Opens the list with a click and picks entry `index` with the keys, as a technician may.
    void choose(const QString& name, int index) {
        auto* combo = form->ctl<QComboBox>(name);
        click(name);
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible()) << name.toStdString();
        // Steps from the popup's current row to `index` with one Down or Up per row, then commits
        // with Return. The assertions check that the popup closed and the list took the index.
        const int from = view->currentIndex().row();
        for (int i = from; i < index; ++i) QTest::keyClick(view, Qt::Key_Down);
        for (int i = from; i > index; --i) QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_FALSE(view->isVisible());
        ASSERT_EQ(combo->currentIndex(), index) << name.toStdString();
    }
};

TEST_F(Form1Prompts, EveryBoxStoresItsOwnRowWhenLeft) {
    // All 29 prompt rows, 0 to 28, row 0 being the logo.
    for (int row = 0; row < 29; ++row) {
        SCOPED_TRACE(row);
        const PagerTable before = form->table();
        const QString word = QStringLiteral("Row %1").arg(row);
        // Two leading blanks become start column 3 and the trailing blanks are dropped. For row 0,
        // "Row 0" stores a low nibble of 3, a length of 5 and the five letters, and the high
        // nibble of byte 0 is kept.
        typeInto(row, "  " + word + "  ");
        EXPECT_EQ(form->CurrentPrompt, row);
        leaveWithEnter(row);
        EXPECT_EQ(QApplication::focusWidget(), form->picTabBack());
        const PagerTable& t = form->table();
        const std::size_t at = 256 + 20 * static_cast<std::size_t>(row);
        EXPECT_EQ(t[at], (before[at] & 0xF0) | 3) << "two leading blanks: start column 3";
        EXPECT_EQ(t[at + 1], word.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + at + 2,
                              static_cast<std::size_t>(word.size())),
                  word.toStdString());
        // In the first 912 bytes, only the row's start byte, length byte and text bytes may
        // change; even the row's bytes past the new text must stay as they were.
        for (std::size_t i = 0; i < 912; ++i) {
            if (i < at || i >= at + 2 + static_cast<std::size_t>(word.size())) {
                ASSERT_EQ(t[i], before[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(box(row)->text(), "  " + word) << "shown again without the trailing blanks";
    }
    // Nothing is recorded in boxes.shown over the whole loop, so no row raised a message.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Form1Prompts, RowRulesAtTheBoxes) {
    // The expected byte0 includes the row's high nibble. Row 14 typed with 15 blanks is capped at
    // column 15 (0x4F), so 14 blanks are shown. Row 27's 20 letters keep 18, the text capacity of
    // a 20-byte row after its two header bytes. The last case stores the three typed characters as
    // three single bytes and shows them back unchanged.
    struct Case {
        int row;
        QString typed;  // empty: enter and leave without typing
        std::uint8_t byte0;
        std::string text;
        QString shownAfter;
    } cases[] = {
        {0, {}, 0x05, "ZENTRA", "    ZENTRA"},  // the set's trailing blanks are dropped
        {13, {}, 0x01, "TONE ONLY", "TONE ONLY"},
        {14, QString(15, ' ') + "AB", 0x4F, "AB", QString(14, ' ') + "AB"},
        {27, "ABCDEFGHIJKLMNOPQRST", 0x41, "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},
        {2, "lower case", 0x41, "lower case", "lower case"},
        {3, QString::fromUtf8("\xC3\x89T\xC3\x89"), 0x41, "\xC9T\xC9",
         QString::fromUtf8("\xC3\x89T\xC3\x89")},
    };
    // An empty `typed` only enters and leaves the box, so the existing row is stored again from
    // what the box shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.typed.isEmpty()) {
            showPanelOf(c.row);
            click(QStringLiteral("txtPrompt(%1)").arg(c.row));
        } else {
            typeInto(c.row, c.typed);
        }
        leaveWithEnter(c.row);
        const std::string row = rowBytes(form->table(), c.row);
        EXPECT_EQ(static_cast<std::uint8_t>(row[0]), c.byte0);
        EXPECT_EQ(static_cast<std::uint8_t>(row[1]), c.text.size());
        EXPECT_EQ(row.substr(2, c.text.size()), c.text);
        EXPECT_EQ(box(c.row)->text(), c.shownAfter);
    }
    // Typing stops at the box's limit.
    EXPECT_EQ(box(5)->toolTip().toStdString(), kPromptCutTip);
}

// A box takes no more than its row holds, typed or pasted, so what it shows is what is stored.
TEST_F(Form1Prompts, BoxesTakeWhatTheirRowHolds) {
    click("EMoptStatus");
    choose("cbologo", 1);  // Small Font: the logo box takes 20 characters, as the prompts do
    // The clipboard text is 20 characters, two more than a row's text holds.
    QApplication::clipboard()->setText("ACME PAGING SERVICES");
    const struct {
        int row;
        QString typed;  // empty: pasted
        QString shown;
    } cases[] = {
        {0, "ACME PAGING SERVICES", "ACME PAGING SERVIC"},
        {5, QString(25, 'X'), QString(18, 'X')},
        {6, "  ABCDEFGHIJKLMNOPQRSTU", "  ABCDEFGHIJKLMNOPQR"},  // 20 in the box, 18 of them text
        {8, {}, "ACME PAGING SERVIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.typed.isEmpty()) {
            // Typing a blank first enters the box and shows its panel; then Ctrl+A and Ctrl+V
            // paste over it, and the paste is cut like typing.
            typeInto(c.row, " ");
            QTest::keyClick(box(c.row), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box(c.row), Qt::Key_V, Qt::ControlModifier);
        } else {
            typeInto(c.row, c.typed);
        }
        EXPECT_EQ(box(c.row)->text(), c.shown);
        leaveWithEnter(c.row);
        EXPECT_EQ(box(c.row)->text(), c.shown) << "stored as shown";
        // The stored row text equals what the box shows, both before and after leaving it.
        EXPECT_EQ(QString::fromLatin1(promptRowText(form->table(), c.row)), c.shown);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// After a refused prompt the technician corrects it: the next command runs.
TEST_F(Form1Prompts, CorrectedPromptLetsTheNextCommandRun) {
    // The euro sign has no Latin-1 byte. Leaving with Enter raises the message once, sets
    // ValidationFailed and keeps the focus in box 7.
    typeInto(7, QString::fromUtf8("MEMO \xE2\x82\xAC"));  // "MEMO €"
    leaveWithEnter(7);
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Please insert Latin-1 characters only!"});
    ASSERT_TRUE(form->ValidationFailed);
    ASSERT_EQ(QApplication::focusWidget(), box(7));
    QTest::keyClick(box(7), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box(7), "MEMO EUR");
    // The flag is cleared by a key typed in the box itself, before leaving, so the corrected row
    // is stored normally.
    EXPECT_FALSE(form->ValidationFailed) << "a key typed in the box clears it";
    leaveWithEnter(7);
    EXPECT_FALSE(form->ValidationFailed);
    EXPECT_EQ(promptRowText(form->table(), 7), "MEMO EUR");
    // The Write command now reaches the transfer hook, and boxes.shown still holds only the one
    // earlier message.
    form->pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// Here the box is never left with Enter: the Write command itself validates the open box, refuses
// it, leaves the table byte for byte, and puts the stored text back in the box.
TEST_F(Form1Prompts, CharacterWithoutALatin1ByteIsRefusedAndTheRowKept) {
    const PagerTable before = form->table();
    typeInto(7, QString::fromUtf8("MEMO \xE2\x82\xAC"));  // "MEMO €"
    form->pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert Latin-1 characters only!"});
    EXPECT_EQ(form->table(), before);
    EXPECT_EQ(box(7)->text(), "    MOVE TO MEMO") << "the stored text";
    EXPECT_EQ(QApplication::focusWidget(), box(7));
    // The refusal swallows the first command, and only the next Write reaches the hook.
    EXPECT_EQ(transfers, 0) << "the command after a refusal does nothing";
    form->pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(transfers, 1);
}

TEST_F(Form1Prompts, AlignmentButtonsAlignTheLastBoxEnteredAndTheRowIsStoredOnLeaving) {
    struct Case {
        const char* button;
        int startColumn;  // "SLEEP" in a 20-character box
    } cases[] = {{"optCenter(0)", 8}, {"optRight(0)", 15}, {"optLeft(0)", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        showPanelOf(14);
        click("txtPrompt(14)");
        // The alignment button takes the click but hands focus back to box 14; the aligned row is
        // stored only when Enter leaves the box.
        click(c.button);
        EXPECT_EQ(QApplication::focusWidget(), box(14)) << "focus goes back to the box";
        EXPECT_EQ(box(14)->text(), QString(c.startColumn - 1, ' ') + "SLEEP");
        leaveWithEnter(14);
        // Byte 0 holds 0x40 combined with the start column, and byte 1 holds the length of 5.
        EXPECT_EQ(form->table()[256 + 20 * 14], 0x40 | c.startColumn);
        EXPECT_EQ(form->table()[256 + 20 * 14 + 1], 5);
    }
}

// The switch to "Prompts Edit" puts the focus in its first box: the panel's buttons act on
// that box, never on the logo of the panel behind.
TEST_F(Form1Prompts, PanelButtonsActOnTheBoxTheSwitchFocuses) {
    EXPECT_EQ(form->CurrentPrompt, 0);
    const PagerTable before = form->table();
    const std::string row1 = promptRowText(before, 1);
    // Bringing up the Prompts panel focuses box 1 and makes it CurrentPrompt, so the right-align
    // button acts on row 1 and not on the logo.
    click("EMoptPrompts");
    EXPECT_EQ(QApplication::focusWidget(), box(1));
    EXPECT_EQ(form->CurrentPrompt, 1);
    click("optRight(0)");
    click("EMoptStatus");  // the focus leaves the box: its row is stored
    // alignedPromptText gives the expected right-aligned text for row 1 at kPromptLimit.
    EXPECT_EQ(promptRowText(form->table(), 1),
              alignedPromptText(row1, kPromptLimit, PromptAlignment::Right));
    EXPECT_EQ(rowBytes(form->table(), 0), rowBytes(before, 0)) << "the logo stays";
}

TEST_F(Form1Prompts, LogoButtonsCentreOnTheLogoFontsLimit) {
    // Entering a prompt box first: the logo's own buttons still act on the logo.
    typeInto(14, "SLEEP");
    click("EMoptStatus");
    click("optRight(1)");
    EXPECT_EQ(form->CurrentPrompt, 0);
    EXPECT_EQ(QApplication::focusWidget(), box(0));
    EXPECT_EQ(box(0)->text(), QString(9, ' ') + "ZENTRA");
    click("optCenter(1)");
    leaveWithEnter(0);
    EXPECT_EQ(form->table()[256], 0x05) << "the built-in start column in Large Font";

    choose("cbologo", 1);
    click("optCenter(1)");
    leaveWithEnter(0);
    // In Small Font the logo box holds 20 characters, so centring the 6 letters of "ZENTRA" puts
    // (20 - 6) / 2 = 7 blanks first, which is start column 8.
    EXPECT_EQ(form->table()[256], 0x08) << "centred on 20 in Small Font";
    // Row 14 was typed with no leading blank, so its start column is 1; the row was stored when
    // the focus moved from it to the panel button.
    EXPECT_EQ(form->table()[14 * 20 + 256] & 0x0F, 1) << "row 14 stored when it was left";
}

TEST_F(Form1Prompts, LogoFontSetsTheLimitBoldAndWidthButKeepsTheText) {
    auto* logo = box(0);
    EXPECT_TRUE(logo->font().bold());
    click("EMoptStatus");
    choose("cbologo", 1);
    // Byte 63's low nibble is 2 for Small Font and 0 for Large Font.
    EXPECT_EQ(form->table()[63] & 0x0F, 2);
    EXPECT_FALSE(logo->font().bold());
    const int smallWidth = logo->width();
    typeInto(0, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(logo->text(), "ABCDEFGHIJKLMNOPQR");
    leaveWithEnter(0);

    choose("cbologo", 0);
    EXPECT_EQ(form->table()[63] & 0x0F, 0);
    EXPECT_TRUE(logo->font().bold());
    EXPECT_EQ(logo->text(), "ABCDEFGHIJKLMNOPQR") << "the stored text stays in the box";
    EXPECT_LT(logo->width(), smallWidth) << "sized for 16 blanks instead of 21";
    // Too long for the narrower box, it shows from its start: its first character stands at
    // the box's left edge.
    logo->grab();
    EXPECT_EQ(logo->cursorPositionAt(QPoint(3, logo->height() / 2)), 0);
    // In Large Font typing stops at 15 characters, while the 18 characters kept from Small Font
    // stay in the box.
    typeInto(0, QString(17, 'L'));
    EXPECT_EQ(logo->text(), QString(15, 'L')) << "only typing is limited";

    // A table with the small font: the reload applies it.
    PagerTable t = factoryImage();
    // A loaded table whose byte 63 is 0x02 selects Small Font on reload, and the logo's typing
    // limit becomes 20.
    t[63] = 0x02;
    loadTable(t);
    EXPECT_EQ(text("cbologo"), "Small Font");
    EXPECT_EQ(logo->typingLimit(), 20);
}

TEST_F(Form1Prompts, DefaultPutsBackTheEnglishRowOfTheLastBoxEntered) {
    // Loads the factory image with the Spanish set, then asks Default to restore row 5 only.
    loadTable(withLanguageSet("Spainish"));
    const PagerTable before = form->table();
    showPanelOf(5);
    click("txtPrompt(5)");
    click("optDefault(0)");
    // Row 5 gets the factory image's bytes back, while the other 28 rows and the language list
    // stay as loaded.
    EXPECT_EQ(rowBytes(form->table(), 5), rowBytes(factoryImage(), 5));
    EXPECT_EQ(box(5)->text(), "   MESSAGE DELETE");
    EXPECT_EQ(QApplication::focusWidget(), box(5));
    for (int row = 0; row < 29; ++row) {
        if (row != 5) {
            EXPECT_EQ(rowBytes(form->table(), row), rowBytes(before, row)) << row;
        }
    }
    EXPECT_EQ(text("cboLng"), "Spainish") << "the language stays";
}

TEST_F(Form1Prompts, LanguagePickCopiesItsSetAlsoWhenPickedAgain) {
    typeInto(3, "EDITED");
    leaveWithEnter(3);
    click("EMoptStatus");
    choose("cboLng", 1);
    // Spanish has code 5, written into both bytes 58 and 62, and byte 62's high nibble stays as in
    // the factory image. The 580 compared bytes are the 29 rows of 20 bytes.
    EXPECT_EQ(form->table()[58] & 0x0F, 5);
    EXPECT_EQ(form->table()[62] & 0x0F, 5);
    EXPECT_EQ(form->table()[62] & 0xF0, factoryImage()[62] & 0xF0);
    EXPECT_EQ(std::memcmp(form->table().data() + 256, languageSetNamed("Spainish").data(), 580), 0);
    EXPECT_EQ(box(1)->text(), "    SIN MESAJES");

    typeInto(3, "EDITED");
    leaveWithEnter(3);
    click("EMoptStatus");
    // In Qt, choosing the entry that is already current emits no currentIndexChanged, yet the set
    // is copied again and undoes the edit to row 3.
    choose("cboLng", 1);  // the same language: its rows come back
    EXPECT_EQ(std::memcmp(form->table().data() + 256, languageSetNamed("Spainish").data(), 580), 0);

    const struct {
        int index;
        std::string_view lang;
        std::uint8_t code;
    } picks[] = {{2, "French", 6}, {3, "Portuguese", 7}, {0, "English", 2}};
    for (const auto& p : picks) {
        choose("cboLng", p.index);
        EXPECT_EQ(form->table()[58] & 0x0F, p.code);
        EXPECT_EQ(form->table()[62] & 0x0F, p.code);
        EXPECT_EQ(std::memcmp(form->table().data() + 256, languageSetNamed(p.lang).data(), 580), 0);
    }
    // Ending on English, code 2, gives back the whole factory image, so a language pick changes
    // only bytes 58 and 62 and the rows.
    EXPECT_EQ(form->table(), factoryImage());
}

TEST_F(Form1Prompts, ReloadShowsTheStoredLanguageAndKeepsTheRows) {
    // A pager with Spanish rows of its own.
    PagerTable pager = withLanguageSet("Spainish");
    // Writes "PROPIO" over the first six text bytes of row 4, leaving its start and length bytes
    // and the rest of the row as they were.
    std::memcpy(pager.data() + 256 + 20 * 4 + 2, "PROPIO", 6);
    loadTable(pager);
    EXPECT_EQ(text("cboLng"), "Spainish");
    // Loading into the window changes no byte of the table.
    EXPECT_EQ(form->table(), pager) << "a verify right after the read succeeds";
    EXPECT_EQ(box(4)->text(), "  PROPIOQ. MENSAJE");

    // Edited rows survive a reload from a band choice.
    typeInto(9, "MI HORA");
    leaveWithEnter(9);
    const PagerTable edited = form->table();
    // Choosing another band reloads the window, but the rows, including the edited row 9, keep
    // their bytes.
    form->ctl<QComboBox>("cboDft")->setCurrentIndex(1);
    EXPECT_EQ(std::memcmp(form->table().data() + 256, edited.data() + 256, 580), 0);
    EXPECT_EQ(box(9)->text(), "MI HORA");

    // A code that is none of the four keeps the list where it was.
    PagerTable unknown = factoryImage();
    // Code 3 is none of the four language codes 2, 5, 6 and 7. The list keeps its last entry, and
    // the table keeps both the code and the rows it came with.
    unknown[62] = (unknown[62] & 0xF0) | 0x03;
    loadTable(unknown);
    EXPECT_EQ(text("cboLng"), "Spainish");
    EXPECT_EQ(form->table()[62] & 0x0F, 3);
    EXPECT_EQ(std::memcmp(form->table().data() + 256, unknown.data() + 256, 580), 0);
}

TEST_F(Form1Prompts, DateDisplayMethodThroughTheList) {
    click("EMoptStatus");
    choose("cboCtl(6)", 1);
    // Entry 1 sets bit 0x08 of byte 59 and entry 0 clears it, and byte 59's other bits stay as in
    // the factory image.
    EXPECT_EQ(form->table()[59], factoryImage()[59] | 0x08);
    choose("cboCtl(6)", 0);
    EXPECT_EQ(form->table()[59], factoryImage()[59] & ~0x08);
}

TEST_F(Form1Prompts, WriteModeLocksEveryPromptControl) {
    // Write mode disables all 29 prompt boxes and every alignment, Default and list control of the
    // prompts.
    form->selectWriteMode();
    for (int row = 0; row < 29; ++row) {
        EXPECT_FALSE(box(row)->isEnabled()) << row;
    }
    for (const char* name : {"optLeft(0)", "optCenter(0)", "optRight(0)", "optDefault(0)",
                             "optLeft(1)", "optCenter(1)", "optRight(1)", "cboLng", "cbologo"}) {
        EXPECT_FALSE(form->control(name)->isEnabled()) << name;
    }
    const PagerTable before = form->table();
    // Keys, clicks, a list key and a focus move that would otherwise store a row all follow, and
    // the table must stay unchanged byte for byte.
    QTest::keyClicks(box(0), "XYZ");
    click("EMoptStatus");
    click("optRight(1)");
    click("cboLng");
    QTest::keyClick(form->control("cboLng"), Qt::Key_Down);
    click("EMoptPrompts");
    click("optDefault(0)");
    click("txtPrompt(3)");
    QTest::keyClicks(box(3), "XYZ");
    form->picTabBack()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(form->table(), before);
}

}  // namespace
}  // namespace tevra::test
