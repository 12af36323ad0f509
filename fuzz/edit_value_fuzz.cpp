// tevra-cli edit values of any text for every key that takes one, applied the way edit applies
// them (in order, stopping at the first refusal), then the whole table dumped.
// Input: one byte picks the starting table (the factory image, or the next 912 bytes); then
// records of a key number, a length byte and the value's bytes.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "keys/setting_keys.h"
#include "keys/table_dump.h"
#include "table/factory.h"

namespace tevra::fuzz {

int editValue(const std::uint8_t* data, std::size_t size) {
    using namespace keys;
    if (size < 1) return 0;
    static const std::vector<const SettingKey*> keys = [] {
        std::vector<const SettingKey*> k;
        for (const SettingKey& key : settingKeys().all()) {
            if (key.apply) k.push_back(&key);
        }
        return k;
    }();
    require(!keys.empty(), "there are keys to set");

    std::size_t pos = 1;
    PagerTable table = factoryImage();
    if ((data[0] & 1) && size - pos >= kTableSize) {
        std::copy(data + pos, data + pos + kTableSize, table.bytes().begin());
        pos += kTableSize;
    }
    EditSession session(table);
    while (pos + 2 <= size) {
        const SettingKey& key = *keys[data[pos] % keys.size()];
        const std::size_t n = std::min<std::size_t>(data[pos + 1], size - pos - 2);
        const std::string value(reinterpret_cast<const char*>(data + pos + 2), n);
        pos += 2 + n;
        const KeyMessages messages = key.apply(session, value);
        for (const std::string& m : messages) require(!m.empty(), "a refusal says why");
        if (!messages.empty()) break;
        // What was taken shows as a value edit takes back.
        (void)key.show(session);
    }
    std::ostringstream out;
    dumpTable(out, table);
    require(!out.str().empty(), "dump shows something");
    return 0;
}

}  // namespace tevra::fuzz

TEVRA_FUZZ_TARGET(editValue)
