#pragma once

// What the setting-key tests share: a key applied as edit applies it, what a key shows, and one
// loop over a table of assignments and what the window makes of them.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "keys/setting_keys.h"
#include "table/factory.h"

namespace tevra::keys {

// Applies "key=value" as edit does; returns the messages, or "no key" for a name that is none.
inline KeyMessages applyKey(EditSession& s, const std::string& assignment) {
    const auto eq = assignment.find('=');
    const SettingKey* k = settingKeys().find(assignment.substr(0, eq));
    if (!k || !k->apply) return {"no key"};
    return k->apply(s, assignment.substr(eq + 1));
}

inline std::string shownValue(const EditSession& s, const std::string& key) {
    const SettingKey* k = settingKeys().find(key);
    return k ? k->show(s) : "no key";
}

struct KeyCase {
    std::vector<std::string> assignments;  // applied in order; all but the last accepted
    std::string message;                   // of the last; empty: accepted
    std::string key;                       // then shows
    std::string shows;
};

// Each case on a fresh factory table: every assignment but the last is taken, the last gives
// its message (a refusal writes nothing), and the key then shows what the case says.
inline void checkKeyCases(std::span<const KeyCase> cases) {
    for (const KeyCase& c : cases) {
        std::string trace;
        for (const auto& a : c.assignments) trace += a + " ";
        SCOPED_TRACE(trace);
        PagerTable t = factoryImage();
        EditSession s(t);
        for (std::size_t i = 0; i + 1 < c.assignments.size(); ++i) {
            ASSERT_EQ(applyKey(s, c.assignments[i]), KeyMessages{}) << c.assignments[i];
        }
        const PagerTable before = t;
        const KeyMessages m = applyKey(s, c.assignments.back());
        if (c.message.empty()) {
            EXPECT_EQ(m, KeyMessages{});
        } else {
            EXPECT_EQ(m, KeyMessages{c.message});
            EXPECT_EQ(t, before) << "a refusal writes nothing";
        }
        EXPECT_EQ(shownValue(s, c.key), c.shows);
    }
}

}  // namespace tevra::keys
