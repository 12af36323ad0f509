#include "ui/checked_entry.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "board/latin1.h"
#include "ui/entry_box.h"

namespace tevra {

EntryChecks::EntryChecks(QWidget* background, MessageBoxes& messageBoxes, bool& validationFailed,
                         QObject* parent)
    : QObject(parent),
      background_(background),
      messageBoxes_(messageBoxes),
      validationFailed_(validationFailed) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusLanded(now); });
    // A window that is not active (no window manager activated it) moves its focus without
    // telling the application: after each click and key, where its focus now is counts.
    qApp->installEventFilter(this);
}

bool EntryChecks::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if ((t == QEvent::MouseButtonRelease || t == QEvent::KeyRelease) && background_ &&
        watched->isWidgetType()) {
        QWidget* window = background_->window();
        if (static_cast<QWidget*>(watched)->window() == window && !window->isActiveWindow()) {
            if (QWidget* focus = window->focusWidget()) focusLanded(focus);
        }
    }
    return QObject::eventFilter(watched, event);
}

void EntryChecks::wire(EntryBox* entry, EntryRule rule) {
    const auto r = std::make_shared<const EntryRule>(std::move(rule));
    rules_.insert(entry, r);
    connect(entry, &EntryBox::keyPressed, this,
            [this, entry](int key, bool* consumed) { keyPressed(entry, key, consumed); });
    if (r->keyReleased) {
        connect(entry, &EntryBox::keyReleased, this, [this, entry, r] { check(entry, *r, false); });
    }
    connect(entry, &QLineEdit::textEdited, this, [this, entry] {
        if (entry == editing_) untouched_ = false;
    });
    connect(entry, &QObject::destroyed, this, [this, entry] { rules_.remove(entry); });
}

void EntryChecks::focusLanded(QWidget* now) {
    if (running_ || paused_ || now == nullptr || !background_) return;
    // Another window holds the focus for a while; the entry is still being edited after it.
    if (now->window() != background_->window()) return;
    if (now == editing_) return;
    if (editing_ && !commitEditing()) return;  // refused: the entry took the focus back
    auto* entry = qobject_cast<EntryBox*>(now);
    const auto it = rules_.constFind(entry);
    if (entry && it != rules_.constEnd()) startEditing(entry, *it);
}

void EntryChecks::startEditing(EntryBox* entry, const std::shared_ptr<const EntryRule>& rule) {
    editing_ = entry;
    editingRule_ = rule;
    untouched_ = rule->emptyOnFocus;
    if (rule->emptyOnFocus) entry->clear();
    if (rule->focusGained) rule->focusGained();
}

bool EntryChecks::commitEditing() {
    if (!editing_ || !editingRule_) return true;
    // Passed through (Tab, a click in and out): the box was emptied for a value that never
    // came, and shows what the table holds again.
    if (untouched_ || !editingRule_->focusLost) {
        editing_ = nullptr;
        if (untouched_ && editingRule_->reload) editingRule_->reload();
        return true;
    }
    const std::shared_ptr<const EntryRule> rule = editingRule_;
    return check(editing_, *rule, true);
}

void EntryChecks::keyPressed(EntryBox* entry, int key, bool* consumed) {
    const auto rule = rules_.value(entry);
    if (!rule) return;
    // A key into a box the focus reached unseen (a click into a window no window manager
    // activated, controls enabled in bulk) is the move into it.
    if (entry != editing_ && !running_ && !paused_) {
        if (editing_ && !commitEditing()) {
            *consumed = true;
            return;
        }
        startEditing(entry, rule);
    }
    if (rule->keyClearsValidation) validationFailed_ = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *consumed = true;
        // Checked here: the focus move below reaches no one in a window that is not active.
        if (commitEditing() && background_) background_->setFocus(Qt::OtherFocusReason);
    }
}

bool EntryChecks::check(EntryBox* entry, const EntryRule& rule, bool focusLost) {
    if (running_ || paused_) return true;
    running_ = true;
    if (focusLost) editing_ = nullptr;  // a refusal below makes it the entry being edited again
    const QString text = entry->text();
    const EntryOutcome out = rule.notLatin1 && !isLatin1(text) ? rule.notLatin1()
                             : focusLost                       ? rule.focusLost(toLatin1(text))
                                                               : rule.keyReleased(toLatin1(text));
    const MessageIcon icon = out.warning ? MessageIcon::Exclamation : MessageIcon::None;
    for (const std::string& m : out.messages) messageBoxes_.ok(m, icon);
    if (out.reload && rule.reload) rule.reload();
    if (out.setValidationFailed) validationFailed_ = true;
    if (out.clearValidationFailed) validationFailed_ = false;
    running_ = false;
    if (!out.refocus) return true;
    editing_ = entry;
    editingRule_ = rules_.value(entry);
    untouched_ = false;  // a refused entry holds nothing acceptable until a value comes
    entry->setFocus(Qt::OtherFocusReason);
    // The entry is emptied for a fresh value, as moving into it does, although the focus
    // coming back to it is no new move.
    if (focusLost && rule.emptyOnFocus) entry->clear();
    return false;
}

}  // namespace tevra
