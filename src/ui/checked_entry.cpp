#include "ui/checked_entry.h"

#include <QWidget>

#include "board/latin1.h"
#include "ui/entry_box.h"

namespace tevra {

EntryChecks::EntryChecks(QWidget* background, MessageBoxes& messageBoxes, bool& validationFailed,
                         QObject* parent)
    : QObject(parent),
      background_(background),
      messageBoxes_(messageBoxes),
      validationFailed_(validationFailed) {}

void EntryChecks::wire(EntryBox* entry, EntryRule rule) {
    const auto r = std::make_shared<const EntryRule>(std::move(rule));
    connect(entry, &EntryBox::focusGained, this, [this, entry, r] { focusGained(entry, r); });
    connect(entry, &EntryBox::keyPressed, this,
            [this, r](int key, bool* consumed) { keyPressed(key, consumed, *r); });
    if (r->keyReleased) {
        connect(entry, &EntryBox::keyReleased, this, [this, entry, r] { check(entry, *r, false); });
    }
    if (r->focusLost) {
        connect(entry, &EntryBox::focusLost, this, [this, entry, r] {
            // An entry a command has checked already is not checked again.
            if (entry == editing_) check(entry, *r, true);
        });
    }
}

void EntryChecks::focusGained(EntryBox* entry, const std::shared_ptr<const EntryRule>& rule) {
    if (running_ || paused_) return;
    editing_ = entry;
    editingRule_ = rule;
    if (rule->emptyOnFocus) entry->clear();
    if (rule->focusGained) rule->focusGained();
}

void EntryChecks::commitEditing() {
    if (!editing_ || !editingRule_ || !editingRule_->focusLost) return;
    check(editing_, *editingRule_, true);
}

void EntryChecks::keyPressed(int key, bool* consumed, const EntryRule& rule) {
    if (rule.keyClearsValidation) validationFailed_ = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *consumed = true;
        background_->setFocus(Qt::OtherFocusReason);
    }
}

void EntryChecks::check(EntryBox* entry, const EntryRule& rule, bool focusLost) {
    if (running_ || paused_) return;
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
    if (out.refocus) {
        editing_ = entry;
        entry->setFocus(Qt::OtherFocusReason);
        // After a modal box the window may hand the focus back to the entry itself, which is
        // no new gain; the refused entry is emptied all the same.
        if (focusLost && rule.emptyOnFocus) entry->clear();
    }
}

}  // namespace tevra
