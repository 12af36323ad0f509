#pragma once

#include <QPointer>
#include <QWidget>

#include "board/message_boxes.h"

class QMessageBox;

namespace tevra {

// Message boxes as the technician sees them: modal, over the given window.
class QtMessageBoxes : public MessageBoxes {
  public:
    // The boxes carry the program's short name; the windows carry their own captions only.
    static constexpr char kTitle[] = "Tevra";

    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void ok(const std::string& text, MessageIcon icon = MessageIcon::None) override;
    bool yesNo(const std::string& text) override;

    // The least width of a box, so that a title bar can show its caption whole.
    static int captionRoomWidth(const QWidget& box);

  private:
    static void leaveRoomForTheCaption(QMessageBox& box);

    QPointer<QWidget> parent_;
};

}  // namespace tevra
