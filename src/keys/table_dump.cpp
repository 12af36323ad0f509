#include "keys/table_dump.h"

#include "keys/setting_keys.h"

namespace tevra::keys {

void dumpTable(std::ostream& out, const PagerTable& table, std::size_t validBytes) {
    // The window's state of a freshly opened table is computed on a copy: dump changes nothing.
    PagerTable view = table;
    const keys::EditSession session(view, validBytes);
    for (const keys::SettingKey& k : keys::settingKeys().all()) {
        if (k.needs > validBytes) continue;
        out << k.name << ": " << k.show(session) << '\n';
    }
}

}  // namespace tevra::keys
