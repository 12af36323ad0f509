#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tevra {

// A text box that reports focus changes and keys the way the editing rules need them.
// Focus changes caused by a menu opening or another window being activated are not
// reported: the entry keeps the focus in those cases.
class EntryBox : public QLineEdit {
    Q_OBJECT

  public:
    using QLineEdit::QLineEdit;

    // Only typing is limited: code may show a longer text (a stored value that needs more
    // room), which QLineEdit's own maxLength would cut off.
    void setTypingLimit(int limit) { limit_ = limit; }
    int typingLimit() const { return limit_; }

    static bool isRealFocusChange(Qt::FocusReason reason) {
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    }

  signals:
    void focusGained();
    void focusLost();
    // Emitted before the key reaches the box; set *consumed to swallow it.
    void keyPressed(int key, bool* consumed);
    // Emitted after a key was released in the box.
    void keyReleased(int key);

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (isRealFocusChange(event->reason())) emit focusGained();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (isRealFocusChange(event->reason())) emit focusLost();
    }
    void keyPressEvent(QKeyEvent* event) override {
        bool consumed = false;
        emit keyPressed(event->key(), &consumed);
        // A Control shortcut (select all, copy) is no typing, whatever text it carries.
        const bool shortcut =
            (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
        if (!consumed && !shortcut && limit_ > 0 && !event->text().isEmpty() &&
            event->text().at(0).isPrint()) {
            const qsizetype after = text().size() - selectedText().size() + event->text().size();
            consumed = after > limit_;
        }
        if (consumed) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QLineEdit::keyReleaseEvent(event);
        if (!event->isAutoRepeat()) emit keyReleased(event->key());
    }

  private:
    int limit_ = 0;
};

}  // namespace tevra
