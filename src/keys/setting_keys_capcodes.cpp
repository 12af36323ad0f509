// Keys of the capcode list: pair types, capcodes, the row check boxes and lists, mail alert.
#include <cstdio>

#include "keys/setting_keys.h"
#include "settings/bound_controls.h"
#include "settings/capcode.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_entry.h"
#include "settings/capcode_list.h"
#include "table/table_map.h"

namespace tevra::keys {

namespace {

using Access = CapcodeEditor::RowAccess;
using Control = CapcodeEditor::RowControl;

// The order of kTypes is the type value: index 0 is Personal and index 1 is Mail drop. The type
// key shows slotType() through this list, and the alert code below uses setType(slot, 1) to make a
// slot a mail drop.
const std::vector<std::string_view> kTypes = {kTypePersonal, kTypeMailDrop};
const std::vector<std::string_view> kAlerts(kMailAlertItems.begin(), kMailAlertItems.end());

// Key names carry the slot as two digits, so they sort in slot order. For example, slot 3 with
// "capcode" gives "slot.03.capcode".
std::string slotKey(int slot, const char* what) {
    char key[32];
    std::snprintf(key, sizeof key, "slot.%02d.%s", slot, what);
    return key;
}

// Builds the reason text passed to notOfferedMessage. It is empty for Offered. For example, slot 5
// as HiddenSecondSlot gives "slot 5 is the hidden second slot of Long pair 2", since 5 / 2 is 2.
std::string why(Access a, int slot, const EditSession& s) {
    const std::string n = std::to_string(slot);
    switch (a) {
        case Access::HiddenSecondSlot:
            return "slot " + n + " is the hidden second slot of Long pair " +
                   std::to_string(slot / 2);
        case Access::AboveLastUsable:
            return "slot " + n + " is above the last usable slot " +
                   std::to_string(kLastUsableSlot.get(s.table));
        case Access::NotShown:
            return slot == 0 ? "slot 0 is always Personal"
                             : "an alert length is offered only for a Mail drop slot with "
                               "mail_alert on";
        case Access::NoSuchSlot:
            return "no slot " + n;
        case Access::Offered:
            break;
    }
    return {};
}

// A hidden alert length the window can still reach: the slot's row is there and either is a
// mail drop already or its type can be changed.
bool keptAlertReachable(const EditSession& s, int slot) {
    // Only an alert control in the NotShown state can hold a kept length. Offered goes through the
    // normal path, and the other states cannot be reached at all.
    if (s.capcodes.rowAccess(slot, Control::MailAlert) != Access::NotShown) return false;
    const Access type = s.capcodes.rowAccess(slot, Control::Type);
    // A slot above the last usable slot cannot have its type changed. So it counts only if it is
    // already type 1, a mail drop.
    return type == Access::Offered ||
           (type == Access::AboveLastUsable && slotType(s.table, slot) == 1);
}

// Only these two states show "-". AboveLastUsable and NoSuchSlot still show the table's value.
bool hidden(Access a) {
    return a == Access::HiddenSecondSlot || a == Access::NotShown;
}

// A row control's key: its value from the table ("-" while the window hides the control), set
// through `set` when the window offers it.
SettingKey rowKey(int slot, Control control, const char* what, std::string help,
                  std::function<std::string(const EditSession&)> show,
                  std::function<KeyMessages(EditSession&, std::string_view)> set) {
    SettingKey k;
    k.name = slotKey(slot, what);
    k.help = std::move(help);
    // needs is a byte count the table must reach. For the alert control it is one past
    // mailAlertByte(slot), so that byte is included. Every other row control needs
    // kFreqRecordStart bytes.
    k.needs = control == Control::MailAlert ? static_cast<std::size_t>(mailAlertByte(slot) + 1)
                                            : static_cast<std::size_t>(kFreqRecordStart);
    k.show = [slot, control, show = std::move(show)](const EditSession& s) {
        return hidden(s.capcodes.rowAccess(slot, control)) ? std::string(kHidden) : show(s);
    };
    // name is captured by value, because k is returned by value and must not be referenced. Any
    // state but Offered returns the reason from why() and leaves the table as it is.
    k.apply = [slot, control, set = std::move(set), name = k.name](
                  EditSession& s, std::string_view value) -> KeyMessages {
        const Access a = s.capcodes.rowAccess(slot, control);
        if (a != Access::Offered) return {notOfferedMessage(name, why(a, slot, s))};
        return set(s, value);
    };
    return k;
}

// get reads the box from the table. set is a CapcodeEditor member pointer, called on s.capcodes,
// so the change goes through the editor. Text that is not on/off is refused before anything
// changes.
SettingKey onOffRowKey(int slot, Control control, const char* what, std::string help,
                       bool (*get)(const PagerTable&, int), void (CapcodeEditor::*set)(int, bool)) {
    return rowKey(
        slot, control, what, std::move(help),
        [slot, get](const EditSession& s) { return onOff(get(s.table, slot)); },
        [slot, set](EditSession& s, std::string_view value) -> KeyMessages {
            const auto on = parseOnOff(value);
            if (!on) return {notOnOffMessage(value)};
            (s.capcodes.*set)(slot, *on);
            return {};
        });
}

void addSlotKeys(SettingKeys& keys, int slot) {
    // Pair keys exist only on even slots, because pair K covers slots 2K and 2K+1. For example,
    // slot 6 gets slot.06.pair with the alias pair.3.
    if (slot % 2 == 0) {
        const int k = slot / 2;
        SettingKey pair;
        pair.name = slotKey(slot, "pair");
        pair.aliases = {"pair." + std::to_string(k)};
        pair.help =
            listKeyHelp("slot.NN.pair", kPairItems) +
            "\n"
            "    the type of the capcode pair of slots NN and NN+1, on its first slot (NN even);\n"
            "    also pair.K for slot.2K.pair";
        pair.needs = kFreqRecordStart;
        pair.show = [k](const EditSession& s) {
            return std::string(pairTypeName(s.capcodes.pairs()[static_cast<std::size_t>(k)]));
        };
        pair.apply = [k](EditSession& s, std::string_view value) -> KeyMessages {
            const auto index = parseListItem(value, kPairItems);
            if (!index) {
                return {"'" + shownInput(value) + "' is no pair type; use short or long"};
            }
            // List index 1 selects Long and any other index selects Short.
            s.capcodes.selectPairType(k, *index == 1 ? PairType::Long : PairType::Short);
            return {};
        };
        keys.add(std::move(pair));
    }

    SettingKey capcode;
    capcode.name = slotKey(slot, "capcode");
    capcode.aliases = {"capcode." + std::to_string(slot)};
    capcode.help =
        "slot.NN.capcode=NUMBER\n"
        "    type NUMBER into the capcode entry of slot NN (00..15); also capcode.N";
    capcode.needs = kFreqRecordStart;
    // A capcode shows "-" on the hidden second slot of a Long pair, or when its entry text is
    // empty.
    capcode.show = [slot](const EditSession& s) {
        const std::string& e = s.capcodes.entries()[static_cast<std::size_t>(slot)];
        const bool shown =
            s.capcodes.entryAccess(slot) != CapcodeEditor::EntryAccess::HiddenSecondSlot;
        return shown && !e.empty() ? e : std::string(kHidden);
    };
    capcode.apply = [slot, name = capcode.name](EditSession& s,
                                                std::string_view value) -> KeyMessages {
        using Entry = CapcodeEditor::EntryAccess;
        // Each EntryAccess that refuses the edit is mapped to the matching Access reason. Only
        // Editable reaches enterCapcode, whose messages are returned as they are.
        switch (s.capcodes.entryAccess(slot)) {
            case Entry::HiddenSecondSlot:
                return {notOfferedMessage(name, why(Access::HiddenSecondSlot, slot, s))};
            case Entry::AboveLastUsable:
                return {notOfferedMessage(name, why(Access::AboveLastUsable, slot, s))};
            case Entry::NoSuchSlot:
                return {notOfferedMessage(name, why(Access::NoSuchSlot, slot, s))};
            case Entry::Editable:
                break;
        }
        return s.capcodes.enterCapcode(slot, value).messages;
    };
    keys.add(std::move(capcode));

    keys.add(onOffRowKey(slot, Control::Enable, "enabled",
                         onOffKeyHelp("slot.NN.enabled") + "\n    the En box of slot NN",
                         slotEnabled, &CapcodeEditor::setEnabled));
    keys.add(onOffRowKey(slot, Control::Priority, "priority",
                         onOffKeyHelp("slot.NN.priority") + "\n    the Pri box of slot NN",
                         slotPriority, &CapcodeEditor::setPriority));
    keys.add(rowKey(
        slot, Control::Type, "type",
        listKeyHelp("slot.NN.type", kTypes) + "\n    the Type list of slot NN",
        [slot](const EditSession& s) {
            // This relies on slotType returning 0 or 1, the only indices of kTypes.
            return std::string(kTypes[static_cast<std::size_t>(slotType(s.table, slot))]);
        },
        [slot](EditSession& s, std::string_view value) -> KeyMessages {
            const auto index = parseListItem(value, kTypes);
            if (!index) return {notAnItemMessage(value, slotKey(slot, "type"), kTypes)};
            s.capcodes.setType(slot, *index);
            return {};
        }));
    if (slot == 0) return;  // slot 0 is personal: it has no alert length
    SettingKey alert = rowKey(
        slot, Control::MailAlert, "mail_alert",
        listKeyHelp("slot.NN.mail_alert", kAlerts) +
            "\n"
            "    the mail-drop alert length of slot NN (01..15)",
        [slot](const EditSession& s) {
            const auto index = mailAlertIndex(s.table, slot);
            return index ? std::string(kAlerts[static_cast<std::size_t>(*index)])
                         : std::string(kHidden);
        },
        [slot](EditSession& s, std::string_view value) -> KeyMessages {
            // This inner apply also receives a kept-form value when the kept length is not
            // reachable, because the outer apply passes it on. Once the control is Offered, the
            // inner value is parsed like a plain one.
            const auto index = parseListItem(keptValue(value).value_or(value), kAlerts);
            if (!index) return {notAnItemMessage(value, slotKey(slot, "mail_alert"), kAlerts)};
            s.capcodes.setMailAlert(slot, *index);
            return {};
        });
    // While no selector shows, the slot keeps its length; the window reaches it with the Mail
    // Alert box on and the slot a mail drop for a moment.
    alert.show = [slot, show = alert.show](const EditSession& s) {
        const auto index = mailAlertIndex(s.table, slot);
        if (index && keptAlertReachable(s, slot)) {
            return kept(kAlerts[static_cast<std::size_t>(*index)]);
        }
        return show(s);
    };
    alert.apply = [slot, apply = alert.apply](EditSession& s,
                                              std::string_view value) -> KeyMessages {
        const auto inner = keptValue(value);
        // A plain value, or a kept value with no reachable length, goes the ordinary way through
        // the Offered check.
        if (!inner || !keptAlertReachable(s, slot)) return apply(s, value);
        const auto index = parseListItem(*inner, kAlerts);
        if (!index) return {notAnItemMessage(value, slotKey(slot, "mail_alert"), kAlerts)};
        // The editor offers the selector only with Mail Alert on and the slot a mail drop. So both
        // are forced on, the length is set, then the saved type and box state are restored in
        // reverse order.
        const bool wasOn = mailAlertOn(s.table);
        const int type = slotType(s.table, slot);
        s.capcodes.setMailAlertOn(true);
        s.capcodes.setType(slot, 1);
        s.capcodes.setMailAlert(slot, *index);
        s.capcodes.setType(slot, type);
        s.capcodes.setMailAlertOn(wasOn);
        return {};
    };
    keys.add(std::move(alert));
}

// Builds a read-only key: it has no apply, and its help is just its name.
SettingKey shownOnly(const char* name, std::function<std::string(const EditSession&)> show) {
    SettingKey k;
    k.name = name;
    k.help = name;
    k.needs = kFreqRecordStart;
    k.show = std::move(show);
    return k;
}

}  // namespace

// Adds the mail_alert key first, then the keys of every slot from 0 to kSlotCount - 1, then three
// read-only keys.
void addCapcodeKeys(SettingKeys& keys) {
    SettingKey mailAlert;
    mailAlert.name = "mail_alert";
    mailAlert.help =
        onOffKeyHelp("mail_alert") + "\n    the Mail Alert box: whether alert lengths are offered";
    // The table must hold the byte at kMailAlertOn.address.
    mailAlert.needs = static_cast<std::size_t>(kMailAlertOn.address + 1);
    mailAlert.show = [](const EditSession& s) { return onOff(mailAlertOn(s.table)); };
    mailAlert.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        const auto on = parseOnOff(value);
        if (!on) return {notOnOffMessage(value)};
        s.capcodes.setMailAlertOn(*on);
        return {};
    };
    keys.add(std::move(mailAlert));

    for (int slot = 0; slot < kSlotCount; ++slot) addSlotKeys(keys, slot);

    keys.add(shownOnly("last_usable_slot", [](const EditSession& s) {
        return std::to_string(kLastUsableSlot.get(s.table));
    }));
    // The mask the window computes on loading, next to the one the table holds.
    keys.add(shownOnly("frame", [](const EditSession& s) {
        // setFrame is given a copy, so the mask it writes stays out of s.table and only its text
        // is shown.
        PagerTable view = s.table;
        return setFrame(view, s.capcodes.entries(), s.capcodes.pairs()).text;
    }));
    // Shows the mask as the table stores it, for comparison with "frame".
    keys.add(shownOnly("frame.stored", [](const EditSession& s) { return frameText(s.table); }));
}

}  // namespace tevra::keys
