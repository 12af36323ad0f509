// A Pager command commits the entry being edited itself, once, before it looks at
// ValidationFailed: what the entries show is what gets written, even when focus events were
// swallowed on the way.
#include <QMenu>

#include "settings/capcode.h"
#include "ui/form1_capcodes.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

class CommandCommit : public Form1Fixture {
  protected:
    int windowsOpened = 0;

    void SetUp() override {
        Form1Fixture::SetUp();
        Form1::Hooks hooks;
        hooks.openTransferWindow = [this](TransferOpCode) { ++windowsOpened; };
        form->setHooks(std::move(hooks));
    }

    // Types into entry `slot`; a menu then opens over it, which runs no check (the command
    // comes from the menu).
    void typeWithoutLeaving(int slot, const QString& text, bool menuOpen) {
        QLineEdit* e = form->txtAddr(slot);
        e->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(e, text);
        if (menuOpen) {
            form->mnuPager()->popup(form->mapToGlobal(QPoint(10, 10)));
            QApplication::processEvents();
        }
    }
};

TEST_F(CommandCommit, TypedCapcodeReachesTheTableBeforeTheCommand) {
    for (const bool menuOpen : {false, true}) {
        const QString typed = menuOpen ? "1500002" : "1500001";
        typeWithoutLeaving(2, typed, menuOpen);
        form->pagerCommand(TransferOpCode::Verify);
        form->mnuPager()->close();
        EXPECT_EQ(storedCapcode(form->table(), 2, pairTypes(*form)), typed.toDouble()) << menuOpen;
    }
    EXPECT_EQ(windowsOpened, 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CommandCommit, RefusedEntryStopsTheCommandWithOneBox) {
    for (const bool menuOpen : {false, true}) {
        boxes.clear();
        typeWithoutLeaving(3, "abc", menuOpen);
        form->pagerCommand(TransferOpCode::Read);
        form->mnuPager()->close();
        ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a numeric!"}) << menuOpen;
        EXPECT_EQ(windowsOpened, 0);
        EXPECT_FALSE(form->ValidationFailed);
        EXPECT_EQ(QApplication::focusWidget(), form->txtAddr(3));
        // The entry is empty for a fresh number; the next command runs.
        form->txtAddr(3)->setText("1234567");
        form->pagerCommand(TransferOpCode::Read);
        EXPECT_EQ(windowsOpened, 1);
        windowsOpened = 0;
    }
}

}  // namespace
}  // namespace tevra::test
