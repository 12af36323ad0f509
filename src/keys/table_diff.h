#pragma once

// What differs between two tables, by the names dump and edit use: one difference reporter
// for `tevra-cli diff`, `history show` and verify's account of a difference, and the one place
// that hides the pager password from all of them.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "table/pager_table.h"

namespace tevra::keys {

struct FieldChange {
    std::string key;
    std::string before;
    std::string after;
    bool operator==(const FieldChange&) const = default;
};

// Every setting whose value as dump shows it differs, in dump order. A row of bytes is listed
// only where it differs and no setting shows it (bytes the window keeps without a control).
std::vector<FieldChange> tableDifferences(const PagerTable& before, const PagerTable& after);

// The value of `key` as a report shows it: the password and its bytes hidden unless
// `showPassword`. The one place that decides what of the password a report prints.
std::string reportValue(std::string_view key, const std::string& value, bool showPassword);

// Where the pager differs from `file` byte by byte, as verify says it: the first differing
// byte with its field, both values in hex (the password's never), and how many bytes differ.
// Empty when none differ.
std::string firstDifferenceReport(const PagerTable& pager, const PagerTable& file);

// verify's whole account: firstDifferenceReport, then each setting that differs by name, what
// `file` says -> what the pager holds, the password hidden. Empty when none differ.
std::string verifyDifferenceReport(const PagerTable& pager, const PagerTable& file);

// One line per change, "key: before -> after"; a changed password is "password: changed"
// unless `showPassword`.
void writeDifferences(std::ostream& out, const std::vector<FieldChange>& changes,
                      bool showPassword);

// dump's listing of the whole table, the password hidden unless `showPassword`.
void writeTableListing(std::ostream& out, const PagerTable& table, bool showPassword);

}  // namespace tevra::keys
