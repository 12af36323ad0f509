/*
 * Keeps the pager history in a SQLite file or a PostgreSQL server through Qt SQL. open picks the
 * file or server path, checkVersion refuses foreign or newer databases, and migrate brings older
 * ones up in one write transaction. The record, query and load methods then write and read events,
 * the tables they name by hash, and their capcodes. Each store owns one named Qt connection,
 * numbered by a process-wide counter, and its destructor closes and removes it. A read-only look
 * at a file this user cannot write holds SQLite's shared lock on its own descriptor so the -wal
 * and -shm files stay while it reads.
 */
#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "history/schema_steps.h"
#include "history/sql_query.h"

namespace tevra {

namespace {

// The history's own step, 0 -> 1: the events and their tables. The steps after it are the
// other parts' (schema_steps.h): the jobs' in jobs/job_schema.cpp.
const std::vector<const char*>& ownFirstStep() {
    // %ID% and %BYTES% are replaced per dialect by withDialect before each statement runs; the
    // version row starts at 0 and migrate raises it to 1 after this step.
    static const std::vector<const char*> statements = {
        "CREATE TABLE tevra_schema (version INTEGER NOT NULL)",
        "INSERT INTO tevra_schema (version) VALUES (0)",
        // Each distinct table once, by its hash: a read and the verify after it, or a
        // batch's template, cost one copy.
        "CREATE TABLE pager_tables (hash TEXT PRIMARY KEY, bytes %BYTES% NOT NULL)",
        "CREATE TABLE events ("
        " id %ID%,"
        " uuid TEXT NOT NULL UNIQUE,"
        " at_ms BIGINT NOT NULL,"
        " duration_ms BIGINT NOT NULL,"
        " station TEXT NOT NULL,"
        " operator_name TEXT NOT NULL,"
        " program TEXT NOT NULL,"
        " link_kind TEXT NOT NULL,"
        " port TEXT NOT NULL,"
        " operation TEXT NOT NULL,"
        " success INTEGER NOT NULL,"
        " message TEXT NOT NULL,"
        " before_hash TEXT REFERENCES pager_tables (hash),"
        " after_hash TEXT REFERENCES pager_tables (hash))",
        "CREATE INDEX events_at ON events (at_ms)",
        "CREATE INDEX events_after_hash ON events (after_hash)",
        "CREATE TABLE event_capcodes ("
        " event_id BIGINT NOT NULL REFERENCES events (id),"
        " slot INTEGER NOT NULL,"
        " capcode BIGINT NOT NULL,"
        " PRIMARY KEY (event_id, slot))",
        "CREATE INDEX event_capcodes_capcode ON event_capcodes (capcode, event_id)",
    };
    return statements;
}

// The statements of the step from `version`; null when no part of this program declared one.
const std::vector<const char*>* stepFrom(int version) {
    // Version 0 always starts with this file's own step; declared steps are matched by
    // fromVersion, the first match winning.
    if (version == 0) return &ownFirstStep();
    for (const SchemaStep& s : declaredSchemaSteps()) {
        if (s.fromVersion == version) return &s.statements;
    }
    return nullptr;
}

QString withDialect(const char* sql, const SqlDialect& d) {
    QString s = QString::fromLatin1(sql);
    // QString::replace changes every occurrence, so a statement may use a placeholder more than
    // once.
    s.replace("%ID%", QLatin1String(d.idColumn));
    s.replace("%BYTES%", QLatin1String(d.bytesType));
    return s;
}

// Prepares `sql`; why not when the database cannot (a file that is no database, a lock).
bool prepared(QSqlQuery& q, const QString& sql, QString* why) {
    if (!connectionOpen(q, why)) return false;
    if (q.prepare(sql)) return true;
    *why = sqlErrorText(q.lastError());
    return false;
}

QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Creates the missing folders of `folder`, each with mode 0700.
bool makeFolders(const std::filesystem::path& folder, QString* why) {
    // An empty path ends the recursion, as the parent of a single relative name is empty.
    if (folder.empty()) return true;
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing; an error counts as not a folder
    // and mkdir decides.
    if (std::filesystem::is_directory(folder, ec)) return true;
    // Parents first: with /a missing, /a is made before /a/b.
    if (!makeFolders(folder.parent_path(), why)) return false;
    // EEXIST is accepted since the folder may have appeared between the check and mkdir.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = QString("cannot make the folder %1: %2")
                   .arg(QFile::decodeName(folder.c_str()), systemReason(errno));
        return false;
    }
    return true;
}

// The file, created with mode 0600 when missing; anything but a regular file is refused
// before the database code opens it.
bool prepareFile(const QString& path, bool create, QString* why) {
    const QByteArray name = QFile::encodeName(path);
    if (create && !makeFolders(std::filesystem::path(name.constData()).parent_path(), why)) {
        return false;
    }
    struct stat st {};
    // A device is never opened: opening one can already act on it.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? systemReason(EISDIR) : QString("not a regular file");
        return false;
    }
    const int fd =
        ::open(name.constData(),
               O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    // errno is saved at once, as the stat below may change it.
    const int openError = errno;
    if (fd < 0) {
        // A read-only file is still readable; the write will say why it fails.
        if ((openError == EACCES || openError == EROFS) && ::stat(name.constData(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            return true;
        }
        *why = systemReason(openError);
        return false;
    }
    // fstat on the descriptor checks the file actually opened, not whatever the path names now;
    // the descriptor only probes and is closed, the database code opening the file itself.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) *why = "not a regular file";
    return regular;
}

// Whether this user may write the file and create files beside it, as SQLite does for a
// file in WAL mode.
bool writableBeside(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const std::filesystem::path folder = std::filesystem::path(name.constData()).parent_path();
    // AT_EACCESS checks with the effective ids; the folder needs write and search rights because
    // SQLite makes -wal and -shm files there, and an empty parent means the current folder.
    return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) ==
               0;
}

// The bytes of SQLite's shared lock in every database file (its PENDING_BYTE + 2, 510 long).
constexpr off_t kSqliteSharedFirst = 0x40000002;
constexpr off_t kSqliteSharedSize = 510;

// Numbers each Qt connection name so no two stores share one; atomic so concurrent increments
// still give distinct numbers.
std::atomic<int> connectionCount{0};

std::int64_t int64(const QVariant& v) {
    return v.toLongLong();
}

// The order here is the column index eventFromRow reads; recordOne drops the leading "id, " with
// mid(4) for its insert.
constexpr const char* kEventColumns =
    "id, uuid, at_ms, duration_ms, station, operator_name, program, link_kind, port, "
    "operation, success, message, before_hash, after_hash";

HistoryEvent eventFromRow(const QSqlQuery& q) {
    HistoryEvent e;
    e.id = int64(q.value(0));
    e.uuid = q.value(1).toString();
    e.atMs = int64(q.value(2));
    e.durationMs = int64(q.value(3));
    e.station = q.value(4).toString();
    e.operatorName = q.value(5).toString();
    e.program = q.value(6).toString();
    e.linkKind = q.value(7).toString();
    e.port = q.value(8).toString();
    e.operation =
        operationFromName(q.value(9).toString().toStdString()).value_or(HistoryOperation::Read);
    e.success = q.value(10).toLongLong() != 0;
    e.message = q.value(11).toString();
    e.beforeHash = q.value(12).toString();
    e.afterHash = q.value(13).toString();
    return e;
}

}  // namespace

HistoryStore::HistoryStore(QString connection, QString path, const SqlDialect& dialect)
    : connection_(std::move(connection)), path_(std::move(path)), dialect_(dialect) {}

HistoryStore::~HistoryStore() {
    {
        // The handle is scoped so it is gone before removeDatabase, which Qt warns about while a
        // handle to the connection still exists.
        QSqlDatabase d = db();
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    // Closing the look's descriptor releases its open-file-description lock.
    if (lookLock_ >= 0) ::close(lookLock_);
}

QSqlDatabase HistoryStore::db() const {
    // false: the named connection is fetched without being opened.
    return QSqlDatabase::database(connection_, false);
}

std::unique_ptr<HistoryStore> HistoryStore::openFile(const QString& path, QString* why, Open mode,
                                                     int busyTimeoutMs) {
    // Only CreateIfMissing creates the file and its folders; the other modes need it to exist
    // already.
    if (!prepareFile(path, mode == Open::CreateIfMissing, why)) return nullptr;
    // The pre-increment makes the first name tevra-history-1.
    const QString connection = QString("tevra-history-%1").arg(++connectionCount);
    std::unique_ptr<HistoryStore> store(new HistoryStore(connection, path, kSqliteDialect));
    // A read-only open by a user who may not write the file or its folder becomes a look, since
    // SQLite could not make its -wal and -shm files there.
    store->look_ = mode == Open::ReadOnly && !writableBeside(path);
    // On failure the unique_ptr's deletion runs the destructor, which removes the connection and
    // closes any look lock.
    if (!store->openAndPrepare(mode, busyTimeoutMs, why)) return nullptr;
    return store;
}

bool HistoryStore::openAndPrepare(Open mode, int busyTimeoutMs, QString* why) {
    QString name = path_;
    // SQLite retries a locked database for this many milliseconds before failing.
    QString options = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (look_) {
        if (!lockForLook(busyTimeoutMs, why)) return false;
        const QByteArray file = QFile::encodeName(path_);
        // The -wal file is checked after the lock is taken, so a writer's last close cannot delete
        // it in between.
        const bool wal = ::access((file + "-wal").constData(), F_OK) == 0;
        if (wal && ::access((file + "-shm").constData(), F_OK) != 0) {
            *why = QString(
                "its -wal file holds changes that only a user who may write the history and its "
                "folder can take in (there is no -shm file beside it)");
            return false;
        }
        // With a -wal file (a writer at work, or one that stopped) SQLite reads it through the
        // -shm file beside it, creating neither. Without one, the file alone holds every event:
        // read as it is, with no file of SQLite's beside it.
        name =
            QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            (wal ? "?mode=ro&readonly_shm=1" : "?immutable=1");
        // QSQLITE_OPEN_URI lets the driver pass the URI and its parameters on to SQLite.
        options += ";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI";
    }
    {
        // The connection stays registered under connection_ after this handle ends; later calls
        // fetch it by name through db().
        QSqlDatabase d = QSqlDatabase::addDatabase(QLatin1String(dialect_.driver), connection_);
        if (!d.isValid()) {
            *why = QString("the SQLite driver of Qt SQL is missing (install libqt6sql6-sqlite)");
            return false;
        }
        d.setDatabaseName(name);
        d.setConnectOptions(options);
        if (!d.open()) {
            *why = sqlErrorText(d.lastError());
            return false;
        }
    }
    return checkVersion(mode, why);
}

bool HistoryStore::lockForLook(int busyTimeoutMs, QString* why) {
    lookLock_ =
        ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (lookLock_ < 0) {
        *why = systemReason(errno);
        return false;
    }
    // SQLite's shared lock, held beside SQLite: while it lasts no writer's last close deletes
    // the -wal and -shm files (nor does a writer in a rollback journal's mode change the file).
    // The lock of this open file, which SQLite's own opens and closes of the file leave alone.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The range starts at kSqliteSharedFirst and covers SQLite's shared-lock bytes, so SQLite in
    // other processes sees this as a reader's lock.
    lock.l_start = kSqliteSharedFirst;
    lock.l_len = kSqliteSharedSize;
    QElapsedTimer waited;
    waited.start();
    // F_OFD_SETLK does not wait, so the loop polls every 10 ms until busyTimeoutMs passes; with
    // 5000 ms that is about 500 tries.
    while (::fcntl(lookLock_, F_OFD_SETLK, &lock) != 0) {
        // A file system without such locks: read without one.
        if (errno == EINVAL) return true;
        // EAGAIN and EACCES mean a conflicting lock and EINTR an interrupted call; these retry,
        // any other error fails at once.
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
            waited.elapsed() > busyTimeoutMs) {
            *why = QString("database is locked");
            return false;
        }
        ::usleep(10 * 1000);
    }
    return true;
}

std::optional<bool> HistoryStore::holdsOtherTables(QString* why) {
    QSqlQuery q(db());
    // One statement, so one look at the file: another program may have made the history since
    // its version was read, and a history it made is no other program's database.
    if (!q.exec("SELECT COUNT(*) FROM sqlite_master WHERE NOT EXISTS (SELECT 1 FROM "
                "sqlite_master WHERE type = 'table' AND name = 'tevra_schema')") ||
        !q.next()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    // True when sqlite_master has entries but no tevra_schema table; a file holding tevra_schema
    // counts zero.
    return q.value(0).toLongLong() > 0;
}

bool HistoryStore::checkVersion(Open mode, QString* why) {
    const std::optional<int> stored = storedVersion(why);
    if (!stored) return false;
    // A newer schema is refused before anything runs, so this program never writes a layout it
    // does not know.
    if (*stored > kSchemaVersion) {
        *why = QString(
                   "it was made by a newer program (history version %1; this program knows up "
                   "to %2): use that program, nothing was written to it")
                   .arg(*stored)
                   .arg(kSchemaVersion);
        return false;
    }
    // The foreign-table check is for files only; a server database at version 0 goes straight on.
    if (*stored == 0 && !isServer()) {
        const std::optional<bool> other = holdsOtherTables(why);
        if (!other) return false;
        if (*other) {
            *why = QString(
                "it is not a pager history (it holds tables of another program); nothing was "
                "written to it");
            return false;
        }
    }
    // A look never migrates nor runs the connection setup; it keeps the version and accepts only
    // the current one.
    if (look_) {
        version_ = *stored;
        foundVersion_ = *stored;
        if (*stored == kSchemaVersion) return true;
        *why = *stored == 0 ? QString("it holds no history yet")
                            : QString(
                                  "the history there is at version %1 and this program needs %2; "
                                  "the next program that may write it brings it up to date")
                                  .arg(*stored)
                                  .arg(kSchemaVersion);
        return false;
    }
    // The setup statements run on every writable open; their failures are ignored and null entries
    // skipped.
    for (const char* sql : dialect_.connectionSetup) {
        QString ignored;
        if (sql != nullptr) exec(QLatin1String(sql), &ignored);
    }
    version_ = *stored;
    foundVersion_ = *stored;
    if (version_ == kSchemaVersion) return true;
    // On a server only Initialise may create or upgrade the schema; a file is migrated on any open
    // that is not a look.
    if (isServer() && mode != Open::Initialise) {
        *why = version_ == 0
                   ? QString(
                         "the server holds no history yet: 'tevra-cli history init --history "
                         "%1' creates it")
                         .arg(path_)
                   : QString(
                         "the history there is at version %1 and this program needs %2: "
                         "'tevra-cli history init --history %3' upgrades it")
                         .arg(version_)
                         .arg(kSchemaVersion)
                         .arg(path_);
        return false;
    }
    return migrate(why);
}

namespace {

HistoryStore::PasswordPrompt& passwordPrompt() {
    // Function-local statics are built on first use, so static initialisation order plays no part.
    static HistoryStore::PasswordPrompt prompt;
    return prompt;
}

// Passwords typed at the prompt, by server, for the life of the process: asked once.
std::map<QString, QString>& typedPasswords() {
    static std::map<QString, QString> passwords;
    return passwords;
}

bool wantsPassword(const QString& error) {
    // Matched on the driver's error text, so only these two messages lead to the prompt.
    return error.contains("no password supplied") ||
           error.contains("password authentication failed");
}

}  // namespace

void HistoryStore::setPasswordPrompt(PasswordPrompt prompt) {
    passwordPrompt() = std::move(prompt);
}

std::unique_ptr<HistoryStore> HistoryStore::open(const HistoryLocation& where, QString* why,
                                                 Open mode, int busyTimeoutMs) {
    if (where.off) {
        *why = "the history is off";
        return nullptr;
    }
    if (!where.problem.isEmpty()) {
        *why = where.problem;
        return nullptr;
    }
    if (where.server) return openServer(*where.server, why, mode);
    // Initialise on a file means creating it when missing; a server receives the mode unchanged.
    return openFile(where.path, why, mode == Open::Initialise ? Open::CreateIfMissing : mode,
                    busyTimeoutMs);
}

std::unique_ptr<HistoryStore> HistoryStore::openServer(const ServerUrl& url, QString* why,
                                                       Open mode) {
    const QString connection = QString("tevra-history-%1").arg(++connectionCount);
    // A server store's path_ is its shown URL, free of secrets, and appears in checkVersion's init
    // hints.
    std::unique_ptr<HistoryStore> store(
        new HistoryStore(connection, url.shown(), kPostgresDialect));
    {
        QSqlDatabase d =
            QSqlDatabase::addDatabase(QLatin1String(kPostgresDialect.driver), connection);
        if (!d.isValid()) {
            *why = QString("the PostgreSQL driver of Qt SQL is missing (install libqt6sql6-psql)");
            return nullptr;
        }
        d.setHostName(url.host);
        // Port 0 leaves the driver's default port.
        if (url.port != 0) d.setPort(url.port);
        d.setDatabaseName(url.database);
        d.setUserName(url.user);
        d.setConnectOptions(url.connectOptions());
        const QString key = url.shown();
        // A password typed earlier in this process is tried first, keyed by the shown URL.
        if (const auto typed = typedPasswords().find(key); typed != typedPasswords().end()) {
            d.setPassword(typed->second);
        }
        bool opened = d.open();
        // The prompt is asked only after a password error and only when one is set; a nullopt from
        // it means no second try.
        if (!opened && wantsPassword(sqlErrorText(d.lastError())) && passwordPrompt()) {
            if (const auto password = passwordPrompt()(key)) {
                d.close();
                d.setPassword(*password);
                opened = d.open();
                // Only a password that opened the connection is remembered.
                if (opened) typedPasswords()[key] = *password;
            }
        }
        if (!opened) {
            *why = sqlErrorText(d.lastError());
            return nullptr;
        }
    }
    if (!store->checkVersion(mode, why)) return nullptr;
    return store;
}

bool HistoryStore::exec(const QString& sql, QString* why) {
    QSqlQuery q(db());
    if (!connectionOpen(q, why)) return false;
    if (q.exec(sql)) return true;
    *why = sqlErrorText(q.lastError());
    return false;
}

std::optional<int> HistoryStore::storedVersion(QString* why) {
    QSqlQuery q(db());
    if (!connectionOpen(q, why)) return std::nullopt;
    // Existence is checked first because selecting from a missing tevra_schema would be an error;
    // a missing table means version 0.
    if (!q.prepare(QLatin1String(dialect_.tableExists))) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    q.addBindValue(QString("tevra_schema"));
    if (!q.exec() || !q.next()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    if (q.value(0).toInt() == 0) return 0;
    // finish releases the first result before the same query object runs the next statement.
    q.finish();
    // MAX yields one version even if the table held several rows.
    if (!q.exec("SELECT MAX(version) FROM tevra_schema") || !q.next()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

bool HistoryStore::migrate(QString* why) {
    // The whole upgrade runs inside one transaction begun with the dialect's beginWrite, so any
    // failure rolls every step back.
    if (!exec(QLatin1String(dialect_.beginWrite), why)) return false;
    // An empty schemaLock means the dialect needs no extra lock statement.
    if (*dialect_.schemaLock != '\0' && !exec(QLatin1String(dialect_.schemaLock), why)) {
        QString ignored;
        exec("ROLLBACK", &ignored);
        return false;
    }
    // Another program may have done it meanwhile: then it is that program that created or
    // upgraded it, and this one found it done.
    std::optional<int> v = storedVersion(why);
    bool ok = v.has_value();
    if (ok) foundVersion_ = *v;
    if (ok && *v > kSchemaVersion) {
        *why = QString("it was made by a newer program (history version %1)").arg(*v);
        ok = false;
    }
    // Steps run one version at a time: from 0, stepFrom(0) creates the tables and the version
    // becomes 1; from 1, the first declared step with fromVersion 1 runs, and so on up to
    // kSchemaVersion.
    while (ok && *v < kSchemaVersion) {
        const std::vector<const char*>* step = stepFrom(*v);
        if (step == nullptr) {
            *why = QString("this program has no schema step from history version %1").arg(*v);
            ok = false;
            break;
        }
        for (const char* sql : *step) {
            if (!exec(withDialect(sql, dialect_), why)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        ++*v;
        // The version row is updated after each step, inside the same transaction.
        ok = exec(QString("UPDATE tevra_schema SET version = %1").arg(*v), why);
    }
    QString ignored;
    if (!ok) {
        exec("ROLLBACK", &ignored);
        return false;
    }
    // A failed COMMIT is followed by ROLLBACK so the connection is not left inside a transaction.
    if (!exec("COMMIT", why)) {
        exec("ROLLBACK", &ignored);
        return false;
    }
    version_ = *v;
    return true;
}

bool HistoryStore::storeTable(const PagerTable& table, QString* why) {
    QSqlQuery q(db());
    // The hash is the key, so storing a table already known is a no-op.
    if (!prepared(
            q, "INSERT INTO pager_tables (hash, bytes) VALUES (?, ?) ON CONFLICT (hash) DO NOTHING",
            why))
        return false;
    q.addBindValue(tableHash(table));
    // Exactly kTableSize bytes are stored, the same bytes tableHash hashed.
    q.addBindValue(QByteArray(reinterpret_cast<const char*>(table.data()), kTableSize));
    if (q.exec()) return true;
    *why = sqlErrorText(q.lastError());
    return false;
}

bool HistoryStore::recordOne(HistoryEvent& e, QString* why) {
    // Hashes and capcodes are recomputed here, overwriting what the event held; capcodes come only
    // from the after table.
    e.beforeHash = e.before ? tableHash(*e.before) : QString();
    e.afterHash = e.after ? tableHash(*e.after) : QString();
    e.capcodes = e.after ? enabledCapcodes(*e.after) : std::vector<SlotCapcode>{};
    if (e.before && !storeTable(*e.before, why)) return false;
    // The after table is skipped when its hash equals the before table's, which was just stored.
    if (e.after && e.afterHash != e.beforeHash && !storeTable(*e.after, why)) return false;
    // An empty hash binds as SQL NULL, so the REFERENCES columns point at no table.
    auto orNull = [](const QString& s) {
        return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
    };
    QSqlQuery q(db());
    if (!prepared(q,
                  QString("INSERT INTO events (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (uuid) DO NOTHING")
                      .arg(QString(kEventColumns).mid(4)),
                  why))
        return false;
    q.addBindValue(e.uuid);
    q.addBindValue(static_cast<qlonglong>(e.atMs));
    q.addBindValue(static_cast<qlonglong>(e.durationMs));
    q.addBindValue(e.station);
    q.addBindValue(e.operatorName);
    q.addBindValue(e.program);
    q.addBindValue(e.linkKind);
    q.addBindValue(e.port);
    q.addBindValue(QString::fromLatin1(operationName(e.operation).data(),
                                       static_cast<qsizetype>(operationName(e.operation).size())));
    q.addBindValue(e.success ? 1 : 0);
    q.addBindValue(e.message);
    q.addBindValue(orNull(e.beforeHash));
    q.addBindValue(orNull(e.afterHash));
    // An event whose uuid is already stored is skipped without error, so replaying it records it
    // once.
    if (!q.exec()) {
        *why = sqlErrorText(q.lastError());
        return false;
    }
    q.finish();
    // The id is read back by uuid, which also finds the earlier row when the insert was skipped.
    if (!prepared(q, "SELECT id FROM events WHERE uuid = ?", why)) return false;
    q.addBindValue(e.uuid);
    if (!q.exec() || !q.next()) {
        *why = sqlErrorText(q.lastError());
        return false;
    }
    e.id = int64(q.value(0));
    q.finish();
    if (!prepared(q,
                  "INSERT INTO event_capcodes (event_id, slot, capcode) VALUES (?, ?, ?) "
                  "ON CONFLICT (event_id, slot) DO NOTHING",
                  why))
        return false;
    // The one prepared statement is bound and run for each capcode; an empty list inserts nothing.
    for (const SlotCapcode& c : e.capcodes) {
        q.addBindValue(static_cast<qlonglong>(e.id));
        q.addBindValue(c.slot);
        q.addBindValue(static_cast<qlonglong>(c.capcode));
        if (!q.exec()) {
            *why = sqlErrorText(q.lastError());
            return false;
        }
    }
    return true;
}

bool HistoryStore::record(HistoryEvent& event, QString* why) {
    // Goes through recordAll so a single event gets the same transaction and rollback.
    std::vector<HistoryEvent> one{event};
    if (!recordAll(one, why)) return false;
    // Only on success is the caller's event replaced by the copy with id, hashes and capcodes
    // filled.
    event = std::move(one.front());
    return true;
}

bool HistoryStore::recordWith(HistoryEvent& event,
                              const std::function<bool(const HistoryEvent&, QString*)>& also,
                              QString* why) {
    if (!exec(QLatin1String(dialect_.beginWrite), why)) return false;
    QString ignored;
    // also runs inside the transaction after the event has its id, so its writes commit or roll
    // back with the event.
    if (recordOne(event, why) && also(event, why) && exec("COMMIT", why)) return true;
    exec("ROLLBACK", &ignored);
    // The id goes back to 0 because the rolled-back row no longer exists.
    event.id = 0;
    return false;
}

bool HistoryStore::writeTransaction(const std::function<bool(QString*)>& work, QString* why) {
    if (!exec(QLatin1String(dialect_.beginWrite), why)) return false;
    QString ignored;
    if (work(why) && exec("COMMIT", why)) return true;
    exec("ROLLBACK", &ignored);
    return false;
}

bool HistoryStore::reachable() {
    QSqlQuery q(db());
    QString closed;
    // A SELECT 1 tests the live connection; the failure reason is discarded.
    return connectionOpen(q, &closed) && q.exec("SELECT 1");
}

bool HistoryStore::reconnect(QString* why) {
    QSqlDatabase d = db();
    // A new session lacks the dialect's connection setup, so it is run again after the reopen.
    d.close();
    if (!d.open()) {
        *why = sqlErrorText(d.lastError());
        return false;
    }
    for (const char* sql : dialect_.connectionSetup) {
        QString ignored;
        if (sql != nullptr) exec(QLatin1String(sql), &ignored);
    }
    return true;
}

std::optional<bool> HistoryStore::hasEvent(const QString& uuid, QString* why) {
    QSqlQuery q(db());
    if (!prepared(q, "SELECT COUNT(*) FROM events WHERE uuid = ?", why)) return std::nullopt;
    q.addBindValue(uuid);
    if (!q.exec() || !q.next()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    return q.value(0).toLongLong() > 0;
}

QSqlDatabase HistoryStore::database() const {
    return db();
}

bool HistoryStore::recordAll(std::vector<HistoryEvent>& events, QString* why) {
    if (!exec(QLatin1String(dialect_.beginWrite), why)) return false;
    bool ok = true;
    for (HistoryEvent& e : events) {
        if (!recordOne(e, why)) {
            ok = false;
            break;
        }
    }
    QString ignored;
    if (ok && exec("COMMIT", why)) return true;
    exec("ROLLBACK", &ignored);
    // Every id is reset, including those filled before the event that failed.
    for (HistoryEvent& e : events) e.id = 0;
    return false;
}

bool HistoryStore::fillCapcodes(std::vector<HistoryEvent>& events, QString* why) {
    std::map<std::int64_t, HistoryEvent*> byId;
    // The map drops duplicate ids and walks them in ascending order; the pointers into events must
    // stay valid until the loop ends.
    for (HistoryEvent& e : events) byId[e.id] = &e;
    // Ids go in chunks of 200 placeholders: 450 events take three queries of 200, 200 and 50.
    constexpr std::size_t kChunk = 200;
    for (auto it = byId.begin(); it != byId.end();) {
        QStringList marks;
        std::vector<std::int64_t> ids;
        for (; it != byId.end() && ids.size() < kChunk; ++it) {
            ids.push_back(it->first);
            marks << "?";
        }
        QSqlQuery q(db());
        if (!prepared(
                q,
                QString("SELECT event_id, slot, capcode FROM event_capcodes WHERE event_id IN "
                        "(%1) ORDER BY event_id, slot")
                    .arg(marks.join(", ")),
                why))
            return false;
        for (const std::int64_t id : ids) q.addBindValue(static_cast<qlonglong>(id));
        if (!q.exec()) {
            *why = sqlErrorText(q.lastError());
            return false;
        }
        while (q.next()) {
            // Rows come ordered by event and slot, so each event's capcodes end in slot order;
            // every event_id returned is one of the bound ids, so the lookup finds its event.
            byId[int64(q.value(0))]->capcodes.push_back({q.value(1).toInt(), int64(q.value(2))});
        }
    }
    return true;
}

std::optional<std::vector<HistoryEvent>> HistoryStore::query(const HistoryQuery& hq, QString* why) {
    QStringList where;
    QVariantList values;
    // Each filter adds one condition and, when it has a parameter, one value in the same order as
    // its ? mark.
    if (hq.capcode) {
        where << "id IN (SELECT event_id FROM event_capcodes WHERE capcode = ?)";
        values << static_cast<qlonglong>(*hq.capcode);
    }
    if (hq.sinceMs) {
        where << "at_ms >= ?";
        values << static_cast<qlonglong>(*hq.sinceMs);
    }
    if (hq.untilMs) {
        where << "at_ms < ?";
        values << static_cast<qlonglong>(*hq.untilMs);
    }
    if (hq.operation) {
        where << "operation = ?";
        values << QString::fromLatin1(operationName(*hq.operation).data(),
                                      static_cast<qsizetype>(operationName(*hq.operation).size()));
    }
    if (hq.failedOnly) where << "success = 0";
    if (hq.passedOnly) where << "success = 1";
    // job_attempts comes from the jobs' schema steps, not this file's first step.
    if (hq.jobId) {
        where << "id IN (SELECT event_id FROM job_attempts WHERE job_id = ?)";
        values << *hq.jobId;
    }
    QString sql = QString("SELECT %1 FROM events").arg(kEventColumns);
    if (!where.isEmpty()) sql += " WHERE " + where.join(" AND ");
    // id breaks ties between events of the same millisecond, newest first.
    sql += " ORDER BY at_ms DESC, id DESC";
    if (hq.limit) sql += QString(" LIMIT %1").arg(*hq.limit);
    QSqlQuery q(db());
    // Forward-only lets the driver stream rows without keeping them for backward moves.
    q.setForwardOnly(true);
    if (!prepared(q, sql, why)) return std::nullopt;
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    std::vector<HistoryEvent> out;
    while (q.next()) out.push_back(eventFromRow(q));
    // finish closes the result before fillCapcodes runs its own queries on the connection.
    q.finish();
    if (!fillCapcodes(out, why)) return std::nullopt;
    return out;
}

std::optional<PagerTable> HistoryStore::loadTable(const QString& hash, QString* why) {
    QSqlQuery q(db());
    if (!prepared(q, "SELECT bytes FROM pager_tables WHERE hash = ?", why)) return std::nullopt;
    q.addBindValue(hash);
    if (!q.exec()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        *why = QString("the table %1 is missing").arg(hash);
        return std::nullopt;
    }
    const QByteArray bytes = q.value(0).toByteArray();
    PagerTable t;
    // A damaged row must not pass for a table.
    if (bytes.size() != static_cast<qsizetype>(kTableSize) ||
        tableHash(PagerTable(*reinterpret_cast<const PagerTable::Bytes*>(bytes.constData()))) !=
            hash) {
        *why = QString("the table %1 is damaged").arg(hash);
        return std::nullopt;
    }
    std::memcpy(t.data(), bytes.constData(), kTableSize);
    return t;
}

std::optional<HistoryEvent> HistoryStore::event(std::int64_t id, QString* why) {
    // why is cleared so a missing row, which returns nullopt without setting it, can be told from
    // an error by an empty why.
    why->clear();
    QSqlQuery q(db());
    if (!prepared(q, QString("SELECT %1 FROM events WHERE id = ?").arg(kEventColumns), why))
        return std::nullopt;
    q.addBindValue(static_cast<qlonglong>(id));
    if (!q.exec()) {
        *why = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    std::vector<HistoryEvent> one{eventFromRow(q)};
    q.finish();
    if (!fillCapcodes(one, why)) return std::nullopt;
    HistoryEvent& e = one.front();
    // A referenced table that cannot be loaded fails the whole event.
    if (!e.beforeHash.isEmpty() && !(e.before = loadTable(e.beforeHash, why))) return std::nullopt;
    if (!e.afterHash.isEmpty() && !(e.after = loadTable(e.afterHash, why))) return std::nullopt;
    return std::move(e);
}

std::optional<HistoryEvent> HistoryStore::previousOfSamePager(const HistoryEvent& e, QString* why) {
    why->clear();
    QSqlQuery q(db());
    bool found = false;
    if (!e.beforeHash.isEmpty()) {
        // First choice: the latest earlier event whose after table is this event's before table.
        if (!prepared(q, "SELECT MAX(id) FROM events WHERE after_hash = ? AND id < ?", why))
            return std::nullopt;
        q.addBindValue(e.beforeHash);
        q.addBindValue(static_cast<qlonglong>(e.id));
        if (!q.exec() || !q.next()) {
            *why = sqlErrorText(q.lastError());
            return std::nullopt;
        }
        // MAX over no rows gives one NULL row, so found stays false.
        found = !q.value(0).isNull();
    }
    // Otherwise the latest earlier event that left a table and had the same capcode in the same
    // slot, going by this event's first capcode only.
    if (!found && !e.capcodes.empty()) {
        q.finish();
        if (!prepared(
                q,
                "SELECT MAX(c.event_id) FROM event_capcodes c JOIN events e ON e.id = c.event_id "
                "WHERE c.capcode = ? AND c.slot = ? AND c.event_id < ? AND e.after_hash IS NOT "
                "NULL",
                why))
            return std::nullopt;
        q.addBindValue(static_cast<qlonglong>(e.capcodes.front().capcode));
        q.addBindValue(e.capcodes.front().slot);
        q.addBindValue(static_cast<qlonglong>(e.id));
        if (!q.exec() || !q.next()) {
            *why = sqlErrorText(q.lastError());
            return std::nullopt;
        }
        found = !q.value(0).isNull();
    }
    if (!found) return std::nullopt;
    // q still holds the row of whichever query found the id.
    const std::int64_t previous = int64(q.value(0));
    q.finish();
    return event(previous, why);
}

}  // namespace tevra
