#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "table/pager_table.h"

namespace tevra {

// What a program did to a pager. A batch pager is a write with its verify, one of a batch.
enum class HistoryOperation : std::uint8_t { Read, Write, Verify, Batch };

// "read", "write", "verify", "batch": the names the history stores and tevra-cli takes.
std::string_view operationName(HistoryOperation op);
std::optional<HistoryOperation> operationFromName(std::string_view name);

// An enabled capcode of a table: the slot it sits in and its number as the window shows it.
struct SlotCapcode {
    int slot = 0;
    std::int64_t capcode = 0;
    bool operator==(const SlotCapcode&) const = default;
};

// The enabled capcodes of `table` in slot order; the hidden second slot of a Long pair adds
// none of its own.
std::vector<SlotCapcode> enabledCapcodes(const PagerTable& table);

// The SHA-256 of the table's 912 bytes, in lower-case hex.
QString tableHash(const PagerTable& table);

// One event of the history: one operation on one pager.
struct HistoryEvent {
    std::int64_t id = 0;  // given by the store; 0 before
    // Made where the event happened, so a copy of it replayed elsewhere is the same event.
    QString uuid;
    std::int64_t atMs = 0;  // start, UTC milliseconds since 1970
    std::int64_t durationMs = 0;
    QString station;
    QString operatorName;
    QString program;
    QString linkKind;  // "usb" or "lpt"
    QString port;      // the board's device path
    HistoryOperation operation = HistoryOperation::Read;
    bool success = false;
    // The message the technician saw ("Verify Success!", "Write error!"...).
    QString message;
    // What the pager held before the operation, when known, and after a success.
    std::optional<PagerTable> before;
    std::optional<PagerTable> after;
    // Filled by the store from the tables (and by queries that leave the tables out).
    QString beforeHash;
    QString afterHash;
    std::vector<SlotCapcode> capcodes;
};

}  // namespace tevra
