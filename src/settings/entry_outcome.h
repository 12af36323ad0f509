#pragma once

// What an entry rule tells the window after it checked the text of an entry box (on a key or
// when the box loses the focus). The rule has done its table side already; the window then, in
// this order, shows the messages one after the other, shows again what the table holds
// (reload), sets or clears ValidationFailed, and gives the focus back to the refused entry.

#include <string>
#include <vector>

namespace tevra {

struct EntryOutcome {
    // Empty when accepted.
    std::vector<std::string> messages;
    bool warning = false;  // the messages carry the exclamation icon
    bool reload = false;
    bool setValidationFailed = false;
    bool clearValidationFailed = false;
    // Back into the entry. After a focus loss the entry is emptied for a fresh value, as
    // gaining the focus always does; after a key the focus never left and the text stays.
    bool refocus = false;

    bool accepted() const { return messages.empty(); }
};

}  // namespace tevra
