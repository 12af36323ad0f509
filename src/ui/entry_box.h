#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QValidator>

#include <algorithm>
#include <functional>

namespace tevra {

// A text box that reports keys the way the editing rules need them (EntryChecks follows the
// focus itself) and limits what typing can put into it.
class EntryBox : public QLineEdit {
    Q_OBJECT

  public:
    explicit EntryBox(QWidget* parent = nullptr) : QLineEdit(parent) {
        // A text that code puts into the box shows from its start, like one the box is given
        // a new size or font for: a long logo cut at the front reads as another logo.
        connect(this, &QLineEdit::textChanged, this, [this] {
            // Typing adds to the undo history; QLineEdit::setText empties it.
            if (!isUndoAvailable()) showStartUnlessEditing();
        });
    }

    // Only typing is limited: code may show a longer text (a stored value that needs more
    // room), which QLineEdit's own maxLength would cut off.
    void setTypingLimit(int limit) {
        limit_ = limit;
        installPasteLimit();
    }
    int typingLimit() const { return limit_; }
    // A further rule for typed text: the whole text after a key or a paste must pass it (a
    // prompt row holds fewer characters than its box once the blanks around them are left
    // out). Null: none.
    void setTypingRule(std::function<bool(const QString&)> fits) {
        fits_ = std::move(fits);
        installPasteLimit();
    }

  signals:
    // Emitted before the key reaches the box; set *consumed to swallow it.
    void keyPressed(int key, bool* consumed);
    // Emitted after a key was released in the box.
    void keyReleased(int key);

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool consumed = false;
        emit keyPressed(event->key(), &consumed);
        // A Control shortcut (select all, copy) is no typing, whatever text it carries.
        const bool shortcut =
            (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
        if (!consumed && !shortcut && !event->text().isEmpty() && event->text().at(0).isPrint()) {
            QString after = text();
            if (hasSelectedText()) {
                after.replace(selectionStart(), selectedText().size(), event->text());
            } else {
                after.insert(cursorPosition(), event->text());
            }
            consumed = !takes(after);
        }
        if (consumed) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        showStartUnlessEditing();
    }
    void changeEvent(QEvent* event) override {
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange) showStartUnlessEditing();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QLineEdit::keyReleaseEvent(event);
        if (!event->isAutoRepeat()) emit keyReleased(event->key());
    }

  private:
    // The box the window's keys go to is left alone, whether or not the window is active
    // (with no window manager it may get keys while inactive).
    void showStartUnlessEditing() {
        if (window()->focusWidget() != this) setCursorPosition(0);
    }

    bool takes(const QString& typed) const {
        return (limit_ <= 0 || typed.size() <= limit_) && (!fits_ || fits_(typed));
    }

    void installPasteLimit() {
        if (validator()) return;
        setValidator(new PasteLimit(this));
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
        shown_ = text();
    }

    // Text that arrives in one piece (a paste by key or menu, a drop, an input method) is cut
    // to what the box takes. Code that shows a longer text goes through: QLineEdit::setText
    // empties the undo history before it validates, and every edit by the user adds to it.
    class PasteLimit : public QValidator {
      public:
        explicit PasteLimit(EntryBox* box) : QValidator(box), box_(box) {}
        State validate(QString& input, int& pos) const override {
            const QString& before = box_->shown_;
            if (box_->takes(input) || input.size() <= before.size() || !box_->isUndoAvailable()) {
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
            qsizetype kept = input.size() - head - tail;
            QString cut;
            do {
                cut = input.left(head + kept) + input.right(tail);
            } while (!box_->takes(cut) && kept-- > 0);
            input = cut;
            pos = static_cast<int>(head + std::max<qsizetype>(kept, 0));
            return Acceptable;
        }

      private:
        EntryBox* box_;
    };

    int limit_ = 0;
    std::function<bool(const QString&)> fits_;
    QString shown_;  // the text before the edit being validated
};

}  // namespace tevra
