/*
 * Holds the one registry of named table settings that dump prints and edit applies. It is built
 * once from per-concern adders in a fixed order. Beside it are the edit session those keys act on
 * and the shared helpers for on/off and list values, kept values and refusal messages. EditSession
 * wraps a table with its capcode and frequency editors and runs the load rules before any key sees
 * it. Raw byte keys show the whole table as hex rows.
 */
#include "keys/setting_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "settings/capcode_editor.h"
#include "settings/frequency.h"
#include "settings/load_rules.h"
#include "table/text.h"

namespace tevra::keys {

namespace {

// A decimal number of at most 9 digits, nothing else.
std::optional<int> smallNumber(std::string_view s) {
    // Nine digits at most means a value below one billion, which always fits an int.
    if (s.size() > 9 || !allDigits(s)) return std::nullopt;
    return wholeNumber<int>(s);
}

// The bytes the session's file held, "--" for the others.
std::string hexBytes(const EditSession& session, int first, int count) {
    std::string s;
    char buf[4];
    for (int i = first; i < first + count; ++i) {
        if (!s.empty()) s += ' ';
        // For example, with validBytes 20, first 16 and count 8, offsets 16 to 19 print as hex and
        // 20 to 23 as "--".
        if (static_cast<std::size_t>(i) < session.validBytes) {
            std::snprintf(buf, sizeof buf, "%02X", session.table[static_cast<std::size_t>(i)]);
            s += buf;
        } else {
            s += "--";
        }
    }
    return s;
}

void addRegion(SettingKeys& keys, const char* name, int first, int last, int rowSize) {
    char key[32];
    // Splits first..last, both included, into rows of rowSize; the last row may be shorter. For
    // example, 0..39 in rows of 16 gives rows at 0, 16 and 32, the last with 8 bytes, named
    // "config.000", "config.016" and "config.032".
    for (int a = first; a <= last; a += rowSize) {
        const int n = std::min(rowSize, last - a + 1);
        std::snprintf(key, sizeof key, "%s.%03d", name, a);
        SettingKey k;
        k.name = key;
        k.help = std::string(name) + ".NNN";
        // A needs of 0 lets dump list every row even for a short file, with hexBytes marking the
        // missing bytes. These keys get no apply, so settableKey refuses them.
        k.needs = 0;
        k.show = [a, n](const EditSession& s) { return hexBytes(s, a, n); };
        keys.add(std::move(k));
    }
}

}  // namespace

EditSession::EditSession(PagerTable& t, std::size_t valid)
    : table(t),
      validBytes(valid),
      capcodeEditor_(std::make_unique<CapcodeEditor>(t)),
      frequencyEditor_(std::make_unique<FrequencyEditor>(t)),
      capcodes(*capcodeEditor_),
      frequency(*frequencyEditor_) {
    // Runs in the body, once both editors exist.
    applyLoadRules(table, capcodes);
}

EditSession::~EditSession() = default;

void SettingKeys::add(SettingKey key) {
    // Names map to an index, not a pointer, so growing keys_ leaves the map valid. `at` is the
    // slot the key takes once pushed.
    const std::size_t at = keys_.size();
    auto claim = [&](const std::string& name) {
        if (!byName_.emplace(name, at).second) {
            std::fprintf(stderr, "setting key '%s' defined twice\n", name.c_str());
            std::abort();
        }
    };
    claim(key.name);
    for (const auto& a : key.aliases) claim(a);
    keys_.push_back(std::move(key));
}

const SettingKey* SettingKeys::find(std::string_view name) const {
    const auto it = byName_.find(name);
    // The transparent comparator looks up a string_view without building a string. The pointer
    // lasts until the next add, so pointers into the const registry from settingKeys stay valid.
    return it == byName_.end() ? nullptr : &keys_[it->second];
}

const SettingKeys& settingKeys() {
    // Built on first use and const afterwards. The adder order is both the dump order and the
    // order in which a replayed dump applies keys.
    static const SettingKeys keys = [] {
        SettingKeys k;
        addByteKeys(k);
        addFrequencyKeys(k);
        addCapcodeKeys(k);
        addOptionKeys(k);
        // After the logo font, which sets how long the logo may be.
        addPromptKeys(k);
        addStatusKeys(k);
        return k;
    }();
    return keys;
}

std::string unknownKeyMessage(std::string_view name) {
    const std::string n(name);
    auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
        return name.substr(prefix.size());
    };
    std::optional<int> slot;
    // "capcode.N" yields N directly. "slot.N.X" yields N only when a dot follows the number.
    if (const auto rest = after("capcode.")) slot = smallNumber(*rest);
    if (const auto rest = after("slot.")) {
        const auto dot = rest->find('.');
        if (dot != std::string_view::npos) {
            slot = smallNumber(rest->substr(0, dot));
            // For example, "slot.03.pair" gives "slot 3 has no pair selector; pair 1 is set on its
            // first slot".
            if (slot && *slot < kSlotCount && rest->substr(dot + 1) == "pair") {
                return "slot " + std::to_string(*slot) + " has no pair selector; pair " +
                       std::to_string(*slot / 2) + " is set on its first slot";
            }
        }
    }
    if (slot && *slot >= kSlotCount) {
        return "no slot " + std::to_string(*slot) + "; slots are 0 to 15";
    }
    if (const auto rest = after("pair.")) {
        if (const auto k = smallNumber(*rest); k && *k >= kPairCount) {
            return "no pair " + std::to_string(*k) + "; pairs are 0 to 7";
        }
    }
    if (const auto rest = after("prompt.")) {
        const auto dot = rest->find('.');
        // Without a dot, the whole rest is read as the row. Row 0, or a row past 28, gets the
        // prompt-row explanation.
        if (const auto row = smallNumber(rest->substr(0, dot)); row && (*row == 0 || *row > 28)) {
            return "no prompt row " + std::to_string(*row) +
                   "; prompt rows are 1 to 28, the power-up logo is 'logo'";
        }
    }
    // Any other form, or a number in range, falls through to the general message.
    return "unknown key '" + shownInput(n) + "' (tevra-cli edit --help lists the keys)";
}

std::string kept(std::string_view value) {
    return "(" + std::string(value) + ")";
}

std::optional<std::string_view> keptValue(std::string_view value) {
    value = trimmed(value);
    // " (on) " trims to "(on)" and gives "on". "()" gives an empty value. A lone "(" is too short.
    if (value.size() < 2 || value.front() != '(' || value.back() != ')') return std::nullopt;
    return value.substr(1, value.size() - 2);
}

namespace {
constexpr std::string_view kOn = "on";
constexpr std::string_view kOff = "off";
}  // namespace

std::optional<bool> parseOnOff(std::string_view value) {
    value = trimmed(value);
    if (sameIgnoringCase(value, kOn)) return true;
    if (sameIgnoringCase(value, kOff)) return false;
    return std::nullopt;
}

std::string onOff(bool on) {
    return std::string(on ? kOn : kOff);
}

std::string listKeyHelp(std::string_view key, const std::vector<std::string_view>& items) {
    std::string s = std::string(key) + "=";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) s += '|';
        s += trimmed(items[i]);
    }
    return s;
}

std::string onOffKeyHelp(std::string_view key) {
    return listKeyHelp(key, {kOn, kOff});
}

std::optional<int> parseListItem(std::string_view value,
                                 const std::vector<std::string_view>& items) {
    value = trimmed(value);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first matching item wins. A value such as "1" matches only an item named "1", never
        // position 1.
        if (sameIgnoringCase(value, trimmed(items[i]))) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string notOnOffMessage(std::string_view value) {
    return "'" + shownInput(value) + "' is not on or off";
}

std::string notAnItemMessage(std::string_view value, std::string_view key,
                             const std::vector<std::string_view>& items) {
    std::string m = "'" + shownInput(value) + "' is no item of " + std::string(key) + ": ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) m += ", ";
        m += trimmed(items[i]);
    }
    return m;
}

namespace {
constexpr std::string_view kNotOffered = "the window does not offer ";
}  // namespace

std::string notOfferedMessage(std::string_view key, std::string_view why) {
    return std::string(kNotOffered) + std::string(key) + ": " + std::string(why);
}

bool onlyNotOffered(const KeyMessages& messages) {
    // An empty list means the value was taken, so the answer is false. Every message must start
    // with kNotOffered; an rfind at 0 tests only that prefix.
    return !messages.empty() &&
           std::all_of(messages.begin(), messages.end(),
                       [](const std::string& m) { return m.rfind(kNotOffered, 0) == 0; });
}

void addByteKeys(SettingKeys& keys) {
    // The three regions run back to back: config up to the prompt area, the prompt area in
    // prompt-row steps, then the tail through TableBound.
    addRegion(keys, "config", 0, kPromptAreaStart - 1, 16);
    addRegion(keys, "prompt", kPromptAreaStart, kTailBlockStart - 1, kPromptRowSize);
    addRegion(keys, "tail", kTailBlockStart, TableBound, 16);
}

}  // namespace tevra::keys
