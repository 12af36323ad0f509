#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/message_boxes.h"

namespace tevra {

// Message boxes that can be held back: while held, an OK box is kept instead of shown, and
// release() shows the kept boxes in order. The history records a transfer with the messages
// it gave before the technician reads them.
class HeldMessageBoxes : public MessageBoxes {
  public:
    explicit HeldMessageBoxes(MessageBoxes& shown) : shown_(shown) {}

    void ok(const std::string& text, MessageIcon icon) override {
        if (holding_) {
            held_.emplace_back(text, icon);
        } else {
            shown_.ok(text, icon);
        }
    }
    // A question is never held: its answer decides what comes next.
    bool yesNo(const std::string& text) override { return shown_.yesNo(text); }

    void hold() {
        release();
        holding_ = true;
    }
    std::vector<std::string> heldTexts() const {
        std::vector<std::string> texts;
        for (const auto& h : held_) texts.push_back(h.first);
        return texts;
    }
    void release() {
        holding_ = false;
        auto held = std::move(held_);
        held_.clear();
        for (const auto& [text, icon] : held) shown_.ok(text, icon);
    }

  private:
    MessageBoxes& shown_;
    bool holding_ = false;
    std::vector<std::pair<std::string, MessageIcon>> held_;
};

}  // namespace tevra
