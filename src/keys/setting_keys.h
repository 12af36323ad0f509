#pragma once

// The settings of a table file by name, for tevra-cli: every key `dump` prints is taken back
// by `edit` under the same name, and a value goes through the same rules as in the window.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/shown_input.h"
#include "table/pager_table.h"

namespace tevra {
class CapcodeEditor;
class FrequencyEditor;
}  // namespace tevra

namespace tevra::keys {

// A table as a window that has just opened it shows it, with the state its controls keep
// beside the table (capcode entries and pair selectors, the band list). Opening it runs the
// window's load rules on the table (applyLoadRules), as the window's reload does.
class EditSession {
  public:
    // `validBytes`: the leading bytes that came from the file; dump leaves out the rest.
    explicit EditSession(PagerTable& table, std::size_t validBytes = kTableSize);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    PagerTable& table;
    const std::size_t validBytes;

  private:
    // Held apart so that a key file that never edits capcodes or frequencies is not rebuilt
    // when their editors change.
    std::unique_ptr<CapcodeEditor> capcodeEditor_;
    std::unique_ptr<FrequencyEditor> frequencyEditor_;

  public:
    CapcodeEditor& capcodes;
    FrequencyEditor& frequency;
};

// What dump shows for a control the window hides or leaves empty, or for a value that is
// none of a list's items.
inline constexpr std::string_view kHidden = "-";
// A value the window keeps while it hides its control (a lamp option under "Page Count", an
// alert length of a slot that shows none) is shown in parentheses, "(on)"; edit takes it back
// the way the window reaches it: show the control, set it, hide it again.
std::string kept(std::string_view value);
// The value inside the parentheses of a kept value, nullopt for any other value.
std::optional<std::string_view> keptValue(std::string_view value);

// What applying a value has to say: nothing when it was taken; otherwise why not, one
// message a line (a refusal of the window's rules gives the window's own texts).
using KeyMessages = std::vector<std::string>;

struct SettingKey {
    std::string name;                  // as dump prints it: "slot.03.capcode", "band"
    std::vector<std::string> aliases;  // older names edit still takes: "capcode.3"
    // One line of `edit --help` for the key and the keys of its family, which share it
    // ("slot.NN.enabled=on|off  ..."); for a key nothing sets, the family's name.
    std::string help;
    // The leading table bytes the value rests on; dump leaves the key out of a shorter file.
    std::size_t needs = kTableSize;
    // The value as the window shows it, in the form `apply` takes back.
    std::function<std::string(const EditSession&)> show;
    // Enters the value as the technician would in the window. Null for a key that dump shows
    // and nothing sets (bytes, values the program computes).
    std::function<KeyMessages(EditSession&, std::string_view value)> apply;
};

class SettingKeys {
  public:
    // Appends a key; a name or alias that is taken already is a programming error (aborts).
    void add(SettingKey key);
    const std::vector<SettingKey>& all() const { return keys_; }
    // By name or alias; nullptr for none.
    const SettingKey* find(std::string_view name) const;

  private:
    std::vector<SettingKey> keys_;
    std::map<std::string, std::size_t, std::less<>> byName_;
};

// Every key, in the order dump prints them and a replayed dump applies them.
const SettingKeys& settingKeys();

// An explanation for a name that is no key, e.g. "no slot 16; slots are 0 to 15".
std::string unknownKeyMessage(std::string_view name);

// Value forms shared by the keys. Blanks around a list item and letter case do not count; a
// list takes its items' names only, never their positions.
std::optional<bool> parseOnOff(std::string_view value);
std::string onOff(bool on);
std::optional<int> parseListItem(std::string_view value,
                                 const std::vector<std::string_view>& items);
template <std::size_t N>
std::optional<int> parseListItem(std::string_view value,
                                 const std::array<std::string_view, N>& items) {
    return parseListItem(value, std::vector<std::string_view>(items.begin(), items.end()));
}
// The first line of a key's help, from the values it takes: "KEY=A|B|C" for a list (its items,
// blanks at their ends left out), "KEY=on|off" for a check box.
std::string listKeyHelp(std::string_view key, const std::vector<std::string_view>& items);
template <std::size_t N>
std::string listKeyHelp(std::string_view key, const std::array<std::string_view, N>& items) {
    return listKeyHelp(key, std::vector<std::string_view>(items.begin(), items.end()));
}
std::string onOffKeyHelp(std::string_view key);
// "'VALUE' is not on or off", "'VALUE' is no item of KEY: A, B, C"
std::string notOnOffMessage(std::string_view value);
std::string notAnItemMessage(std::string_view value, std::string_view key,
                             const std::vector<std::string_view>& items);
// "the window does not offer KEY: WHY"
std::string notOfferedMessage(std::string_view key, std::string_view why);
// Whether `messages` say only that: the key's control is not there to take any value now (such
// a refusal changes nothing).
bool onlyNotOffered(const KeyMessages& messages);

// The keys of each concern, in dump order.
void addByteKeys(SettingKeys& keys);
void addFrequencyKeys(SettingKeys& keys);
void addCapcodeKeys(SettingKeys& keys);
void addOptionKeys(SettingKeys& keys);
void addPromptKeys(SettingKeys& keys);
void addStatusKeys(SettingKeys& keys);

}  // namespace tevra::keys
