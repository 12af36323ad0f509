#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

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
    void setTypingLimit(int limit) {
        limit_ = limit;
        if (!validator()) {
            setValidator(new PasteLimit(this));
            connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
            shown_ = text();
        }
    }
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
    // Text that arrives in one piece (a paste by key or menu, a drop, an input method) is cut
    // at the typing limit. Code that shows a longer text goes through: QLineEdit::setText
    // empties the undo history before it validates, and every edit by the user adds to it.
    class PasteLimit : public QValidator {
      public:
        explicit PasteLimit(EntryBox* box) : QValidator(box), box_(box) {}
        State validate(QString& input, int& pos) const override {
            const QString& before = box_->shown_;
            const qsizetype limit = box_->limit_;
            if (limit <= 0 || input.size() <= limit || input.size() <= before.size() ||
                !box_->isUndoAvailable()) {
                return Acceptable;
            }
            // The inserted text lies between what the old and the new text share at either end.
            qsizetype head = 0;
            while (head < before.size() && before[head] == input[head]) ++head;
            qsizetype tail = 0;
            while (tail < before.size() - head &&
                   before[before.size() - 1 - tail] == input[input.size() - 1 - tail]) {
                ++tail;
            }
            const qsizetype inserted = input.size() - head - tail;
            const qsizetype kept = std::clamp<qsizetype>(limit - head - tail, 0, inserted);
            input = input.left(head + kept) + input.right(tail);
            pos = static_cast<int>(head + kept);
            return Acceptable;
        }

      private:
        EntryBox* box_;
    };

    int limit_ = 0;
    QString shown_;  // the text before the edit being validated
};

}  // namespace tevra
