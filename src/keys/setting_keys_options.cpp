// Keys of the option check boxes and lists: every bound control outside the capcode rows,
// generic through the bound control list.
#include "keys/setting_keys.h"
#include "settings/alerts.h"
#include "settings/bound_controls.h"
#include "settings/capcode_editor.h"
#include "settings/prompts.h"
#include "table/field_tag.h"

namespace tevra::keys {

namespace {

bool isHidden(const BoundControl& c, const EditSession& s) {
    return c.field == kDirectShowLampOff && !directShowLampShown(kPagingDisplay.get(s.table));
}

// Why the window does not offer control `c` now, empty when it does.
std::string notOffered(const BoundControl& c, const EditSession& s) {
    if (isHidden(c, s)) return "it is shown only with paging_display Direct";
    if (c.field == kManualWriteOff && !s.capcodes.manualWriteOffered()) {
        return "it is available only with all capcode pairs Short or all Long";
    }
    return {};
}

// The list's selection as the window loads it: none for a field value beyond its items.
std::optional<int> listIndex(const BoundControl& c, const FieldTag& tag, const PagerTable& t) {
    if (tag.kindValue() == TagKind::Lng) return logoFontIndex(t);
    const int f = t.GetField(tag.address, tag.bit, tag.length);
    if (f < static_cast<int>(c.items.size())) return f;
    return std::nullopt;
}

void setList(const FieldTag& tag, PagerTable& t, int index) {
    if (tag.kindValue() == TagKind::Lng) {
        setLogoFont(t, index);
    } else {
        t.SetField(tag.address, tag.bit, static_cast<std::uint8_t>(index), tag.length);
    }
}

SettingKey optionKey(const BoundControl& c) {
    const FieldTag tag = *parseFieldTag(c.tag);
    SettingKey k;
    k.name = c.key;
    k.needs = static_cast<std::size_t>(tag.address) + 1;
    if (c.kind == BoundKind::CheckBox) {
        k.help = onOffKeyHelp(c.key) + "\n    \"" + c.caption + "\"";
        k.show = [c, tag](const EditSession& s) {
            const auto checked =
                checkBoxShows(tag.kindValue(), s.table.GetField(tag.address, tag.bit, tag.length));
            if (!checked) return std::string(kHidden);
            return isHidden(c, s) ? kept(onOff(*checked)) : onOff(*checked);
        };
        k.apply = [c, tag](EditSession& s, std::string_view value) -> KeyMessages {
            // A hidden box keeps its value: the window shows it, sets it and hides it again.
            const auto keptOnOff = keptValue(value);
            if (!keptOnOff || !isHidden(c, s)) {
                if (const std::string why = notOffered(c, s); !why.empty()) {
                    return {notOfferedMessage(c.key, why)};
                }
            }
            if (keptOnOff) value = *keptOnOff;
            const auto on = parseOnOff(value);
            if (!on) return {notOnOffMessage(value)};
            const std::uint8_t f = checkBoxFieldValue(tag.kindValue(), *on);
            s.table.SetField(tag.address, tag.bit, f, tag.length);
            return {};
        };
        return k;
    }
    k.help = listKeyHelp(c.key, c.items);
    k.show = [c, tag](const EditSession& s) {
        const auto index = listIndex(c, tag, s.table);
        return index ? std::string(c.items[static_cast<std::size_t>(*index)])
                     : std::string(kHidden);
    };
    k.apply = [c, tag](EditSession& s, std::string_view value) -> KeyMessages {
        if (const std::string why = notOffered(c, s); !why.empty()) {
            return {notOfferedMessage(c.key, why)};
        }
        const auto index = parseListItem(value, c.items);
        if (!index) return {notAnItemMessage(value, c.key, c.items)};
        // A list runs its change handler only when its selection changes.
        if (listIndex(c, tag, s.table) != index) setList(tag, s.table, *index);
        return {};
    };
    return k;
}

}  // namespace

void addOptionKeys(SettingKeys& keys) {
    // In layout order, except that the paging display mode comes before the lamp option it
    // shows or hides, so that a replayed dump can change both.
    auto isOption = [](const BoundControl& c) {
        // The capcode rows' boxes and lists have their rules with the capcode keys.
        return c.key.rfind("slot.", 0) != 0;
    };
    for (const BoundControl& c : boundControls()) {
        if (c.field == kPagingDisplay) keys.add(optionKey(c));
    }
    for (const BoundControl& c : boundControls()) {
        if (isOption(c) && c.field != kPagingDisplay) keys.add(optionKey(c));
    }
}

}  // namespace tevra::keys
