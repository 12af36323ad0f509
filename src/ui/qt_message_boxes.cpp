#include "ui/qt_message_boxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>

#include "board/latin1.h"

namespace tevra {

namespace {

QString title() {
    return QString::fromLatin1(QtMessageBoxes::kTitle);
}

}  // namespace

int QtMessageBoxes::captionRoomWidth(const QWidget& box) {
    // A window manager sets an icon and up to three buttons beside the caption; a box only as
    // wide as "Read success!" left the caption no room ("T...a").
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return fm.horizontalAdvance(title()) + 10 * fm.height();
}

void QtMessageBoxes::leaveRoomForTheCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(captionRoomWidth(box), 0), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void QtMessageBoxes::ok(const std::string& text, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title(), fromLatin1(text), QMessageBox::Ok, parent_);
    leaveRoomForTheCaption(box);
    box.exec();
}

bool QtMessageBoxes::yesNo(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, title(), fromLatin1(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    leaveRoomForTheCaption(box);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tevra
