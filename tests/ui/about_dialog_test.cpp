/*
 * Checks the About dialog built for each port kind: its title, fixed texts, fonts and colours,
 * fixed size and window flags, its centring, how keys and the OK button close it, that no two
 * parts overlap or spill, and what it paints. Each test builds a fresh frmAbout and reads its
 * widgets through accessors, showing it only where placement, key handling or paint output needs a
 * real window.
 */
#include "ui/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace tevra {
namespace {

// The USB build adds "(USB)" to the title; the static titleFor and the label of a built box must
// agree.
TEST(AboutDialogTest, TitleNamesTheBoardLink) {
    struct Case {
        PortKind port;
        const char* title;
    };
    const std::vector<Case> cases = {
        {PortKind::Usb, "Tevra(USB) Pager Programmer"},
        {PortKind::Lpt, "Tevra Pager Programmer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frmAbout::titleFor(c.port), QString::fromLatin1(c.title));
        frmAbout box(c.port);
        EXPECT_EQ(box.lblTitle()->text(), QString::fromLatin1(c.title));
    }
}

TEST(AboutDialogTest, FixedTextsAndLook) {
    frmAbout box(PortKind::Usb);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About "));
    EXPECT_EQ(box.lblVersion()->text(), QStringLiteral("Version 1.00(2013.3.14)"));
    EXPECT_EQ(box.cmdOK()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box.lblVersion()->alignment() & Qt::AlignHCenter);

    EXPECT_EQ(box.lblTitle()->font().family(), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(box.lblTitle()->font().pointSizeF(), 12.0);
    EXPECT_EQ(box.lblVersion()->font().family(), QStringLiteral("Courier New"));
    EXPECT_DOUBLE_EQ(box.lblVersion()->font().pointSizeF(), 10.5);
    EXPECT_TRUE(box.lblVersion()->font().bold());
    EXPECT_EQ(box.cmdOK()->font().family(), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(box.cmdOK()->font().pointSizeF(), 10.5);
    EXPECT_TRUE(box.cmdOK()->font().bold());

    // The background takes the application palette's Highlight colour rather than a fixed one, and
    // both labels draw white text on it.
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(box.palette().color(QPalette::Window), highlight);
    EXPECT_TRUE(box.autoFillBackground());
    EXPECT_EQ(box.lblTitle()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(box.lblVersion()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST(AboutDialogTest, FixedSizeDialogWithoutMinimizeOrMaximize) {
    frmAbout box(PortKind::Usb);
    // The pixel size holds only at 96 DPI, so the test stops otherwise; at 15 twips per pixel,
    // 5730 / 15 = 382 and 3735 / 15 = 249.
    ASSERT_EQ(box.logicalDpiX(), 96);
    EXPECT_EQ(box.size(), QSize(382, 249));  // 5730 x 3735 twips
    // Equal minimum and maximum sizes keep the dialog from being resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(box.isModal());
    EXPECT_TRUE(box.cmdOK()->isDefault());
}

TEST(AboutDialogTest, ShowsCentredOnTheScreen) {
    frmAbout box(PortKind::Lpt);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QRect area = box.screen()->availableGeometry();
    const QRect frame = box.frameGeometry();
    // The left and right margins within the available area, and likewise top and bottom, may
    // differ by at most one pixel, allowing for an odd leftover pixel.
    EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1);
    EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1);
}

TEST(AboutDialogTest, EnterEscAndOkCloseTheBox) {
    struct Case {
        const char* what;
        int key;  // 0: click OK
        QDialog::DialogCode result;
    };
    const std::vector<Case> cases = {
        {"Enter", Qt::Key_Return, QDialog::Accepted},
        {"keypad Enter", Qt::Key_Enter, QDialog::Accepted},
        {"Esc", Qt::Key_Escape, QDialog::Rejected},
        {"OK", 0, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        frmAbout box(PortKind::Usb);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box)) << c.what;
        QSignalSpy finished(&box, &QDialog::finished);
        // Key 0 stands for a mouse click on OK.
        if (c.key == 0) {
            QTest::mouseClick(box.cmdOK(), Qt::LeftButton);
        } else {
            QTest::keyClick(&box, static_cast<Qt::Key>(c.key));
        }
        EXPECT_FALSE(box.isVisible()) << c.what;
        // finished must fire exactly once: Accepted for Enter, keypad Enter and OK, Rejected for
        // Esc.
        ASSERT_EQ(finished.count(), 1) << c.what;
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result) << c.what;
    }
}

TEST(AboutDialogTest, TextsFitTheirLabelsWithoutOverlap) {
    for (PortKind port : {PortKind::Usb, PortKind::Lpt}) {
        frmAbout box(port);
        const std::vector<QWidget*> parts = {box.picIcon(), box.lblTitle(), box.lblVersion(),
                                             box.cmdOK()};
        for (QWidget* part : parts) {
            // Each part must lie wholly inside the dialog.
            EXPECT_TRUE(box.rect().contains(part->geometry())) << part->objectName().toStdString();
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            for (size_t j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << parts[i]->objectName().toStdString() << " / "
                    << parts[j]->objectName().toStdString();
            }
            // No part may cross either painted rule.
            EXPECT_FALSE(parts[i]->geometry().intersects(box.whiteLineRect()));
            EXPECT_FALSE(parts[i]->geometry().intersects(box.blueLineRect()));
        }
        for (QLabel* label : {box.lblTitle(), box.lblVersion()}) {
            // size(0, text) measures the full extent of the text in the label's own font, and that
            // must fit inside the label.
            const QSize text = QFontMetrics(label->font()).size(0, label->text());
            EXPECT_LE(text.width(), label->width()) << label->text().toStdString();
            EXPECT_LE(text.height(), label->height()) << label->text().toStdString();
        }
        const QSize okText = QFontMetrics(box.cmdOK()->font()).size(0, box.cmdOK()->text());
        // The button's text must be strictly smaller than the button, leaving room for its frame.
        EXPECT_LT(okText.width(), box.cmdOK()->width());
        EXPECT_LT(okText.height(), box.cmdOK()->height());
    }
}

TEST(AboutDialogTest, PaintsTheTwoRulesAndTheIcon) {
    frmAbout box(PortKind::Usb);
    // grab renders the unshown box into an image, so the pixel checks need no window on screen.
    const QImage image = box.grab().toImage();
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    const QRect white = box.whiteLineRect();
    const QRect blue = box.blueLineRect();
    EXPECT_EQ(white.height(), 2);
    EXPECT_EQ(blue.height(), 1);
    for (int y = white.top(); y <= white.bottom(); ++y) {
        EXPECT_EQ(image.pixelColor(white.center().x(), y), QColor(Qt::white)) << "row " << y;
    }
    // The blue rule is one navy row (0,0,128) with Highlight just above it, and the white rule is
    // two rows with Highlight just below.
    EXPECT_EQ(image.pixelColor(blue.center().x(), blue.top()), QColor(0, 0, 128));
    EXPECT_EQ(image.pixelColor(blue.center().x(), blue.top() - 1), highlight);
    EXPECT_EQ(image.pixelColor(white.center().x(), white.bottom() + 1), highlight);
    EXPECT_EQ(image.pixelColor(5, 5), highlight);

    // The picture at the top is drawn, not left empty.
    const QRect icon = box.picIcon()->geometry();
    int drawn = 0;
    // Samples every third pixel along the icon's middle row; more than half the samples must
    // differ from the background, e.g. a 32-pixel-wide icon gives 11 samples and a threshold of
    // 32/3/2 = 5, so at least 6.
    for (int x = icon.left(); x <= icon.right(); x += 3) {
        if (image.pixelColor(x, icon.center().y()) != highlight) ++drawn;
    }
    EXPECT_GT(drawn, icon.width() / 3 / 2);
}

}  // namespace
}  // namespace tevra
