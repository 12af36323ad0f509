#pragma once

// Settings entered by name into a table the way `tevra-cli edit` enters them: the one path for
// edit's KEY=VALUE arguments and --from lines and for the rows of a job's manifest.

#include <functional>
#include <string>
#include <vector>

#include "keys/setting_keys.h"

namespace tevra::keys {

// A key edit may set, by name or alias; nullptr with why not (no such key, or one only dump
// shows).
const SettingKey* settableKey(std::string_view name, std::string* why);

// One value to enter.
struct KeyEdit {
    const SettingKey* key = nullptr;
    std::string value;
    std::string origin;     // for messages: "KEY=VALUE", "FILE:LINE: KEY=VALUE"...
    bool fromDump = false;  // a line of a dump: skipped where it changes nothing
    std::string before;     // filled by applyKeyEdits: what the key showed before any edit
};

// "KEY=VALUE" as a message shows it.
std::string keyEditOrigin(std::string_view key, std::string_view value);

// Enters `edits` in order into the table of `session`. A line of a dump that shows what the
// table shows by then, or that gives a control an earlier line has taken away its old value,
// is no change and is passed over. Each refusal goes to `refused` with the window's messages;
// it answers whether to go on with the next edit. A refused value leaves the table as it was.
// Returns whether every edit was taken.
bool applyKeyEdits(EditSession& session, std::vector<KeyEdit>& edits,
                   const std::function<bool(const KeyEdit&, const KeyMessages&)>& refused);

}  // namespace tevra::keys
