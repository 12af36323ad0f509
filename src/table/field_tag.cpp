/*
 * Reads and writes control tags of the form "&Haddr,bit,length,kind", and converts between
 * check-box state and field values. parseFieldTag splits on commas, checks the numbers against the
 * table bound and a single byte, and keeps the kind text for kindValue to map.
 */
#include "table/field_tag.h"

#include <cstdio>
#include <vector>

#include "table/pager_table.h"
#include "table/text.h"

namespace tevra {

namespace {

// Every comma starts a new item, so an empty string gives one empty item and a trailing comma
// gives an empty last item.
std::vector<std::string_view> splitItems(std::string_view s) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            items.push_back(s.substr(start));
            return items;
        }
        items.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
}

template <typename T>
std::optional<T> parseNumber(std::string_view s, int base) {
    return wholeNumber<T>(trimmed(s, " "), base);
}

}  // namespace

TagKind FieldTag::kindValue() const {
    if (kind == "chk") return TagKind::Chk;
    if (kind == "chkN") return TagKind::ChkN;
    if (kind == "cbo") return TagKind::Cbo;
    if (kind == "Lng") return TagKind::Lng;
    return TagKind::Other;
}

std::optional<FieldTag> parseFieldTag(std::string_view tag) {
    const auto items = splitItems(tag);
    // Items past the fourth are ignored.
    if (items.size() < 4) return std::nullopt;

    std::string_view addr = trimmed(items[0], " ");
    // At least one character must follow the "&H" or "&h" prefix.
    if (addr.size() < 3 || addr[0] != '&' || (addr[1] != 'H' && addr[1] != 'h')) {
        return std::nullopt;
    }
    const auto address = parseNumber<std::uint16_t>(addr.substr(2), 16);
    const auto bit = parseNumber<unsigned>(items[1], 10);
    const auto length = parseNumber<unsigned>(items[2], 10);
    if (!address || !bit || !length) return std::nullopt;
    // The address must stay within 0..TableBound, since GetField indexes bytes_ without a bounds
    // check.
    if (*address > TableBound) return std::nullopt;
    // The field must fit in one byte: bit 6 with length 2 passes (6 + 2 = 8), but bit 6 with
    // length 3 does not.
    if (*bit > 7 || *length < 1 || *bit + *length > 8) return std::nullopt;

    FieldTag t;
    t.address = static_cast<std::int16_t>(*address);
    t.bit = static_cast<std::uint8_t>(*bit);
    t.length = static_cast<std::uint8_t>(*length);
    // The kind is kept untrimmed, so " chk" maps to TagKind::Other.
    t.kind = std::string(items[3]);
    return t;
}

std::uint8_t checkBoxFieldValue(TagKind kind, bool checked) {
    // Any kind but "chkN" stores like "chk".
    return kind == TagKind::ChkN ? (checked ? 0 : 1) : (checked ? 1 : 0);
}

// Only an exact 1 (chk) or an exact 0 (chkN) shows checked.
std::optional<bool> checkBoxShows(TagKind kind, std::uint8_t f) {
    if (kind == TagKind::Chk) return f == 1;
    if (kind == TagKind::ChkN) return f == 0;
    return std::nullopt;
}

// E.g. address 0x36, bit 3, length 1 with kind "chkN" gives "&H36,3,1,chkN".
std::string formatFieldTag(const BitField& field, std::string_view kind) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "&H%X,%u,%u,", static_cast<unsigned>(field.address),
                  static_cast<unsigned>(field.bit), static_cast<unsigned>(field.length));
    return buf + std::string(kind);
}

}  // namespace tevra
