#include "ui/drop_down_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

namespace tevra {
namespace {

QFont font(const char* family, double points, bool bold = false) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The box changes fonts as the window does (built, then scaled) without making its popup; the
// popup, once opened, shows the box's font and follows later changes.
TEST(DropDownBox, PopupMadeOnlyWhenItOpensAndInTheBoxFont) {
    QWidget window;
    auto* box = new DropDownBox(&window);
    box->addItems({"130-180MHz", "400-499MHz", "928-932MHz"});
    box->setGeometry(10, 10, 200, 24);
    for (const QFont& f : {font("Courier New", 9), font("Courier New", 13.5, true)}) {
        box->setFont(f);
        EXPECT_FALSE(box->popupMade());
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(box->popupMade());

    box->showPopup();
    EXPECT_TRUE(box->popupMade());
    EXPECT_EQ(box->view()->font(), box->font());
    box->hidePopup();

    box->setFont(font("Arial", 6));
    EXPECT_EQ(box->view()->font(), box->font());
    box->showPopup();
    EXPECT_EQ(box->view()->font(), box->font());
    box->hidePopup();
}

// Its size hint after a font change it kept from QComboBox is the one a QComboBox that saw
// the change gives, and the height the window places the list with is that hint's, before the
// popup is made and after.
TEST(DropDownBox, SizeHintAsAComboBoxThatSawTheFontChange) {
    const QStringList lists[] = {{}, {"x"}, {"130-180MHz", "400-499MHz", "928-932MHz"}};
    const QFont fonts[] = {font("Courier New", 9), font("Arial", 9, true), font("Tahoma", 17.3),
                           font("Courier New", 5.1)};
    QWidget window;
    for (const QStringList& items : lists) {
        for (const QFont& f : fonts) {
            SCOPED_TRACE(items.join(",").toStdString() + " " + f.toString().toStdString());
            auto* box = new DropDownBox(&window);
            box->addItems(items);
            (void)box->sizeHint();  // QComboBox keeps this one
            box->setFont(f);
            auto* plain = new QComboBox(&window);
            plain->addItems(items);
            plain->setFont(f);
            EXPECT_EQ(box->sizeHint(), plain->sizeHint());
            EXPECT_EQ(box->hintHeight(), plain->sizeHint().height());
            EXPECT_FALSE(box->popupMade());
            box->showPopup();
            box->hidePopup();
            ASSERT_TRUE(box->popupMade());
            EXPECT_EQ(box->hintHeight(), plain->sizeHint().height());
            delete box;
            delete plain;
        }
    }
}

}  // namespace
}  // namespace tevra
