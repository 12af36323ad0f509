/*
 * Finds what differs between two pager tables by rendering each through every setting key's
 * `show`, so differences are named and written the way dump writes them. A key for a raw row of
 * bytes is dropped when swapping that row between the tables changes some named setting; the row
 * is listed only when nothing else differs. reportValue and writeDifferences hide the password and
 * the password bytes inside rows, and firstDifferenceReport gives verify a byte-level summary.
 */
#include "keys/table_diff.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "keys/setting_keys.h"
#include "table/table_map.h"
#include "table/text.h"

namespace tevra::keys {

namespace {

constexpr std::string_view kPasswordKey = "password";
constexpr std::string_view kHiddenPassword = "hidden";
constexpr std::string_view kChangedPassword = "changed";

// The first address of a row of bytes ("tail.868"), nullopt for any other key.
std::optional<int> byteRowStart(std::string_view key) {
    // Only a key with a region prefix and exactly three digits is a row: "tail.868" gives 868. A
    // matching prefix with other digits gives nullopt without trying the remaining regions.
    for (const std::string_view region : {"config.", "prompt.", "tail."}) {
        if (key.substr(0, region.size()) != region) continue;
        const std::string_view digits = key.substr(region.size());
        if (digits.size() != 3) return std::nullopt;
        if (!allDigits(digits)) return std::nullopt;
        int a = 0;
        for (const char c : digits) a = a * 10 + (c - '0');
        return a;
    }
    return std::nullopt;
}

// Each key's value as a window that opened `table` shows it, in dump order.
std::vector<std::string> shownValues(const PagerTable& table) {
    // The session works on a copy, so the caller's table is left as given.
    PagerTable view = table;
    const EditSession session(view);
    std::vector<std::string> values;
    values.reserve(settingKeys().all().size());
    // Values follow settingKeys().all() order, so callers pair values[i] with keys[i].
    for (const SettingKey& k : settingKeys().all()) values.push_back(k.show(session));
    return values;
}

// Whether replacing the bytes of row `row` of `base` with those of `other` changes what any
// setting (not a row of bytes) shows.
bool rowShowsInSettings(const PagerTable& base, const std::vector<std::string>& baseValues,
                        const PagerTable& other, int first, std::size_t count) {
    // Starts from `base` and puts in only `other`'s bytes of this row, so any setting whose shown
    // value changes must depend on those bytes.
    PagerTable mixed = base;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(first) + i;
        mixed[at] = other[at];
    }
    const std::vector<std::string> values = shownValues(mixed);
    const auto& keys = settingKeys().all();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Row keys are skipped here; only named settings count.
        if (!byteRowStart(keys[i].name) && values[i] != baseValues[i]) return true;
    }
    return false;
}

}  // namespace

std::vector<FieldChange> tableDifferences(const PagerTable& before, const PagerTable& after) {
    std::vector<FieldChange> changes;
    if (before == after) return changes;
    const std::vector<std::string> a = shownValues(before);
    const std::vector<std::string> b = shownValues(after);
    const auto& keys = settingKeys().all();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (const auto first = byteRowStart(keys[i].name)) {
            // Bytes in hex, two digits and a blank each.
            const std::size_t count = (a[i].size() + 1) / 3;
            // Tried in both directions: the row is dropped if after's bytes change a setting of
            // `before`, or before's bytes change a setting of `after`.
            if (rowShowsInSettings(before, a, after, *first, count) ||
                rowShowsInSettings(after, b, before, *first, count)) {
                continue;
            }
        }
        changes.push_back({keys[i].name, a[i], b[i]});
    }
    // Rows that differ only together with another row still differ.
    if (changes.empty()) {
        // Reached only when no named setting differs. Differing rows are then listed even though
        // swapping them would alter a setting, so that a byte difference still reports something.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (a[i] != b[i] && byteRowStart(keys[i].name)) {
                changes.push_back({keys[i].name, a[i], b[i]});
            }
        }
    }
    return changes;
}

std::string firstDifferenceReport(const PagerTable& pager, const PagerTable& file) {
    int first = -1;
    int count = 0;
    // TableBound is included, so the scan covers addresses 0 to TableBound.
    for (int i = 0; i <= TableBound; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (pager[at] == file[at]) continue;
        if (first < 0) first = i;
        ++count;
    }
    if (first < 0) return {};
    const auto at = static_cast<std::size_t>(first);
    // The differing bits go with the address to tableFieldName, which names the field at that
    // byte.
    const auto differing = static_cast<std::uint8_t>(pager[at] ^ file[at]);
    char values[64];
    // For a password byte even the hex values are left out.
    if (isPasswordByte(first)) {
        std::snprintf(values, sizeof values, "differs (the password is not shown)");
    } else {
        std::snprintf(values, sizeof values, "pager %02X, file %02X", pager[at], file[at]);
    }
    // For example: "first difference at byte 12 (field): pager 0A, file 0B" followed by "3 bytes
    // differ".
    return "first difference at byte " + std::to_string(first) + " (" +
           tableFieldName(first, differing) + "): " + values + "\n" + std::to_string(count) +
           (count == 1 ? " byte differs\n" : " bytes differ\n");
}

std::string verifyDifferenceReport(const PagerTable& pager, const PagerTable& file) {
    std::ostringstream out;
    out << firstDifferenceReport(pager, file);
    // `file` is passed as before and `pager` as after, so each line reads file -> pager;
    // showPassword is false, so the password stays hidden.
    writeDifferences(out, tableDifferences(file, pager), false);
    return out.str();
}

std::string reportValue(std::string_view key, const std::string& value, bool showPassword) {
    if (showPassword) return value;
    // With showPassword false the password key always prints as "hidden", whatever its value.
    if (key == kPasswordKey) return std::string(kHiddenPassword);
    const auto first = byteRowStart(key);
    if (!first) return value;
    std::string shown = value;
    // Byte i of a row sits at characters 3i and 3i+1. If byte 869 is a password byte, "tail.868"
    // with "0A 1B" prints as "0A **".
    for (std::size_t i = 0; 3 * i + 1 < shown.size(); ++i) {
        if (isPasswordByte(*first + static_cast<int>(i))) shown.replace(3 * i, 2, "**");
    }
    return shown;
}

void writeDifferences(std::ostream& out, const std::vector<FieldChange>& changes,
                      bool showPassword) {
    for (const FieldChange& c : changes) {
        // A hidden password prints as one "changed" word, not "hidden -> hidden", so the line
        // still says that it differs.
        if (!showPassword && c.key == kPasswordKey) {
            out << c.key << ": " << kChangedPassword << '\n';
            continue;
        }
        out << c.key << ": " << reportValue(c.key, c.before, showPassword) << " -> "
            << reportValue(c.key, c.after, showPassword) << '\n';
    }
}

void writeTableListing(std::ostream& out, const PagerTable& table, bool showPassword) {
    // Lists every key, with no check of `needs` against a file's length, unlike dumpTable.
    const std::vector<std::string> values = shownValues(table);
    const auto& keys = settingKeys().all();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out << keys[i].name << ": " << reportValue(keys[i].name, values[i], showPassword) << '\n';
    }
}

}  // namespace tevra::keys
