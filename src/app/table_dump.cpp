#include "app/table_dump.h"

#include <cstdio>
#include <string>

#include "table/bound_controls.h"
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
}

}  // namespace tevra
