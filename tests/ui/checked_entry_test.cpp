// The checked entry on its own, with the kinds of rule the window's entries use: a focus-lost
// check (capcodes, frequency), a check after every key (frequency, password) and a box that
// keeps its text when it gains the focus (prompts).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include "board/testing/recording_message_boxes.h"
#include "ui/checked_entry.h"
#include "ui/entry_box.h"

namespace tevra::test {
namespace {

// What the window system does when a window takes the keyboard: the platform's focus window
// and the application's active window.
bool activate(QWidget* w) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

EntryOutcome refusal(const char* message) {
    EntryOutcome o;
    o.messages = {message};
    o.warning = true;
    o.reload = true;
    o.setValidationFailed = true;
    o.refocus = true;
    return o;
}

class CheckedEntry : public ::testing::Test {
  protected:
    RecordingMessageBoxes boxes;
    bool validationFailed = false;
    QWidget window;
    QWidget* background = new QWidget(&window);
    EntryBox* entry = new EntryBox(&window);
    EntryBox* other = new EntryBox(&window);
    EntryChecks checks{background, boxes, validationFailed};
    std::vector<std::string> checked;  // texts the rule saw
    int reloads = 0;
    std::size_t boxesAtReload = 0;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w :
             {background, static_cast<QWidget*>(entry), static_cast<QWidget*>(other)}) {
            layout->addWidget(w);
        }
        background->setFocusPolicy(Qt::StrongFocus);
        window.show();
        ASSERT_TRUE(activate(&window));
    }

    EntryRule rule(const std::function<EntryOutcome(const std::string&)>& check) {
        EntryRule r;
        r.focusLost = [this, check](const std::string& text) {
            checked.push_back(text);
            return check(text);
        };
        r.reload = [this] {
            ++reloads;
            boxesAtReload = boxes.shown.size();
            entry->setText("stored");
        };
        return r;
    }

    void focus(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
};

TEST_F(CheckedEntry, RefusalOnLeavingShowsTheMessageThenReloadsAndRefocusesEmptied) {
    checks.wire(entry, rule([](const std::string& t) {
                    return t == "ok" ? EntryOutcome{} : refusal("Please insert a numeric!");
                }));
    entry->setText("old");
    focus(entry);
    EXPECT_EQ(entry->text(), "") << "a fresh value every time";
    QTest::keyClicks(entry, "abc");
    focus(background);

    EXPECT_EQ(checked, std::vector<std::string>{"abc"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please insert a numeric!");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(boxesAtReload, 1u) << "the reload comes after the message";
    EXPECT_TRUE(validationFailed);
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(entry->text(), "");

    QTest::keyClick(entry, Qt::Key_O);
    EXPECT_FALSE(validationFailed) << "every key clears it";
    QTest::keyClick(entry, Qt::Key_K);
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), background) << "Enter leaves for the background";
    EXPECT_EQ(checked.back(), "ok");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(entry->text(), "ok") << "accepted without a reload";
}

TEST_F(CheckedEntry, RefusalAfterAKeyKeepsTheFocusAndShowsTheStoredValue) {
    EntryRule r;
    r.keyReleased = [this](const std::string& text) {
        checked.push_back(text);
        return text.find('x') == std::string::npos ? EntryOutcome{}
                                                   : refusal("Please insert a decimal numeric!");
    };
    r.reload = [this] { entry->setText("9310125"); };
    checks.wire(entry, std::move(r));
    focus(entry);
    QTest::keyClicks(entry, "93x");
    EXPECT_EQ(checked, (std::vector<std::string>{"9", "93", "93x"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a decimal numeric!"});
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(entry->text(), "9310125") << "the focus never left, so nothing empties the box";
    focus(background);
    EXPECT_EQ(checked.size(), 3u) << "this entry has no focus-lost rule";
}

TEST_F(CheckedEntry, AnOutcomeCanClearValidationFailed) {
    checks.wire(entry, rule([](const std::string&) {
                    EntryOutcome o;
                    o.reload = true;
                    o.clearValidationFailed = true;
                    return o;
                }));
    focus(entry);
    QTest::keyClicks(entry, "5");
    validationFailed = true;
    focus(background);
    EXPECT_FALSE(validationFailed);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CheckedEntry, BoxThatKeepsItsTextOnFocus) {
    int gained = 0;
    EntryRule r = rule([](const std::string&) { return EntryOutcome{}; });
    r.emptyOnFocus = false;
    r.keyClearsValidation = false;
    r.focusGained = [&gained] { ++gained; };
    checks.wire(entry, std::move(r));
    entry->setText("SLEEP");
    focus(entry);
    EXPECT_EQ(entry->text(), "SLEEP");
    EXPECT_EQ(gained, 1);
    validationFailed = true;
    QTest::keyClick(entry, Qt::Key_End);
    EXPECT_TRUE(validationFailed);
}

TEST_F(CheckedEntry, CharacterWithoutASingleByteGetsItsOwnOutcome) {
    int refusedAsNotLatin1 = 0;
    EntryRule r = rule([](const std::string&) { return EntryOutcome{}; });
    r.emptyOnFocus = false;
    r.notLatin1 = [&refusedAsNotLatin1] {
        ++refusedAsNotLatin1;
        return refusal("Please insert Latin-1 characters only!");
    };
    checks.wire(entry, std::move(r));
    focus(entry);
    entry->setText(QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));  // "café €"
    focus(background);
    EXPECT_EQ(refusedAsNotLatin1, 1);
    EXPECT_TRUE(checked.empty()) << "the check never saw the text";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert Latin-1 characters only!"});
    EXPECT_EQ(entry->text(), "stored");
    EXPECT_EQ(QApplication::focusWidget(), entry);

    entry->setText(QString::fromUtf8("caf\xC3\xA9"));  // Latin-1 has the é
    focus(background);
    EXPECT_EQ(checked, std::vector<std::string>{"caf\xE9"});
    EXPECT_EQ(refusedAsNotLatin1, 1);
}

TEST_F(CheckedEntry, NoRuleRunsWhilePausedWhileAMessageIsOpenOrForAMenu) {
    checks.wire(entry, rule([](const std::string&) { return refusal("Invalid Capcode!"); }));
    checks.wire(other, rule([](const std::string&) { return EntryOutcome{}; }));

    focus(entry);
    QTest::keyClicks(entry, "5");
    checks.setPaused(true);
    focus(other);
    EXPECT_TRUE(checked.empty());
    focus(entry);
    EXPECT_EQ(entry->text(), "5") << "a hop while paused does not empty the entry";
    checks.setPaused(false);

    // A menu opening over the entry is no leaving, nor is its closing a new move into it.
    {
        QMenu menu;
        menu.addAction("Read");
        menu.popup(entry->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        menu.close();
        QApplication::processEvents();
    }
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(entry->text(), "5");

    // While the refusal's box is open, focus moves run no second check.
    other->setText("typed");
    boxes.whileOpen = [this](const RecordingMessageBoxes::Shown&) {
        other->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        background->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    };
    focus(background);
    EXPECT_EQ(checked.size(), 1u);
    EXPECT_EQ(other->text(), "typed");
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(entry->text(), "") << "refocused and emptied, although no new gain ran";
}

// With no window manager, a click lands in an inactive window: the entry gets the focus only
// as the window is activated, with that reason. It is a move into the entry all the same.
TEST_F(CheckedEntry, ClickThatActivatesTheWindowMovesIntoTheEntry) {
    checks.wire(entry, rule([](const std::string&) { return EntryOutcome{}; }));
    checks.wire(other, rule([](const std::string&) { return EntryOutcome{}; }));
    entry->setText("1234567");
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(activate(&elsewhere));

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      entry->mapTo(&window, entry->rect().center()));
    ASSERT_TRUE(activate(&window));  // what the X server's focus change brings
    ASSERT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(entry->text(), "") << "moved into: emptied for a fresh value";
    QTest::keyClicks(entry, "1999999");
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(checked, std::vector<std::string>{"1999999"});

    // A click on the other entry while the window is inactive again: the first one is left.
    focus(entry);
    QTest::keyClicks(entry, "42");
    ASSERT_TRUE(activate(&elsewhere));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      other->mapTo(&window, other->rect().center()));
    ASSERT_TRUE(activate(&window));
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(checked, (std::vector<std::string>{"1999999", "42"}));
}

// An entry empties once when the technician moves into it, never while typing in it, whatever
// focus the window system takes away and gives back in between.
TEST_F(CheckedEntry, TypingSurvivesLateFocusEvents) {
    checks.wire(entry, rule([](const std::string&) { return EntryOutcome{}; }));
    entry->setText("old");
    focus(entry);
    QTest::keyClicks(entry, "9");
    // The window deactivated and activated again (a window manager settling, another program).
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(activate(&elsewhere));
    ASSERT_TRUE(activate(&window));
    QTest::keyClicks(entry, "87");
    // A message box opened and closed while typing.
    {
        QMessageBox box(QMessageBox::Information, "x", "x", QMessageBox::Ok, &window);
        box.show();
        ASSERT_TRUE(activate(&box));
        box.close();
        ASSERT_TRUE(activate(&window));
    }
    ASSERT_EQ(QApplication::focusWidget(), entry);
    QTest::keyClicks(entry, "654321");
    EXPECT_EQ(entry->text(), "987654321");
    EXPECT_TRUE(checked.empty()) << "nothing left the entry";
    focus(background);
    EXPECT_EQ(checked, std::vector<std::string>{"987654321"});
}

}  // namespace
}  // namespace tevra::test
