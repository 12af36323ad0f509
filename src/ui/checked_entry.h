#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "board/message_boxes.h"
#include "settings/entry_outcome.h"

class QWidget;

namespace tevra {

class EntryBox;

// How the text of one entry box is checked. The rules get the text as single-byte text and
// have done their table side when they return.
struct EntryRule {
    // Moving into the box empties it, so the technician always types a fresh value.
    bool emptyOnFocus = true;
    // Every key clears ValidationFailed.
    bool keyClearsValidation = true;
    std::function<void()> focusGained;                                 // optional
    std::function<EntryOutcome(const std::string& text)> keyReleased;  // optional
    std::function<EntryOutcome(const std::string& text)> focusLost;    // optional
    // Optional: a text holding a character that has no single byte gets this outcome instead
    // of a check. Without it such a character reaches the check as '?'.
    std::function<EntryOutcome()> notLatin1;
    // Shows what the table holds again, when an outcome asks for it.
    std::function<void()> reload;
};

// The entry boxes of a window whose text a rule checks: one place for the focus, key and
// refusal handling, so that each entry states only its rule. Enter moves the focus to the
// background, which runs the focus-lost check.
//
// What counts is where the focus lands, whatever reason the window system gives for it (with
// no window manager every click comes as a window activation): an entry is moved into when
// the focus lands on it while another control was being edited or none, and left when the
// focus lands on another control of the window. The focus going to another window (a list's
// popup, a menu, a message box, another program) and coming back is neither. An entry that was
// emptied on the way in and left untouched (Tab passing through it, a click in and out) runs
// no check: it shows what the table holds again. A window no window manager has activated
// moves its focus without a word: there the focus is looked at after every click and key, and
// a key typed into an entry not yet being edited is the move into it.
class EntryChecks : public QObject {
  public:
    EntryChecks(QWidget* background, MessageBoxes& messageBoxes, bool& validationFailed,
                QObject* parent = nullptr);

    void wire(EntryBox* entry, EntryRule rule);

    // While controls are disabled in bulk, the focus hops from one to the next; those hops
    // are no technician's doing and run no rule.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // A check is running (its message boxes are open).
    bool running() const { return running_; }

    // Runs, once, the focus-lost check of the entry being edited (the last one moved into and
    // not left since), wherever the focus is now; the focus leaving it later runs nothing
    // more. A command calls this before it looks at ValidationFailed, so that what the entries
    // show is what it works with. False when the check refused the text (the entry has the
    // focus back).
    bool commitEditing();
    // The entry being edited, if any.
    EntryBox* editing() const { return editing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void focusLanded(QWidget* now);
    void startEditing(EntryBox* entry, const std::shared_ptr<const EntryRule>& rule);
    void keyPressed(EntryBox* entry, int key, bool* consumed);
    // False when the outcome refused the text and gave the entry the focus back.
    bool check(EntryBox* entry, const EntryRule& rule, bool focusLost);

    // Guarded: the window deletes its controls, and moves the focus among them, first.
    QPointer<QWidget> background_;
    MessageBoxes& messageBoxes_;
    bool& validationFailed_;
    bool running_ = false;
    bool paused_ = false;
    QHash<const EntryBox*, std::shared_ptr<const EntryRule>> rules_;
    QPointer<EntryBox> editing_;
    // The entry being edited was emptied on the way in and nothing has been typed or pasted.
    bool untouched_ = false;
    std::shared_ptr<const EntryRule> editingRule_;
};

}  // namespace tevra
