/*
 * Keeps history attempts in a local SQLite file while the history server is away, and sends them
 * later. A JobSpool wraps its own HistoryStore: each attempt is stored there as a full event plus
 * a spooled_attempts row. That row names the job, row, runner, unique capcodes and the server the
 * attempt was meant for. sendTo replays this server's rows in seq order through JobProgress and
 * deletes each one once it is sent. A send that stops midway therefore leaves only the unsent
 * attempts in the spool.
 */
#include "jobs/job_spool.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include "history/history_store.h"
#include "history/sql_query.h"
#include "jobs/job_progress.h"

namespace tevra::jobs {

namespace {

// One spooled_attempts row as read for sending; seq keeps the order in which the attempts were
// spooled.
struct Waiting {
    qlonglong seq = 0;
    qlonglong eventId = 0;
    QString uuid;
    QString jobId;
    int row = 0;
    QString runner;
    std::vector<std::int64_t> unique;
    bool allowReused = false;
};

}  // namespace

QString JobSpool::defaultPath() {
    // With no writable data folder the path is empty, and open refuses an empty path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) return {};
    return folder + "/tevra/spool.sqlite";
}

JobSpool::JobSpool(std::unique_ptr<HistoryStore> store, QString path, QString server)
    : store_(std::move(store)), path_(std::move(path)), server_(std::move(server)) {}

JobSpool::~JobSpool() = default;

namespace {

// A spool of an earlier version has no server column: it is added, empty for the attempts
// it holds, which cannot be told apart by their server any more.
bool addServerColumn(HistoryStore& store, QString* why) {
    return store.writeTransaction(
        [&](QString* err) {
            QSqlQuery q(store.database());
            if (!runSql(q, "PRAGMA table_info(spooled_attempts)", {}, err)) return false;
            while (q.next()) {
                if (q.value(1).toString() == "server") return true;
            }
            q.finish();
            return runSql(q, "ALTER TABLE spooled_attempts ADD COLUMN server TEXT", {}, err);
        },
        why);
}

}  // namespace

std::unique_ptr<JobSpool> JobSpool::open(const QString& path, const QString& server, QString* why) {
    if (path.isEmpty()) {
        *why = "the system names no data folder for the spool";
        return nullptr;
    }
    auto store = HistoryStore::openFile(path, why);
    if (!store) return nullptr;
    QSqlQuery q(store->database());
    // A new spool gets the server column at once. CREATE IF NOT EXISTS leaves an older table
    // untouched, and addServerColumn then adds the column to it.
    if (!q.exec("CREATE TABLE IF NOT EXISTS spooled_attempts ("
                " seq INTEGER PRIMARY KEY,"
                " event_id BIGINT NOT NULL REFERENCES events (id),"
                " uuid TEXT NOT NULL UNIQUE,"
                " job_id TEXT NOT NULL,"
                " row_no INTEGER NOT NULL,"
                " runner TEXT NOT NULL,"
                " unique_capcodes TEXT NOT NULL,"
                " allow_reused INTEGER NOT NULL,"
                " server TEXT)")) {
        *why = sqlErrorText(q.lastError());
        return nullptr;
    }
    q.finish();
    if (!addServerColumn(*store, why)) return nullptr;
    return std::unique_ptr<JobSpool>(new JobSpool(std::move(store), path, server));
}

bool JobSpool::add(HistoryEvent event, const QString& jobId, int row, const QString& runner,
                   const std::vector<std::int64_t>& unique, bool allowReused, QString* why) {
    QStringList capcodes;
    // Capcodes are stored separated by spaces, e.g. {1234567, 2000000} as "1234567 2000000", and
    // sendTo splits them back.
    for (const std::int64_t c : unique) capcodes << QString::number(c);
    // The insert runs inside recordWith with the event it passes in, and that event's id links the
    // spool row to the event stored in the spool.
    return store_->recordWith(
        event,
        [&](const HistoryEvent& e, QString* err) {
            QSqlQuery q(store_->database());
            return runSql(q,
                          "INSERT INTO spooled_attempts (event_id, uuid, job_id, row_no, runner, "
                          "unique_capcodes, allow_reused, server) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                          {static_cast<qlonglong>(e.id), e.uuid, jobId, row, runner,
                           capcodes.join(' '), allowReused ? 1 : 0, server_},
                          err);
        },
        why);
}

std::optional<int> JobSpool::waiting(QString* why) {
    QSqlQuery q(store_->database());
    // Only this server's attempts are counted; rows with a NULL server never match =.
    if (!runSql(q, "SELECT COUNT(*) FROM spooled_attempts WHERE server = ?", {server_}, why) ||
        !q.next()) {
        // why is filled from the query only when runSql left it empty, as when next() finds no
        // row.
        if (why->isEmpty()) *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

std::optional<std::vector<JobSpool::Elsewhere>> JobSpool::elsewhere(QString* why) {
    QSqlQuery q(store_->database());
    q.setForwardOnly(true);
    // NULL needs its own test because <> never matches NULL. Groups come in the order their first
    // attempt was spooled.
    if (!runSql(q,
                "SELECT server, COUNT(*) FROM spooled_attempts WHERE server IS NULL OR server <> "
                "? GROUP BY server ORDER BY MIN(seq)",
                {server_}, why)) {
        return std::nullopt;
    }
    std::vector<Elsewhere> out;
    while (q.next()) out.push_back({q.value(0).toString(), q.value(1).toInt()});
    return out;
}

bool JobSpool::sendTo(HistoryStore& server, JobProgress& progress, int* sent, QString* why) {
    *sent = 0;
    std::vector<Waiting> queue;
    {
        QSqlQuery q(store_->database());
        q.setForwardOnly(true);
        if (!runSql(q,
                    "SELECT seq, event_id, uuid, job_id, row_no, runner, unique_capcodes, "
                    "allow_reused FROM spooled_attempts WHERE server = ? ORDER BY seq",
                    {server_}, why)) {
            return false;
        }
        while (q.next()) {
            Waiting w;
            w.seq = q.value(0).toLongLong();
            w.eventId = q.value(1).toLongLong();
            w.uuid = q.value(2).toString();
            w.jobId = q.value(3).toString();
            w.row = q.value(4).toInt();
            w.runner = q.value(5).toString();
            for (const QString& c : q.value(6).toString().split(' ', Qt::SkipEmptyParts)) {
                w.unique.push_back(c.toLongLong());
            }
            w.allowReused = q.value(7).toInt() != 0;
            queue.push_back(std::move(w));
        }
    }
    for (const Waiting& w : queue) {
        auto event = store_->event(w.eventId, why);
        if (!event) {
            if (why->isEmpty()) *why = QString("the spooled event %1 is missing").arg(w.uuid);
            return false;
        }
        // The UUID decides whether the server already has the event, so an attempt that another
        // lane or an interrupted earlier send delivered is not recorded twice.
        const auto there = server.hasEvent(w.uuid, why);
        if (!there) return false;
        if (!*there) {
            HistoryEvent e = *event;
            QString refused;
            if (!progress.recordAttempt(e, w.jobId, w.row, w.runner, w.unique, w.allowReused,
                                        &refused)) {
                // An unreachable server stops the send with its refusal as why, and the remaining
                // rows stay in the spool.
                if (!server.reachable()) {
                    *why = refused;
                    return false;
                }
                // Another process may have sent it meanwhile; else the event goes in alone.
                const auto sentMeanwhile = server.hasEvent(w.uuid, why);
                if (!sentMeanwhile) return false;
                HistoryEvent alone = *event;
                // When a reachable server refuses the attempt, the event is still recorded on its
                // own unless it is already there, and the row then leaves the spool.
                if (!*sentMeanwhile && !server.record(alone, why)) return false;
            }
        }
        // Each row is forgotten right after it is sent: its spool row, its event's capcodes and
        // the event itself are deleted in one transaction.
        const bool forgotten = store_->writeTransaction(
            [&](QString* err) {
                QSqlQuery q(store_->database());
                if (!runSql(q, "DELETE FROM spooled_attempts WHERE seq = ?", {w.seq}, err)) {
                    return false;
                }
                q.finish();
                if (!runSql(q, "DELETE FROM event_capcodes WHERE event_id = ?", {w.eventId}, err)) {
                    return false;
                }
                q.finish();
                return runSql(q, "DELETE FROM events WHERE id = ?", {w.eventId}, err);
            },
            why);
        if (!forgotten) return false;
        // sent counts rows removed from the spool, including those the server already had.
        ++*sent;
    }
    return true;
}

}  // namespace tevra::jobs
