/*
 * Keeps a fixed dialog from staying minimized. A filter owned by the dialog sees a minimizing
 * state change and saves the position. On the next pass of the event loop it restores the owner
 * and then the dialog, moves the dialog back and brings it to the front.
 */
#include "transfer/fixed_dialog.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace tevra {

namespace {

class StayRestored : public QObject {
  public:
    // As the dialog's child, the filter is destroyed along with it.
    explicit StayRestored(QDialog& dialog) : QObject(&dialog), dialog_(&dialog) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::WindowStateChange &&
            dialog_->isMinimized()) {
            place_ = dialog_->pos();
            // After the window system has finished minimizing.
            QTimer::singleShot(0, this, [this] { restore(); });
        }
        // Returning false lets the dialog still receive the state change.
        return false;
    }

  private:
    void restore() {
        // There is nothing to restore once the dialog is gone or was hidden in the meantime.
        if (!dialog_ || !dialog_->isVisible()) return;
        if (QWidget* owner =
                dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr) {
            if (owner->isMinimized())
                owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
        }
        dialog_->setWindowState(dialog_->windowState() & ~Qt::WindowMinimized);
        // Mapped again, a window manager may place the frame where the window was.
        dialog_->move(place_);
        dialog_->raise();
        dialog_->activateWindow();
    }

    QPointer<QDialog> dialog_;
    QPoint place_;
};

}  // namespace

void makeFixedDialog(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    dialog.installEventFilter(new StayRestored(dialog));
}

}  // namespace tevra
