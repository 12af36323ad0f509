/*
 * Maps history operations to and from their stored names, lists a table's enabled capcodes from
 * its decoded slots, and hashes a table's bytes; the store uses the last two to fill an event's
 * hashes and capcodes.
 */
#include "history/history_event.h"

#include <QCryptographicHash>

#include <array>
#include <cmath>

#include "settings/capcode.h"
#include "settings/capcode_list.h"

namespace tevra {

namespace {

constexpr std::array<std::string_view, 4> kOperationNames = {"read", "write", "verify", "batch"};

}  // namespace

std::string_view operationName(HistoryOperation op) {
    // std::array::at throws std::out_of_range for a value outside the four names instead of
    // reading past the array.
    return kOperationNames.at(static_cast<std::size_t>(op));
}

std::optional<HistoryOperation> operationFromName(std::string_view name) {
    for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
        // The array index doubles as the enum value, so the names must stay in the enum's order.
        if (kOperationNames[i] == name) return static_cast<HistoryOperation>(i);
    }
    return std::nullopt;
}

std::vector<SlotCapcode> enabledCapcodes(const PagerTable& table) {
    const PairTypes pairs = readPairTypes(table);
    const DecodedSlots decoded = decodeSlots(table, pairs);
    std::vector<SlotCapcode> out;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!slotEnabled(table, slot) || isHiddenSecondSlot(slot, pairs)) continue;
        const DecodedSlot& s = decoded[static_cast<std::size_t>(slot)];
        // A slot whose words decode to no capcode of its own would only repeat its neighbour.
        if (!s.shown || !s.own || !std::isfinite(s.value) || s.value < 0) continue;
        // llround rounds to the nearest integer, so a decoded value of 12345.6 is listed as
        // capcode 12346.
        out.push_back({slot, static_cast<std::int64_t>(std::llround(s.value))});
    }
    return out;
}

QString tableHash(const PagerTable& table) {
    return QString::fromLatin1(
        QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(table.data()), kTableSize),
            QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace tevra
