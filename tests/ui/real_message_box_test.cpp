// A refused entry with the real, modal message box: one box, then the focus is back in the
// entry, with no ping-pong of focus changes while the box is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "table/factory.h"
#include "ui/form1.h"
#include "ui/qt_message_boxes.h"

namespace tevra::test {
namespace {

TEST(RealMessageBox, RefusedEntryShowsOneBoxAndKeepsTheFocus) {
    QtMessageBoxes boxes;
    Form1 form(PortKind::Usb, boxes);
    boxes.setParent(&form);
    form.load();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QStringList seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            box->accept();
        }
    });
    closer.start();

    QLineEdit* e = form.txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "abc");
    form.picTabBack()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 30000));
    QTest::qWait(200);  // room for a second box, which must not come
    closer.stop();

    EXPECT_EQ(seen, QStringList{"Please insert a numeric!"});
    // The window's own focus: this platform does not hand the activation back to the
    // window once the box has closed, a desktop does.
    EXPECT_EQ(form.focusWidget(), e);
    EXPECT_EQ(e->text(), "");
    EXPECT_EQ(form.table(), factoryImage());
}

// A box as narrow as its one-line text left a window manager's title bar no room for the
// caption beside its icon and buttons.
TEST(RealMessageBox, ShortTextStillLeavesTheCaptionRoom) {
    QtMessageBoxes boxes;
    int width = 0;
    int textWidth = 0;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            textWidth = box->fontMetrics().horizontalAdvance(box->text());
            box->accept();
        }
    });
    boxes.ok("Read success!");
    ASSERT_GT(textWidth, 0);
    QWidget probe;
    EXPECT_GE(width, QtMessageBoxes::captionRoomWidth(probe));
    EXPECT_GT(width, textWidth + 100);
}

}  // namespace
}  // namespace tevra::test
