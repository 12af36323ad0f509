/*
 * Orders device names naturally and hands out lasting port numbers from one process-wide registry.
 * numberLocked expects the mutex already held and is the only place numbers are made: it appends
 * to devices_ and records the number in numbers_, so a device's number is always its index plus
 * one. entriesFor sorts and de-duplicates a scan before it numbers anything, so devices new to the
 * registry get numbers in natural order. It then returns the list ordered by number, so known
 * boards keep their old numbers.
 */
#include "board/port_registry.h"

#include <algorithm>

#include "table/text.h"

namespace tevra {

bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Compare without leading zeros: longer is larger, then digit by digit.
            std::size_t is = i;
            std::size_t js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            // Leading zeros are gone by now, so "007" against "10" compares one digit with two,
            // and 7 sorts first.
            if (ie - is != je - js) return ie - is < je - js;
            const int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0) return c < 0;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name ran out. The side with fewer characters left, the one that ended, is the smaller,
    // so "COM" sorts before "COM1".
    if (i < a.size() || j < b.size()) return a.size() - i < b.size() - j;
    return a < b;  // equal up to leading zeros: still a strict order
}

PortRegistry& PortRegistry::processWide() {
    static PortRegistry registry;
    return registry;
}

int PortRegistry::numberLocked(const std::string& device) {
    const auto it = numbers_.find(device);
    if (it != numbers_.end()) return it->second;
    devices_.push_back(device);
    const int number = static_cast<int>(devices_.size());
    numbers_.emplace(device, number);
    return number;
}

int PortRegistry::numberFor(const std::string& device) {
    std::lock_guard lock(mutex_);
    return numberLocked(device);
}

std::string PortRegistry::deviceFor(int number) const {
    std::lock_guard lock(mutex_);
    if (number < 1 || number > static_cast<int>(devices_.size())) return {};
    return devices_[static_cast<std::size_t>(number - 1)];
}

std::vector<SerialPortEntry> PortRegistry::entriesFor(std::vector<std::string> devices) {
    std::sort(devices.begin(), devices.end(), naturalLess);
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::lock_guard lock(mutex_);
    std::vector<SerialPortEntry> entries;
    entries.reserve(devices.size());
    for (const auto& d : devices) entries.push_back({numberLocked(d), d});
    // Re-sorted by number because a device seen earlier keeps its older number, whatever its name
    // now sorts as.
    std::sort(
        entries.begin(), entries.end(),
        [](const SerialPortEntry& x, const SerialPortEntry& y) { return x.number < y.number; });
    return entries;
}

}  // namespace tevra
