// What the window system gets from the program's windows: captions as the program sets them,
// the program's icon, and dialogs that cannot be left minimized.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QSet>
#include <QTest>

#include "board/testing/recording_message_boxes.h"
#include "transfer/fixed_dialog.h"
#include "ui/about_dialog.h"
#include "ui/form1.h"
#include "ui/program_icon.h"
#include "ui/qt_message_boxes.h"

namespace tevra::test {
namespace {

TEST(WindowFrame, CaptionsAreTheProgramsOwn) {
    // A display name would be appended to every caption by the window system.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_STREQ(QtMessageBoxes::kTitle, "Tevra");
}

TEST(WindowFrame, TheIconIsADrawnPagerAtEverySize) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    for (int side : {16, 32, 256}) {
        const QImage img = icon.pixmap(side, side).toImage();
        ASSERT_EQ(img.size(), QSize(side, side)) << side;
        // Clear corners around an opaque case: a shape, not a square cut from a texture.
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << side;
        EXPECT_EQ(qAlpha(img.pixel(side / 2, side / 2)), 255) << side;
        QSet<QRgb> colours;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) colours.insert(img.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 8) << side;
    }
    // The main window and the application (every window without an icon of its own) have it
    // once the main window has painted.
    RecordingMessageBoxes boxes;
    Form1 form(PortKind::Usb, boxes);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.windowIcon().isNull(); }, 30000));
    EXPECT_EQ(form.windowIcon().pixmap(32).toImage(), icon.pixmap(32).toImage());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), icon.pixmap(32).toImage());
}

// The window manager minimizes a modal dialog and its owner together.
TEST(WindowFrame, MinimizedDialogComesBackWithItsOwner) {
    QMainWindow owner;
    owner.show();
    QDialog dialog(&owner);
    makeFixedDialog(dialog);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    owner.setWindowState(Qt::WindowMinimized);
    dialog.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isMinimized(); }, 30000));
    EXPECT_FALSE(owner.isMinimized());
    EXPECT_TRUE(dialog.isVisible());

    // A dialog that has been closed stays closed.
    dialog.hide();
    dialog.setWindowState(Qt::WindowMinimized);
    QTest::qWait(20);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(WindowFrame, AboutBoxComesBackWhenMinimized) {
    frmAbout box(PortKind::Usb);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isMinimized(); }, 30000));
}

}  // namespace
}  // namespace tevra::test
