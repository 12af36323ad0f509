#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/pager_table.h"

namespace tevra {

// One transfer the window ran on a pager, as the history keeps it.
struct TransferRecord {
    enum class Kind : std::uint8_t { Read, Write, Verify, BatchPager };
    Kind kind = Kind::Read;
    std::int64_t startMs = 0;  // UTC milliseconds since 1970
    std::int64_t durationMs = 0;
    bool success = false;
    std::vector<std::string> messages;  // the boxes it showed, in order
    std::optional<PagerTable> before;
    std::optional<PagerTable> after;
};

// Where the transfer window records each transfer. Between holdMessages() and
// showHeldMessages() the transfer's message boxes wait, so the record is made before the
// technician reads the outcome.
class TransferRecorder {
  public:
    virtual ~TransferRecorder() = default;
    virtual void holdMessages() = 0;
    virtual std::vector<std::string> heldMessages() const = 0;
    virtual void showHeldMessages() = 0;
    // Records the transfer; why not when it could not be recorded.
    virtual std::optional<QString> record(const TransferRecord& record) = 0;
    // Where the records go, for the tool tip of a failure.
    virtual QString place() const = 0;
};

}  // namespace tevra
