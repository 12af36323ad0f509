#include "app/table_dump.h"

#include "app/setting_keys.h"

namespace tevra {

void dumpTable(std::ostream& out, const PagerTable& table, std::size_t validBytes) {
    // The window's state of a freshly opened table is computed on a copy: dump changes nothing.
    PagerTable view = table;
    const cli::EditSession session(view, validBytes);
    for (const cli::SettingKey& k : cli::settingKeys().all()) {
        if (k.needs > validBytes) continue;
        out << k.name << ": " << k.show(session) << '\n';
    }
}

}  // namespace tevra
