#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_event.h"

namespace tevra {
class HistoryStore;
}

namespace tevra::jobs {

// Who writes a row: one board (lane) of one station, in one process.
struct RunnerClaim {
    QString runner;  // made for each run, unique
    QString station;
    QString lane;  // the board's port
    std::int64_t process = 0;
};

// A row's state as the history keeps it: open (pending, or failed and not kept so), taken by a
// runner, passed with its event, or failed.
enum class RowState : std::uint8_t { Pending, Taken, Passed, Failed };

// The word the history stores for `state`, which listings and reports show too.
QString rowStateName(RowState state);
// The state a stored word names; nullopt for a word that names none.
std::optional<RowState> rowStateNamed(const QString& word);

struct JobRowState {
    int row = 0;
    RowState state = RowState::Pending;
    int attempts = 0;
    std::int64_t passedEvent = 0;
    QString claimRunner;
    QString claimStation;
    QString claimLane;
    std::int64_t claimProcess = 0;
    std::int64_t claimedMs = 0;
    bool keptFailed = false;  // failed, and kept so by the operator: no runner takes it
};

// Whether process `pid` of this machine still runs the program this process runs. A claim
// names its runner's process id, which the system may have handed to another program since
// that runner died; a process of another user, which cannot be looked at, counts as running.
bool runnerAlive(std::int64_t pid);

// An event of the history that shows a capcode on a pager.
struct CapcodeUse {
    std::int64_t capcode = 0;
    std::int64_t eventId = 0;
    std::int64_t atMs = 0;
    QString station;
    QString afterHash;
    HistoryOperation operation = HistoryOperation::Read;
    QString jobId;  // the job and row the event wrote, when it was a job's
    int row = 0;
};

// A row as the report shows it: its state and the event that passed it, else its last attempt.
struct JobReportRow {
    int row = 0;
    RowState state = RowState::Pending;
    int attempts = 0;
    std::optional<HistoryEvent> event;  // without its tables
};

// The progress of jobs in the history's database. Each step that must not happen twice is one
// statement or one transaction whose constraints the database enforces: taking a row, and
// recording it passed together with its event.
class JobProgress {
  public:
    explicit JobProgress(HistoryStore& store) : store_(store) {}

    // Enters the job and its rows as pending; a job entered before keeps its progress.
    bool registerJob(const QString& id, const QString& name, const QString& file, int rows,
                     QString* why);
    // Every row of the job in order; empty when the job was never entered.
    std::optional<std::vector<JobRowState>> rows(const QString& id, QString* why);

    // Gives back the rows that runners of `station` took and whose process `alive` says is
    // gone (killed, a power cut): a re-run writes them again. How many were given back.
    std::optional<int> releaseDeadClaims(const QString& id, const QString& station,
                                         const std::function<bool(std::int64_t)>& alive,
                                         QString* why);
    // The first row from `fromRow` on that nobody has passed or holds (a claim older than
    // `claimTimeoutMs` no longer holds), taken by `claim` in the same statement. 0 when there
    // is none.
    std::optional<int> claim(const QString& id, int fromRow, const RunnerClaim& claim,
                             std::int64_t nowMs, std::int64_t claimTimeoutMs, QString* why);
    // The row `claim` would take now, without taking it.
    std::optional<int> nextOpenRow(const QString& id, int fromRow, std::int64_t nowMs,
                                   std::int64_t claimTimeoutMs, QString* why);
    // Gives a row back untried (the operator skipped it, or the board was not found).
    bool release(const QString& id, int row, const QString& runner, QString* why);

    // Keeps a failed row failed (no runner takes it), or lets it be taken again. Refused for a
    // row that is not failed.
    bool keepFailed(const QString& id, int row, bool keep, QString* why);

    // Records the event of a write of `row` (passed when the event succeeded) and ends the
    // runner's claim, in one transaction. Refused when the runner no longer holds the row, and
    // by the database when the row has passed already; then nothing is recorded.
    // A passed row also takes its `unique` capcodes: refused when another job's pager, or
    // another row's, holds one already (whatever its table), unless `allowReused`.
    bool recordAttempt(HistoryEvent& event, const QString& id, int row, const QString& runner,
                       const std::vector<std::int64_t>& unique, bool allowReused, QString* why);

    // The events that show any of `capcodes` on a pager.
    std::optional<std::vector<CapcodeUse>> capcodeUses(const std::vector<std::int64_t>& capcodes,
                                                       QString* why);
    // Every row with its passing event or last attempt.
    std::optional<std::vector<JobReportRow>> reportRows(const QString& id, QString* why);
    // The start of the job's first attempt and the end of its last; nullopt inside when none.
    std::optional<std::optional<std::pair<std::int64_t, std::int64_t>>> attemptSpan(
        const QString& id, QString* why);

  private:
    HistoryStore& store_;
};

}  // namespace tevra::jobs
