#include "app/table_dump.h"

#include <cstdio>
#include <string>

#include "settings/bound_controls.h"
#include "settings/capcode_editor.h"
#include "table/field_tag.h"

namespace tevra {

namespace {

std::string hexBytes(const PagerTable& t, int first, int count, std::size_t valid) {
    std::string s;
    char buf[4];
    for (int i = first; i < first + count; ++i) {
        if (!s.empty()) s += ' ';
        if (static_cast<std::size_t>(i) < valid) {
            std::snprintf(buf, sizeof buf, "%02X", t[static_cast<std::size_t>(i)]);
            s += buf;
        } else {
            s += "--";
        }
    }
    return s;
}

void dumpRegion(std::ostream& out, const PagerTable& t, const char* name, int first, int last,
                int rowSize, std::size_t valid) {
    char key[64];
    for (int a = first; a <= last; a += rowSize) {
        const int n = std::min(rowSize, last - a + 1);
        std::snprintf(key, sizeof key, "%s.%03d", name, a);
        out << key << ": " << hexBytes(t, a, n, valid) << '\n';
    }
}

// Capcode rows as a window that opened the table would show them. The bits are the table's
// own; the frame mask is the one the window computes on loading, next to the stored one.
void dumpCapcodes(std::ostream& out, const PagerTable& table) {
    PagerTable view = table;
    const CapcodeEditor editor(view);
    const PairTypes& pairs = editor.pairs();
    const CapcodeEntries& entries = editor.entries();
    char key[32];
    for (int s = 0; s < kSlotCount; ++s) {
        const auto& entry = entries[static_cast<std::size_t>(s)];
        auto line = [&](const char* name, std::string_view value) {
            std::snprintf(key, sizeof key, "slot.%02d.%s", s, name);
            out << key << ": " << value << '\n';
        };
        line("capcode", entry.empty() ? "-" : entry);
        line("pair", pairTypeName(pairs[static_cast<std::size_t>(s / 2)]));
        line("enabled", slotEnabled(table, s) ? "on" : "off");
        line("priority", slotPriority(table, s) ? "on" : "off");
        line("type", slotType(table, s) == 0 ? kTypePersonal : kTypeMailDrop);
    }
    out << "last_usable_slot: " << int(kLastUsableSlot.get(table)) << '\n';
    out << "frame: " << setFrame(view, entries, pairs).text << '\n';
    out << "frame.stored: " << frameText(table) << '\n';
}

}  // namespace

void dumpTable(std::ostream& out, const PagerTable& table, std::size_t validBytes) {
    dumpRegion(out, table, "config", 0, kPromptAreaStart - 1, 16, validBytes);
    dumpRegion(out, table, "prompt", kPromptAreaStart, kTailBlockStart - 1, kPromptRowSize,
               validBytes);
    dumpRegion(out, table, "tail", kTailBlockStart, TableBound, 16, validBytes);

    for (const auto& c : boundControls()) {
        const auto tag = parseFieldTag(c.tag);
        if (!tag || static_cast<std::size_t>(tag->address) >= validBytes) continue;
        const unsigned v = table.GetField(tag->address, tag->bit, tag->length);
        out << "field." << c.name() << ": " << v;
        if (c.kind == BoundKind::ComboBox) {
            if (v < c.items.size()) out << " (" << c.items[v] << ')';
        } else {
            out << " (" << c.caption << ')';
        }
        out << '\n';
    }

    if (validBytes >= static_cast<std::size_t>(slotRecord(kSlotCount))) dumpCapcodes(out, table);
}

}  // namespace tevra
