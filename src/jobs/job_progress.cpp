/*
 * Keeps each job's progress row by row in the history database, together with the capcodes its
 * passed pagers hold. registerJob enters rows as pending. claim then takes the lowest open row in
 * one UPDATE, stamping it with the runner, station, lane, process and time. recordAttempt stores
 * the event, ends the claim and, on a pass, takes the row's capcodes inside the store's
 * recordWith. release and releaseDeadClaims hand a held row back. The kOpen condition decides
 * which rows claim and nextOpenRow see, and runnerAlive tells through /proc whether a claim's
 * process still runs this program.
 */
#include "jobs/job_progress.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "history/history_store.h"
#include "history/sql_query.h"
#include "jobs/job_report.h"

namespace tevra::jobs {

namespace {

// Each RowState paired with the word stored in job_rows.state; rowStateName and rowStateNamed both
// scan this table, so a state added to the enum needs an entry here or it maps to an empty word.
constexpr struct {
    RowState state;
    const char* word;
} kRowStateWords[] = {{RowState::Pending, "pending"},
                      {RowState::Taken, "taken"},
                      {RowState::Passed, "passed"},
                      {RowState::Failed, "failed"}};

}  // namespace

QString rowStateName(RowState state) {
    for (const auto& w : kRowStateWords) {
        if (w.state == state) return QString::fromLatin1(w.word);
    }
    // A state missing from the table gives an empty string.
    return {};
}

std::optional<RowState> rowStateNamed(const QString& word) {
    for (const auto& w : kRowStateWords) {
        // The match is exact and case-sensitive: "Passed" names no state and gives nullopt.
        if (word == QLatin1String(w.word)) return w.state;
    }
    return std::nullopt;
}

namespace {

// The file name of the program a process runs, as /proc shows it (a file replaced since, as by
// an upgrade, shows with " (deleted)", which is dropped); nullopt with `denied` when the
// process belongs to someone this user may not look at.
std::optional<std::string> programOf(const std::string& proc, bool* denied) {
    std::array<char, 4096> buffer{};
    // readlink writes no terminating zero, so one byte is held back and the length it returns is
    // used instead.
    const ssize_t n = ::readlink((proc + "/exe").c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) {
        *denied = errno == EACCES || errno == EPERM;
        return std::nullopt;
    }
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    constexpr std::string_view kReplaced = " (deleted)";
    if (path.ends_with(kReplaced)) path.resize(path.size() - kReplaced.size());
    // With no slash, find_last_of gives npos and npos + 1 wraps to 0, keeping the whole text;
    // "/opt/app/runner (deleted)" gives "runner".
    return path.substr(path.find_last_of('/') + 1);
}

// A null that still carries an integer type, bound where passed_event must become NULL after a
// failed attempt.
QVariant nullNumber() {
    return QVariant(QMetaType::fromType<qlonglong>());
}

// A row nobody has passed and nobody holds: never tried, failed, or held by a claim that is
// too old.
constexpr const char* kOpen =
    "(state = 'pending' OR (state = 'failed' AND kept_failed = 0) OR (state = 'taken' AND "
    "claimed_ms < ?))";

// The five claim columns, cleared together whenever a claim ends (release and recordAttempt), so
// an unheld row has all of them NULL.
constexpr const char* kReleased =
    "claim_runner = NULL, claim_station = NULL, claim_lane = NULL, claim_process = NULL, "
    "claimed_ms = NULL";

}  // namespace

// Both inserts run in one write transaction, and ON CONFLICT DO NOTHING makes a repeat call
// harmless: an existing job keeps its name and creation time, and existing rows keep their state;
// only row numbers not yet present are added.
bool JobProgress::registerJob(const QString& id, const QString& name, const QString& file, int rows,
                              QString* why) {
    return store_.writeTransaction(
        [&](QString* err) {
            QSqlQuery q(store_.database());
            if (!runSql(
                    q,
                    "INSERT INTO jobs (job_id, name, file, row_count, created_ms) VALUES (?, ?, "
                    "?, ?, ?) ON CONFLICT (job_id) DO NOTHING",
                    {id, name, file, rows, QDateTime::currentMSecsSinceEpoch()}, err)) {
                return false;
            }
            // Prepared once and executed for each row 1..rows; with rows of 0 or less, no row is
            // entered.
            if (!q.prepare("INSERT INTO job_rows (job_id, row_no, state) VALUES (?, ?, "
                           "'pending') ON CONFLICT (job_id, row_no) DO NOTHING")) {
                *err = sqlErrorText(q.lastError());
                return false;
            }
            for (int r = 1; r <= rows; ++r) {
                q.addBindValue(id);
                q.addBindValue(r);
                if (!q.exec()) {
                    *err = sqlErrorText(q.lastError());
                    return false;
                }
            }
            return true;
        },
        why);
}

// A job never registered gives an empty vector; nullopt only means the query failed.
std::optional<std::vector<JobRowState>> JobProgress::rows(const QString& id, QString* why) {
    QSqlQuery q(store_.database());
    q.setForwardOnly(true);
    if (!runSql(q,
                "SELECT row_no, state, attempts, passed_event, claim_runner, claim_station, "
                "claim_lane, claim_process, claimed_ms, kept_failed FROM job_rows WHERE job_id = ? "
                "ORDER BY row_no",
                {id}, why)) {
        return std::nullopt;
    }
    std::vector<JobRowState> out;
    while (q.next()) {
        JobRowState s;
        s.row = q.value(0).toInt();
        // The database's check keeps every stored word one of the states.
        s.state = rowStateNamed(q.value(1).toString()).value_or(RowState::Pending);
        s.attempts = q.value(2).toInt();
        // NULL columns convert to 0 or an empty string, so an unclaimed or unpassed row shows
        // passedEvent, claimProcess and claimedMs as 0.
        s.passedEvent = q.value(3).toLongLong();
        s.claimRunner = q.value(4).toString();
        s.claimStation = q.value(5).toString();
        s.claimLane = q.value(6).toString();
        s.claimProcess = q.value(7).toLongLong();
        s.claimedMs = q.value(8).toLongLong();
        s.keptFailed = q.value(9).toInt() != 0;
        out.push_back(std::move(s));
    }
    return out;
}

// Only claims of `station` are looked at, since a process id means something only on the machine
// that made it.
std::optional<int> JobProgress::releaseDeadClaims(const QString& id, const QString& station,
                                                  const std::function<bool(std::int64_t)>& alive,
                                                  QString* why) {
    QSqlQuery q(store_.database());
    if (!runSql(q,
                "SELECT row_no, claim_runner, claim_process FROM job_rows WHERE job_id = ? AND "
                "state = 'taken' AND claim_station = ?",
                {id, station}, why)) {
        return std::nullopt;
    }
    std::vector<std::pair<int, QString>> dead;
    while (q.next()) {
        if (!alive(q.value(2).toLongLong()))
            dead.emplace_back(q.value(0).toInt(), q.value(1).toString());
    }
    // The SELECT is ended before release runs its own statements on the same database.
    q.finish();
    int released = 0;
    for (const auto& [row, runner] : dead) {
        // Released with the claim's own runner, so a row another runner took over in the meantime
        // is left alone; the count includes each row handed to release, whether or not its update
        // still matched.
        if (!release(id, row, runner, why)) return std::nullopt;
        ++released;
    }
    return released;
}

std::optional<int> JobProgress::claim(const QString& id, int fromRow, const RunnerClaim& c,
                                      std::int64_t nowMs, std::int64_t claimTimeoutMs,
                                      QString* why) {
    int taken = 0;
    // A claim stamped before the cutoff no longer holds: with now 1,000,000 and a timeout of
    // 600,000, claims stamped before 400,000 are open again.
    const qlonglong cutoff = nowMs - claimTimeoutMs;
    const bool ok = store_.writeTransaction(
        [&](QString* err) {
            QSqlQuery q(store_.database());
            // The condition again outside: a database that lets another runner's update in
            // between checks it once more on the row it takes. Where rows are locked, a row
            // another runner is taking is passed over, so runners never queue for one row.
            if (!runSql(
                    q,
                    QString("UPDATE job_rows SET state = 'taken', claim_runner = ?, "
                            "claim_station = ?, claim_lane = ?, claim_process = ?, claimed_ms = ? "
                            "WHERE job_id = ? AND %1 AND row_no = (SELECT row_no FROM job_rows "
                            "WHERE job_id = ? AND row_no >= ? AND %1 ORDER BY row_no LIMIT 1%2) "
                            "RETURNING row_no")
                        .arg(QLatin1String(kOpen), QLatin1String(store_.dialect().skipLocked)),
                    {c.runner, c.station, c.lane, static_cast<qlonglong>(c.process),
                     static_cast<qlonglong>(nowMs), id, cutoff, id, fromRow, cutoff},
                    err)) {
                return false;
            }
            // RETURNING yields a row only when the update matched; otherwise `taken` stays 0 (no
            // open row) and the transaction still succeeds.
            if (q.next()) taken = q.value(0).toInt();
            return true;
        },
        why);
    if (!ok) return std::nullopt;
    return taken;
}

// The same condition as claim without taking anything, so the answer can be stale by the time
// claim runs.
std::optional<int> JobProgress::nextOpenRow(const QString& id, int fromRow, std::int64_t nowMs,
                                            std::int64_t claimTimeoutMs, QString* why) {
    QSqlQuery q(store_.database());
    if (!runSql(q,
                QString("SELECT MIN(row_no) FROM job_rows WHERE job_id = ? AND row_no >= ? AND %1")
                    .arg(kOpen),
                {id, fromRow, static_cast<qlonglong>(nowMs - claimTimeoutMs)}, why)) {
        return std::nullopt;
    }
    if (!q.next()) return 0;
    // MIN over no rows yields one row holding NULL, which is mapped to 0 like an empty result.
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

// A row that was attempted before goes back to failed rather than pending, so its earlier failure
// stays visible; kept_failed is untouched. Only the runner holding the row can release it, and a
// row it no longer holds is left as it is without an error.
bool JobProgress::release(const QString& id, int row, const QString& runner, QString* why) {
    QSqlQuery q(store_.database());
    return runSql(
        q,
        QString("UPDATE job_rows SET state = CASE WHEN attempts > 0 THEN 'failed' ELSE "
                "'pending' END, %1 WHERE job_id = ? AND row_no = ? AND state = 'taken' AND "
                "claim_runner = ?")
            .arg(kReleased),
        {id, row, runner}, why);
}

bool JobProgress::keepFailed(const QString& id, int row, bool keep, QString* why) {
    QSqlQuery q(store_.database());
    if (!runSql(q,
                "UPDATE job_rows SET kept_failed = ? WHERE job_id = ? AND row_no = ? AND state = "
                "'failed'",
                {keep ? 1 : 0, id, row}, why)) {
        return false;
    }
    // No affected row means the row does not exist or is not failed; both get the same message.
    if (q.numRowsAffected() == 1) return true;
    *why = QString("row %1 is not failed").arg(row);
    return false;
}

namespace {

// Takes `capcodes` for the passed pager of event `e`. A capcode another row (of this job or
// another) holds is refused with the message the check before the job gives, even for the
// same table: that pager left the bench. A reuse the operator let through keeps the first
// holder.
bool takeCapcodes(const QSqlDatabase& db, const HistoryEvent& e, const QString& id, int row,
                  const std::vector<std::int64_t>& capcodes, bool allowReused, QString* why) {
    // One INSERT per capcode; the capcode conflict keeps whichever row entered it first.
    for (const std::int64_t capcode : capcodes) {
        QSqlQuery q(db);
        if (!runSql(
                q,
                "INSERT INTO job_capcodes (capcode, job_id, row_no, event_id, table_hash) VALUES "
                "(?, ?, ?, ?, ?) ON CONFLICT (capcode) DO NOTHING",
                {static_cast<qlonglong>(capcode), id, row, static_cast<qlonglong>(e.id),
                 e.afterHash},
                why)) {
            return false;
        }
        // Either the capcode is newly held, or the operator allowed reuse and the earlier holder's
        // entry stays.
        if (q.numRowsAffected() == 1 || allowReused) continue;
        q.finish();
        if (!runSql(q,
                    "SELECT c.job_id, c.row_no, e.id, e.at_ms, e.station FROM job_capcodes c JOIN "
                    "events e ON e.id = c.event_id WHERE c.capcode = ?",
                    {static_cast<qlonglong>(capcode)}, why)) {
            return false;
        }
        if (!q.next()) {
            *why = QString("capcode %1 could not be taken").arg(capcode);
            return false;
        }
        // Already held by this same job and row, which is no conflict.
        if (q.value(0).toString() == id && q.value(1).toInt() == row) continue;
        *why = QString("capcode %1 is in the history on another pager (event %2, %3, station %4)")
                   .arg(capcode)
                   .arg(q.value(2).toLongLong())
                   .arg(utcTime(q.value(3).toLongLong()), q.value(4).toString());
        // Failing here fails recordAttempt's one transaction, so neither the attempt nor the row's
        // new state is kept.
        return false;
    }
    return true;
}

}  // namespace

// The callback uses e.id, so it runs once recordWith has given the event its id. The order is the
// attempt, then the row's state, then (on a pass) its capcodes.
bool JobProgress::recordAttempt(HistoryEvent& event, const QString& id, int row,
                                const QString& runner, const std::vector<std::int64_t>& unique,
                                bool allowReused, QString* why) {
    return store_.recordWith(
        event,
        [&](const HistoryEvent& e, QString* err) {
            QSqlQuery q(store_.database());
            if (!runSql(
                    q,
                    "INSERT INTO job_attempts (event_id, job_id, row_no, passed) VALUES (?, ?, ?, "
                    "?)",
                    {static_cast<qlonglong>(e.id), id, row, e.success ? 1 : 0}, err)) {
                return false;
            }
            q.finish();
            // attempts grows only here, never in claim; passed_event gets the event id on a pass
            // and a typed NULL on a failure.
            if (!runSql(
                    q,
                    QString("UPDATE job_rows SET state = ?, passed_event = ?, attempts = attempts "
                            "+ 1, %1 WHERE job_id = ? AND row_no = ? AND state = 'taken' AND "
                            "claim_runner = ?")
                        .arg(kReleased),
                    {rowStateName(e.success ? RowState::Passed : RowState::Failed),
                     e.success ? QVariant(static_cast<qlonglong>(e.id)) : nullNumber(), id, row,
                     runner},
                    err)) {
                return false;
            }
            // No match means the claim is gone: released, or taken over by another runner after it
            // timed out.
            if (q.numRowsAffected() != 1) {
                *err = QString("row %1 is no longer this run's: another run took it over").arg(row);
                return false;
            }
            // A failed attempt takes no capcodes.
            return !e.success ||
                   takeCapcodes(store_.database(), e, id, row, unique, allowReused, err);
        },
        why);
}

std::optional<std::vector<CapcodeUse>> JobProgress::capcodeUses(
    const std::vector<std::int64_t>& capcodes, QString* why) {
    std::vector<CapcodeUse> out;
    // The IN list is built in chunks of 200 placeholders: 450 capcodes run three queries of 200,
    // 200 and 50, and none runs for an empty list. Ordering by event id holds only within a chunk.
    constexpr std::size_t kChunk = 200;
    for (std::size_t start = 0; start < capcodes.size(); start += kChunk) {
        QStringList marks;
        QVariantList values;
        for (std::size_t i = start; i < capcodes.size() && i < start + kChunk; ++i) {
            marks << "?";
            values << static_cast<qlonglong>(capcodes[i]);
        }
        QSqlQuery q(store_.database());
        q.setForwardOnly(true);
        if (!runSql(
                q,
                QString("SELECT c.capcode, e.id, e.at_ms, e.station, e.after_hash, "
                        "e.operation, a.job_id, a.row_no FROM event_capcodes c JOIN events e ON "
                        "e.id = c.event_id LEFT JOIN job_attempts a ON a.event_id = e.id WHERE "
                        "c.capcode IN (%1) ORDER BY e.id")
                    .arg(marks.join(", ")),
                values, why)) {
            return std::nullopt;
        }
        while (q.next()) {
            CapcodeUse u;
            u.capcode = q.value(0).toLongLong();
            u.eventId = q.value(1).toLongLong();
            u.atMs = q.value(2).toLongLong();
            u.station = q.value(3).toString();
            u.afterHash = q.value(4).toString();
            // An operation this program does not know is taken for a write: it counts.
            u.operation = operationFromName(q.value(5).toString().toStdString())
                              .value_or(HistoryOperation::Write);
            // Through the LEFT JOIN, an event no job recorded gives an empty jobId and row 0.
            u.jobId = q.value(6).toString();
            u.row = q.value(7).toInt();
            out.push_back(std::move(u));
        }
    }
    return out;
}

// Each row joins its passing event, or else the attempt with the highest event id; a row never
// attempted has no event. The event is rebuilt without its tables and marked Batch.
std::optional<std::vector<JobReportRow>> JobProgress::reportRows(const QString& id, QString* why) {
    QSqlQuery q(store_.database());
    q.setForwardOnly(true);
    if (!runSql(
            q,
            "SELECT r.row_no, r.state, r.attempts, e.at_ms, e.duration_ms, e.station, "
            "e.link_kind, e.port, e.success, e.message, e.id FROM job_rows r LEFT JOIN events e "
            "ON e.id = COALESCE(r.passed_event, (SELECT MAX(a.event_id) FROM job_attempts a "
            "WHERE a.job_id = r.job_id AND a.row_no = r.row_no)) WHERE r.job_id = ? ORDER BY "
            "r.row_no",
            {id}, why)) {
        return std::nullopt;
    }
    std::vector<JobReportRow> out;
    while (q.next()) {
        JobReportRow r;
        r.row = q.value(0).toInt();
        r.state = rowStateNamed(q.value(1).toString()).value_or(RowState::Pending);
        r.attempts = q.value(2).toInt();
        // The event's id (column 10) is NULL exactly when the LEFT JOIN found no event.
        if (!q.value(10).isNull()) {
            HistoryEvent e;
            e.atMs = q.value(3).toLongLong();
            e.durationMs = q.value(4).toLongLong();
            e.station = q.value(5).toString();
            e.linkKind = q.value(6).toString();
            e.port = q.value(7).toString();
            e.success = q.value(8).toLongLong() != 0;
            e.message = q.value(9).toString();
            e.id = q.value(10).toLongLong();
            e.operation = HistoryOperation::Batch;
            r.event = std::move(e);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The outer nullopt is a query failure; the inner one means the job has no attempts, since MIN is
// then NULL. Attempts at 1000 lasting 300 and at 5000 lasting 200 give (1000, 5200).
std::optional<std::optional<std::pair<std::int64_t, std::int64_t>>> JobProgress::attemptSpan(
    const QString& id, QString* why) {
    QSqlQuery q(store_.database());
    if (!runSql(
            q,
            "SELECT MIN(e.at_ms), MAX(e.at_ms + e.duration_ms) FROM job_attempts a JOIN events e "
            "ON e.id = a.event_id WHERE a.job_id = ?",
            {id}, why)) {
        return std::nullopt;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    if (q.next() && !q.value(0).isNull())
        span.emplace(q.value(0).toLongLong(), q.value(1).toLongLong());
    return span;
}

bool runnerAlive(std::int64_t pid) {
    // Zero, negative and too-large ids are refused before kill, which reads 0 and negative ids as
    // process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 only tests for the process; EPERM means it exists but belongs to another user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    bool denied = false;
    const auto theirs = programOf("/proc/" + std::to_string(pid), &denied);
    // No program: a zombie or a thread of the kernel, neither of them a runner.
    if (!theirs) return denied;
    // This process's program is asked once: it stays the same while the process runs.
    static const std::optional<std::string> ours = [] {
        bool ignored = false;
        return programOf("/proc/self", &ignored);
    }();
    // If this process's own program cannot be read, any process whose program could be read counts
    // as running.
    return !ours || *theirs == *ours;
}

}  // namespace tevra::jobs
