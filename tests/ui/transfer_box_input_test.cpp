// The main window after a transfer's message box, with the real box closed by Enter and the
// click and keys delivered through the window system. Input given while the program is busy
// waits in a queue: the click into the main window may be queued right behind the Enter that
// closes the box, and the keys after it may even have been sent to the box.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <string>

#include "board/board_messages.h"
#include "board/testing/fake_clock.h"
#include "settings/capcode.h"
#include "support/qt_test_support.h"
#include "transfer/transfer_texts.h"
#include "ui/form1_capcodes.h"
#include "ui/form1_fixture.h"
#include "ui/link_rig.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"
#include "ui/screen_walk.h"

namespace tevra::test {
namespace {

using WSI = QWindowSystemInterface;

// Queued as the platform queues what it reads while the program is busy; delivered in order
// once the program next looks.
void queueKey(QWindow* w, QEvent::Type type, int key, const QString& text = {}) {
    WSI::handleKeyEvent<WSI::AsynchronousDelivery>(w, type, key, Qt::NoModifier, text);
}
void queueClick(QWindow* w, QPoint at) {
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(w, at, w->mapToGlobal(at), Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
    WSI::handleMouseEvent<WSI::AsynchronousDelivery>(w, at, w->mapToGlobal(at), Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
}
void queueTyping(QWindow* w, const std::string& text) {
    for (const char c : text) {
        queueKey(w, QEvent::KeyPress, c, QString(QChar(c)));
        queueKey(w, QEvent::KeyRelease, c, QString(QChar(c)));
    }
}

TEST(TransferBoxInput, ClickAndTypingAfterTheBoxReachTheCapcodeEntry) {
    enum class Queued {
        Nothing,         // the click and the keys come once the box is gone
        Click,           // the click is queued behind the Enter, the keys come later
        ClickAndTyping,  // the keys too, sent to the box while it was still up
    };
    const struct {
        const char* what;
        Qt::Key command;
        std::string_view box;
        Queued queued;
        bool windowManager;  // activates the main window once the box is gone
    } cases[] = {
        {"read, no window manager", Qt::Key_F3, kMsgReadSuccess, Queued::Nothing, false},
        {"read, window manager", Qt::Key_F3, kMsgReadSuccess, Queued::Nothing, true},
        {"read, click queued, no window manager", Qt::Key_F3, kMsgReadSuccess, Queued::Click,
         false},
        {"read, click queued, window manager", Qt::Key_F3, kMsgReadSuccess, Queued::Click, true},
        {"read, click and typing queued, no window manager", Qt::Key_F3, kMsgReadSuccess,
         Queued::ClickAndTyping, false},
        {"read, click and typing queued, window manager", Qt::Key_F3, kMsgReadSuccess,
         Queued::ClickAndTyping, true},
        {"write in Modify Mode, click queued", Qt::Key_F4, kMsgModifyModeCannotWrite, Queued::Click,
         true},
        {"write in Modify Mode, click and typing queued", Qt::Key_F4, kMsgModifyModeCannotWrite,
         Queued::ClickAndTyping, false},
    };
    const std::string typed = "987654321";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        UsbLinkRig rig(clock);
        const PagerTable pager = withLongPair(1);  // cap #03 is the first slot of a Long pair
        std::copy(pager.bytes().begin(), pager.bytes().end(), rig.memory().begin());
        QtMessageBoxes boxes;
        const auto programmer = rig.makeProgrammer(clock, boxes);
        programmer->load();
        Form1& form = programmer->form();
        boxes.setParent(&form);
        form.table() = pager;
        form.reloadWindow();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWindow* window = form.windowHandle();
        const QPoint entry = centreOf(form, "txtAddr(2)");

        QStringList seen;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            answer.stop();
            seen << box->text();
            QWindow* boxWindow = box->windowHandle();
            queueKey(boxWindow, QEvent::KeyPress, Qt::Key_Return);
            if (c.queued == Queued::Nothing) return;
            queueKey(boxWindow, QEvent::KeyRelease, Qt::Key_Return);
            queueClick(window, entry);
            if (c.queued == Queued::ClickAndTyping) queueTyping(boxWindow, typed);
            if (c.windowManager) WSI::handleWindowActivated<WSI::AsynchronousDelivery>(window);
        });
        answer.start();
        QTest::keyClick(window, c.command);
        answer.stop();
        ASSERT_EQ(seen, QStringList{QString::fromLatin1(c.box.data(), c.box.size())});
        EXPECT_EQ(programmer->transferWindow(), nullptr);

        if (c.queued == Queued::Nothing) {
            if (c.windowManager) WSI::handleWindowActivated<WSI::AsynchronousDelivery>(window);
            queueClick(window, entry);
        }
        if (c.queued != Queued::ClickAndTyping) queueTyping(window, typed);
        QApplication::processEvents();
        EXPECT_EQ(form.focusWidget(), form.txtAddr(2)) << "the first click moved into the entry";
        EXPECT_EQ(form.txtAddr(2)->text().toStdString(), typed);

        queueKey(window, QEvent::KeyPress, Qt::Key_Return);
        queueKey(window, QEvent::KeyRelease, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(storedCapcode(form.table(), 2, pairTypes(form)), 987654321.0);
    }
}

// A command key queued behind the Enter reaches the main window while the transfer is still
// winding up: it starts no second transfer inside the first (before, the transfer window
// swallowed it).
TEST(TransferBoxInput, CommandKeyQueuedBehindTheBoxStartsNoTransfer) {
    FakeClock clock;
    UsbLinkRig rig(clock);
    QtMessageBoxes boxes;
    const auto programmer = rig.makeProgrammer(clock, boxes);
    programmer->load();
    Form1& form = programmer->form();
    boxes.setParent(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();

    QStringList seen;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || seen.size() > 1) return;
        seen << box->text();
        queueKey(box->windowHandle(), QEvent::KeyPress, Qt::Key_Return);
        if (seen.size() > 1) return;
        WSI::handleWindowActivated<WSI::AsynchronousDelivery>(window);
        queueKey(window, QEvent::KeyPress, Qt::Key_F3);
        queueKey(window, QEvent::KeyRelease, Qt::Key_F3);
    });
    answer.start();
    const int readsBefore = rig.reads();
    QTest::keyClick(window, Qt::Key_F3);
    QApplication::processEvents();
    const int oneRead = rig.reads() - readsBefore;
    answer.stop();
    EXPECT_EQ(seen, QStringList{"Read success!"});
    EXPECT_EQ(programmer->transferWindow(), nullptr);

    // The same key afterwards is a read of its own, as ever.
    seen.clear();
    answer.start();
    QTest::keyClick(window, Qt::Key_F3);
    answer.stop();
    EXPECT_EQ(seen, QStringList{"Read success!"});
    EXPECT_EQ(rig.reads() - readsBefore, 2 * oneRead);
}

}  // namespace
}  // namespace tevra::test
