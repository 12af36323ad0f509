#include "ui/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "board/latin1.h"

namespace tevra {

namespace {

QString title() {
    return QString::fromLatin1(QtMessageBoxes::kTitle);
}

}  // namespace

void QtMessageBoxes::ok(const std::string& text, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title(), fromLatin1(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtMessageBoxes::yesNo(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, title(), fromLatin1(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tevra
