#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "history/history_event.h"
#include "history/history_recorder.h"
#include "history/server_url.h"
#include "history/sql_dialect.h"
#include "table/pager_table.h"

class QSqlDatabase;

namespace tevra {

// Which events a listing wants; every part is optional.
struct HistoryQuery {
    std::optional<std::int64_t> capcode;  // an enabled capcode of the table after
    std::optional<std::int64_t> sinceMs;  // at or after
    std::optional<std::int64_t> untilMs;  // before
    std::optional<HistoryOperation> operation;
    bool failedOnly = false;
    bool passedOnly = false;
    std::optional<QString> jobId;  // the events that wrote a row of this job
    std::optional<std::int64_t> limit;
};

// The history of every pager the programs touched: events with the tables before and after,
// kept in one database that several programs use at once. Everything else of the program
// goes through this class; the SQL in it is the same for every database, apart from the few
// differences SqlDialect holds.
//
// Every call answers false (or nullopt) with `why` set when the database could not be used.
class HistoryStore {
  public:
    // Version of the schema this program writes; each older version has a forward step.
    static constexpr int kSchemaVersion = 4;
    // How long a writer waits for another program's transaction before it gives up.
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // A file is created when missing and brought up to date by any program. A server's schema
    // is created and upgraded only by Initialise (tevra-cli history init), run by whoever may
    // create tables there; the other programs refuse a server whose schema is not current.
    // ReadOnly is ExistingOnly for a program that only reads: a file that the user, or its
    // folder, may not write is read without a trace (SQLite would leave -wal and -shm files
    // of this user's beside it, on which every later writer fails).
    enum class Open : std::uint8_t { CreateIfMissing, ExistingOnly, Initialise, ReadOnly };

    // Asks for the password of the server whose URL (without secrets) it is given, when the
    // server wants one; nullopt when nobody can answer. Set by a program that has a terminal.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& shownUrl)>;
    static void setPasswordPrompt(PasswordPrompt prompt);

    // The history at `where`: its file (as openFile) or its server (as openServer).
    static std::unique_ptr<HistoryStore> open(const HistoryLocation& where, QString* why,
                                              Open mode = Open::CreateIfMissing,
                                              int busyTimeoutMs = kDefaultBusyTimeoutMs);
    // Connects to the server, with the password from libpq's password file or, when the
    // server asks for one, the prompt (asked once per process). A schema of a newer program
    // is refused before anything is written.
    static std::unique_ptr<HistoryStore> openServer(const ServerUrl& url, QString* why,
                                                    Open mode = Open::ExistingOnly);

    // Opens the SQLite file at `path`, creating it (mode 0600, missing folders 0700) and its
    // schema when it is new and bringing an older schema up to date. A file of a newer schema,
    // or a database of another program (tables, but none of the history's), is refused before
    // anything is written to it.
    static std::unique_ptr<HistoryStore> openFile(const QString& path, QString* why,
                                                  Open mode = Open::CreateIfMissing,
                                                  int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Records `event` in one transaction, its tables and capcodes with it; sets its id,
    // hashes and capcodes. An event whose uuid is stored already is not stored again (its id
    // is given back), so a record can be replayed.
    bool record(HistoryEvent& event, QString* why);
    // The same for many events in one transaction.
    bool recordAll(std::vector<HistoryEvent>& events, QString* why);
    // Records `event` and runs `also` (given the event with its id) in the same transaction:
    // both are on the disk, or neither is. `also` answers false with `why` to undo both.
    bool recordWith(HistoryEvent& event,
                    const std::function<bool(const HistoryEvent&, QString*)>& also, QString* why);
    // Runs `work` in one write transaction, committed when it answers true.
    bool writeTransaction(const std::function<bool(QString*)>& work, QString* why);

    // Whether the database answers now (a server may have gone away).
    bool reachable();
    // Connects again after the server came back; the objects built on this store stay valid.
    bool reconnect(QString* why);
    // Whether an event with this uuid is stored.
    std::optional<bool> hasEvent(const QString& uuid, QString* why);

    // The connection, for the job progress (jobs/job_progress) that shares the file.
    QSqlDatabase database() const;
    const SqlDialect& dialect() const { return dialect_; }

    // Newest first, without the tables (hashes and capcodes are filled).
    std::optional<std::vector<HistoryEvent>> query(const HistoryQuery& q, QString* why);
    // One event with its tables; nullopt with an empty `why` when there is no such event.
    std::optional<HistoryEvent> event(std::int64_t id, QString* why);
    // The latest earlier event of the same pager that has a table after: the one that left
    // the table this event found, else the one whose first enabled capcode (slot and number)
    // is this event's. nullopt with an empty `why` when there is none.
    std::optional<HistoryEvent> previousOfSamePager(const HistoryEvent& e, QString* why);

    int schemaVersion() const { return version_; }
    // The version the database had when it was opened: 0 when it held no history.
    int foundVersion() const { return foundVersion_; }
    // The file, or the server's URL without secrets.
    const QString& path() const { return path_; }
    bool isServer() const { return &dialect_ == &kPostgresDialect; }

  private:
    HistoryStore(QString connection, QString path, const SqlDialect& dialect);

    QSqlDatabase db() const;
    bool openAndPrepare(Open mode, int busyTimeoutMs, QString* why);
    bool lockForLook(int busyTimeoutMs, QString* why);
    bool checkVersion(Open mode, QString* why);
    std::optional<bool> holdsOtherTables(QString* why);
    std::optional<int> storedVersion(QString* why);
    bool migrate(QString* why);
    bool exec(const QString& sql, QString* why);
    bool recordOne(HistoryEvent& event, QString* why);
    bool storeTable(const PagerTable& table, QString* why);
    bool fillCapcodes(std::vector<HistoryEvent>& events, QString* why);
    std::optional<PagerTable> loadTable(const QString& hash, QString* why);

    QString connection_;
    QString path_;
    const SqlDialect& dialect_;
    int version_ = 0;
    int foundVersion_ = 0;
    // A read without a trace (Open::ReadOnly on a file this user may not write): no schema
    // step, no journal setting, and the file's read lock held by lookLock_ while it lasts.
    bool look_ = false;
    int lookLock_ = -1;
};

}  // namespace tevra
