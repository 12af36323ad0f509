#include "keys/key_edits.h"

namespace tevra::keys {

const SettingKey* settableKey(std::string_view name, std::string* why) {
    const SettingKey* key = settingKeys().find(name);
    if (!key) {
        *why = unknownKeyMessage(name);
        return nullptr;
    }
    if (!key->apply) {
        *why = std::string(name) + " is shown by dump only; nothing sets it";
        return nullptr;
    }
    return key;
}

std::string keyEditOrigin(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + shownInput(value);
}

bool applyKeyEdits(EditSession& session, std::vector<KeyEdit>& edits,
                   const std::function<bool(const KeyEdit&, const KeyMessages&)>& refused) {
    for (KeyEdit& e : edits) {
        if (e.fromDump) e.before = e.key->show(session);
    }
    bool all = true;
    for (const KeyEdit& e : edits) {
        // A line that shows what the table shows by now, after the lines before it (a pair
        // change rewrites its capcodes, a language its prompts), is no change.
        if (e.fromDump && e.key->show(session) == e.value) continue;
        const KeyMessages messages = e.key->apply(session, e.value);
        // Nor is the old value of a control that an earlier line has taken away: nothing could
        // be entered there.
        if (e.fromDump && e.value == e.before && onlyNotOffered(messages)) continue;
        if (messages.empty()) continue;
        all = false;
        if (!refused(e, messages)) break;
    }
    return all;
}

}  // namespace tevra::keys
