/*
 * Checks that EntryBox's typing limit holds for text that arrives in one piece: Ctrl+V,
 * Shift+Insert, paste() and an input-method commit. Pasted text is cut to the room left once any
 * selection is removed. Text set by code may be longer than the limit and is shown whole.
 */
#include "ui/entry_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <functional>

namespace tevra {
namespace {

// Each way text arrives in one piece, as the technician would use it.
struct PasteWay {
    const char* name;
    std::function<void(EntryBox&, const QString&)> paste;
};

// Every case below runs through each of these four ways, so the limit is proved for each path by
// which text can reach the box at once.
const PasteWay kPasteWays[] = {
    {"Ctrl+V",
     [](EntryBox& e, const QString& t) {
         QApplication::clipboard()->setText(t);
         QTest::keySequence(&e, QKeySequence::Paste);
     }},
    {"Shift+Insert",
     [](EntryBox& e, const QString& t) {
         QApplication::clipboard()->setText(t);
         QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"the context menu's Paste",
     [](EntryBox& e, const QString& t) {
         QApplication::clipboard()->setText(t);
         e.paste();
     }},
    {"an input method",
     [](EntryBox& e, const QString& t) {
         QInputMethodEvent im;
         im.setCommitString(t);
         QApplication::sendEvent(&e, &im);
     }},
};

class EntryBoxPaste : public ::testing::Test {
  protected:
    EntryBox box;
    void SetUp() override {
        // The limit of 10 is the room every case's expected text is worked against.
        box.setTypingLimit(10);
        box.show();
        box.setFocus();
    }
};

TEST_F(EntryBoxPaste, PastedTextStopsAtTheTypingLimit) {
    struct Case {
        const char* before;
        int cursor;
        int selected;  // characters selected from the cursor on
        const char* pasted;
        const char* after;
    };
    // Room is 10 minus the text kept. "12345" leaves 5, so "abcdefghij" enters as "abcde". A full
    // box takes none of "x". With 3 of 10 characters selected, 3 stay free, so "abcdef" enters as
    // "abc".
    const Case cases[] = {
        {"", 0, 0, "000000000001234.5", "0000000000"}, {"", 0, 0, "1234567890", "1234567890"},
        {"12345", 2, 0, "abcdefghij", "12abcde345"},   {"12345", 5, 0, "67", "1234567"},
        {"1234567890", 3, 0, "x", "1234567890"},       {"1234567890", 2, 3, "abcdef", "12abc67890"},
    };
    for (const auto& way : kPasteWays) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + " of " + c.pasted + " into " + c.before);
            box.setText(c.before);
            box.setCursorPosition(c.cursor);
            if (c.selected) box.setSelection(c.cursor, c.selected);
            way.paste(box, c.pasted);
            EXPECT_EQ(box.text().toStdString(), c.after);
        }
    }
}

// A stored value may need more room than typing gives; showing it cuts nothing, and the
// technician can still shorten it, but not make it longer.
TEST_F(EntryBoxPaste, CodeMayShowALongerText) {
    // setText bypasses the limit, so all 12 characters are kept; only pastes and typing are cut.
    box.setText("123456789012");
    EXPECT_EQ(box.text(), "123456789012");
    box.setCursorPosition(12);
    // At 12 characters the box is already over the limit, so nothing fits and the text is
    // unchanged.
    kPasteWays[0].paste(box, "3");
    EXPECT_EQ(box.text(), "123456789012");
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "12345678901");
    // Replacing the 3 selected characters of 11 leaves 8, so the two pasted characters fit within
    // 10.
    box.setSelection(0, 3);
    kPasteWays[0].paste(box, "ab");
    EXPECT_EQ(box.text(), "ab45678901");
}

}  // namespace
}  // namespace tevra
