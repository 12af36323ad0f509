#pragma once

#include <QPointer>
#include <QWidget>

#include "board/message_boxes.h"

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

  private:
    QPointer<QWidget> parent_;
};

}  // namespace tevra
