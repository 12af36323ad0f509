/*
 * Each box is appended to shown before whileOpen runs, so the hook sees it as the latest entry.
 * Yes/No answers are taken from the front of answers.
 */
#include "board/testing/recording_message_boxes.h"

namespace tevra {

void RecordingMessageBoxes::ok(const std::string& text, MessageIcon icon) {
    shown.push_back({false, text, icon});
    if (whileOpen) whileOpen(shown.back());
}

bool RecordingMessageBoxes::yesNo(const std::string& text) {
    shown.push_back({true, text, MessageIcon::None});
    if (whileOpen) whileOpen(shown.back());
    // Once the scripted answers run out, every later Yes/No box gets defaultAnswer.
    if (answers.empty()) return defaultAnswer;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

std::vector<std::string> RecordingMessageBoxes::texts() const {
    std::vector<std::string> t;
    t.reserve(shown.size());
    for (const auto& s : shown) t.push_back(s.text);
    return t;
}

}  // namespace tevra
