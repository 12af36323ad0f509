// The history store on real SQLite files in scratch folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "history/history_fixture.h"
#include "history/history_store.h"
#include "support/scratch_fixture.h"

namespace tevra::test {
namespace {

// Runs only on SQLite files in the scratch folder; a test may change `database` before calling
// open() to put the file elsewhere.
class HistoryStoreTest : public ScratchDirTest {
  protected:
    QString database = path("history.sqlite");

    std::unique_ptr<HistoryStore> open(int busyTimeoutMs = HistoryStore::kDefaultBusyTimeoutMs) {
        QString why;
        auto store = HistoryStore::openFile(database, &why, HistoryStore::Open::CreateIfMissing,
                                            busyTimeoutMs);
        EXPECT_NE(store, nullptr) << why.toStdString();
        return store;
    }
    // The event is taken by value; the store sets the id on this copy, and that id is returned.
    std::int64_t record(HistoryStore& store, HistoryEvent e) {
        QString why;
        EXPECT_TRUE(store.record(e, &why)) << why.toStdString();
        return e.id;
    }
};

// The same store on a file and on a server.
class HistoryBackendTest : public BackendFixture {
  protected:
    std::int64_t record(HistoryStore& store, HistoryEvent e) {
        QString why;
        EXPECT_TRUE(store.record(e, &why)) << why.toStdString();
        return e.id;
    }
};
// Each TEST_P of this suite runs twice, once per back end, named Sqlite and Postgres.
TEVRA_ON_BOTH_BACKENDS(HistoryBackendTest);

std::vector<std::int64_t> idsOf(const std::vector<HistoryEvent>& events) {
    std::vector<std::int64_t> ids;
    ids.reserve(events.size());
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
}

// Four events at 1000, 2000, 3000 and 4000 ms, so newest first is d, c, b, a. The cases show the
// bounds: sinceMs 2000 keeps b, which sits at 2000, while untilMs 3000 drops c, which sits at
// 3000, so since is inclusive and until exclusive. Capcode 7654321 matches b in slot 2 and d in
// slot 0; limit 2 keeps the newest two.
TEST_P(HistoryBackendTest, QueriesFilterAndListNewestFirst) {
    auto store = open();
    ASSERT_NE(store, nullptr);
    using Op = HistoryOperation;
    const auto a = record(*store, makeEvent(Op::Read, 1000, true, tableWithCapcodes(1234567),
                                            tableWithCapcodes(1234567)));
    const auto b =
        record(*store, makeEvent(Op::Write, 2000, true, tableWithCapcodes(1234568, 7654321)));
    // A failed verify carries no tables, so it has no capcodes and no hashes.
    const auto c = record(*store, makeEvent(Op::Verify, 3000, false));
    const auto d = record(*store, makeEvent(Op::Batch, 4000, true, tableWithCapcodes(7654321)));
    struct Case {
        const char* name;
        std::function<void(HistoryQuery&)> set;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"all", [](HistoryQuery&) {}, {d, c, b, a}},
        {"capcode in slot 0", [](HistoryQuery& q) { q.capcode = 1234567; }, {a}},
        {"capcode in slot 0 or 2", [](HistoryQuery& q) { q.capcode = 7654321; }, {d, b}},
        {"capcode of no event", [](HistoryQuery& q) { q.capcode = 1111111; }, {}},
        {"since", [](HistoryQuery& q) { q.sinceMs = 2000; }, {d, c, b}},
        {"until", [](HistoryQuery& q) { q.untilMs = 3000; }, {b, a}},
        {"operation", [](HistoryQuery& q) { q.operation = Op::Batch; }, {d}},
        {"failed", [](HistoryQuery& q) { q.failedOnly = true; }, {c}},
        {"limit", [](HistoryQuery& q) { q.limit = 2; }, {d, c}},
        {"together",
         [](HistoryQuery& q) {
             q.capcode = 7654321;
             // Until 4000 drops d, leaving only b of the two events with 7654321.
             q.untilMs = 4000;
         },
         {b}},
    };
    for (const Case& k : cases) {
        HistoryQuery q;
        // Each case starts from a default query, so the filters of one case never carry into the
        // next.
        k.set(q);
        QString why;
        const auto events = store->query(q, &why);
        ASSERT_TRUE(events) << k.name << ": " << why.toStdString();
        EXPECT_EQ(idsOf(*events), k.ids) << k.name;
    }
    QString why;
    const auto all = store->query({}, &why);
    ASSERT_TRUE(all);
    // Newest first, so index 2 is b, the write, and index 1 is c, the failed verify.
    const HistoryEvent& written = all->at(2);
    EXPECT_EQ(written.capcodes, (std::vector<SlotCapcode>{{0, 1234568}, {2, 7654321}}));
    EXPECT_EQ(written.afterHash, tableHash(tableWithCapcodes(1234568, 7654321)));
    EXPECT_TRUE(written.beforeHash.isEmpty());
    EXPECT_FALSE(written.after) << "listings leave the tables out";
    EXPECT_EQ(written.station, "bench-1");
    EXPECT_EQ(written.operation, Op::Write);
    EXPECT_TRUE(all->at(1).capcodes.empty()) << "a failed verify has no table after";
}

// The read stores t both before and after and the verify stores it after again, so three
// references share one row of pager_tables, which the count at the end checks.
TEST_P(HistoryBackendTest, EventComesBackWithItsTablesAndEachTableIsStoredOnce) {
    auto store = open();
    ASSERT_NE(store, nullptr);
    const PagerTable t = tableWithCapcodes(1500000);
    const auto read = record(*store, makeEvent(HistoryOperation::Read, 10, true, t, t));
    record(*store, makeEvent(HistoryOperation::Verify, 20, true, t));
    QString why;
    const auto e = store->event(read, &why);
    ASSERT_TRUE(e) << why.toStdString();
    EXPECT_EQ(e->before, t);
    EXPECT_EQ(e->after, t);
    EXPECT_EQ(e->message, "Verify Success!");
    // A missing id gives no event and leaves `why` empty, which is how "not found" is told apart
    // from a failure.
    EXPECT_FALSE(store->event(999, &why));
    EXPECT_TRUE(why.isEmpty()) << "no such event is no error";
    // Closes the store before a separate connection counts the rows.
    store.reset();
    RawDatabase raw(where);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM pager_tables"), "1");
}

TEST_P(HistoryBackendTest, ReplayedEventIsStoredOnce) {
    auto store = open();
    ASSERT_NE(store, nullptr);
    // The same uuid twice returns the first id and adds no row, since uuid is unique.
    const HistoryEvent e = makeEvent(HistoryOperation::Batch, 5, true, tableWithCapcodes(42));
    const auto first = record(*store, e);
    EXPECT_EQ(record(*store, e), first);
    QString why;
    EXPECT_EQ(store->query({}, &why)->size(), 1u);
}

TEST_P(HistoryBackendTest, DamagedTableIsNotPassedOff) {
    auto store = open();
    ASSERT_NE(store, nullptr);
    const auto id = record(*store, makeEvent(HistoryOperation::Read, 1, true, factoryImage()));
    {
        RawDatabase raw(where);
        // Overwrites every stored table with two bytes; PostgreSQL needs a bytea escape literal,
        // SQLite a blob literal. Reading the event must then fail with "damaged" rather than
        // return a wrong table.
        ASSERT_TRUE(raw.exec(server() ? "UPDATE pager_tables SET bytes = '\\x0102'::bytea"
                                      : "UPDATE pager_tables SET bytes = X'0102'"));
    }
    QString why;
    EXPECT_FALSE(store->event(id, &why));
    EXPECT_TRUE(why.contains("damaged")) << why.toStdString();
}

TEST_F(HistoryStoreTest, NewFileIsTheOwnersOnlyInFoldersOfTheirOwn) {
    // With umask 022 a plain create would give 0644 files and 0755 folders, so 0600 and 0700 below
    // can only come from the store setting them. The umask is restored right after open so later
    // tests keep their own.
    const mode_t old = ::umask(022);
    // Neither folder exists yet; open must create both.
    database = path("data/tevra/history.sqlite");
    auto store = open();
    ::umask(old);
    ASSERT_NE(store, nullptr);
    // A write while the store is still open leaves the -wal file on disk to be checked.
    record(*store, makeEvent(HistoryOperation::Read, 1, true, factoryImage()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const char* folder : {"data", "data/tevra"}) {
        ASSERT_EQ(::stat(QFile::encodeName(path(folder)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    const QString wal = database + "-wal";
    ASSERT_EQ(::stat(QFile::encodeName(wal).constData(), &st), 0) << "the journal is a WAL";
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(HistoryStoreTest, WhatIsNoHistoryIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        QByteArray contents;  // empty: a folder
        const char* reason;
    };
    // A real SQLite database with an unrelated table, so the refusal must come from the content
    // and not from the file format.
    QByteArray otherProgramsDatabase;
    {
        const QString made = path("made-by-another-program.db");
        {
            RawDatabase raw(made);
            ASSERT_TRUE(raw.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
            ASSERT_TRUE(raw.exec("INSERT INTO notes (text) VALUES ('keep me')"));
        }
        otherProgramsDatabase = readFile(made);
    }
    // The folder case has empty contents; the text file is 300 repeated CSV lines.
    const Case cases[] = {
        {"a folder", {}, "Is a directory"},
        {"a text file", QByteArray("time,capcode,result\n").repeated(300), "not a database"},
        {"another program's database", otherProgramsDatabase, "it is not a pager history"},
    };
    QString device;
    // A device is refused with the default open mode before anything else is looked at.
    EXPECT_EQ(HistoryStore::openFile("/dev/null", &device), nullptr);
    EXPECT_EQ(device, "not a regular file");
    for (const Case& c : cases) {
        const QString p = path(c.name);
        if (c.contents.isEmpty()) {
            ASSERT_TRUE(QDir(folder()).mkdir(c.name));
        } else {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        QString why;
        EXPECT_EQ(HistoryStore::openFile(p, &why), nullptr) << c.name;
        EXPECT_TRUE(why.contains(c.reason)) << c.name << ": " << why.toStdString();
        // A refused file must come back byte for byte as it was written.
        if (!c.contents.isEmpty()) {
            EXPECT_EQ(readFile(p), c.contents) << c.name;
        }
    }
    QString why;
    // ExistingOnly on a missing path fails and must not create the file.
    EXPECT_EQ(HistoryStore::openFile(path("missing"), &why, HistoryStore::Open::ExistingOnly),
              nullptr);
    EXPECT_FALSE(QFile::exists(path("missing")));
}

// The first schema as the first program wrote it, kept here as it was.
const char* const kFirstSchema[] = {
    "CREATE TABLE tevra_schema (version INTEGER NOT NULL)",
    "INSERT INTO tevra_schema (version) VALUES (1)",
    "CREATE TABLE pager_tables (hash TEXT PRIMARY KEY, bytes BLOB NOT NULL)",
    "CREATE TABLE events (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, at_ms BIGINT NOT "
    "NULL, duration_ms BIGINT NOT NULL, station TEXT NOT NULL, operator_name TEXT NOT NULL, "
    "program TEXT NOT NULL, link_kind TEXT NOT NULL, port TEXT NOT NULL, operation TEXT NOT "
    "NULL, success INTEGER NOT NULL, message TEXT NOT NULL, before_hash TEXT REFERENCES "
    "pager_tables (hash), after_hash TEXT REFERENCES pager_tables (hash))",
    "CREATE INDEX events_at ON events (at_ms)",
    "CREATE INDEX events_after_hash ON events (after_hash)",
    ("CREATE TABLE event_capcodes (event_id BIGINT NOT NULL REFERENCES events (id), slot INTEGER "
     "NOT NULL, capcode BIGINT NOT NULL, PRIMARY KEY (event_id, slot))"),
    "CREATE INDEX event_capcodes_capcode ON event_capcodes (capcode, event_id)",
};

// Builds a version 1 history by hand with an event of fixed id 7. Opening with the store must
// bring it to kSchemaVersion, return the old event with its table, give a new event an id above 7,
// and find both by capcode, newest first.
TEST_F(HistoryStoreTest, FileOfTheFirstSchemaOpensWithItsEvents) {
    const PagerTable t = tableWithCapcodes(1234567);
    {
        RawDatabase raw(database);
        for (const char* sql : kFirstSchema) ASSERT_TRUE(raw.exec(sql)) << sql;
        // Hex of the table's bytes, for the X'...' blob literal below.
        const QString bytes =
            QByteArray(reinterpret_cast<const char*>(t.data()), kTableSize).toHex();
        ASSERT_TRUE(raw.exec(
            QString("INSERT INTO pager_tables VALUES ('%1', X'%2')").arg(tableHash(t), bytes)));
        ASSERT_TRUE(raw.exec(QString("INSERT INTO events VALUES (7, 'old-1', 100, 5, 'st', 'op', "
                                     "'tevra-cli', 'usb', '/dev/ttyUSB0', 'read', 1, "
                                     "'Read success!', '%1', '%1')")
                                 .arg(tableHash(t))));
        ASSERT_TRUE(raw.exec("INSERT INTO event_capcodes VALUES (7, 0, 1234567)"));
    }
    auto store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->schemaVersion(), HistoryStore::kSchemaVersion);
    QString why;
    const auto old = store->event(7, &why);
    ASSERT_TRUE(old) << why.toStdString();
    EXPECT_EQ(old->after, t);
    const auto next = record(*store, makeEvent(HistoryOperation::Write, 200, true, t));
    EXPECT_GT(next, 7);
    HistoryQuery q;
    q.capcode = 1234567;
    EXPECT_EQ(idsOf(*store->query(q, &why)), (std::vector<std::int64_t>{next, 7}));
}

TEST_F(HistoryStoreTest, NewerSchemaIsRefusedAndNeverWritten) {
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        record(*store, makeEvent(HistoryOperation::Read, 1, true, factoryImage()));
    }
    {
        RawDatabase raw(database);
        ASSERT_TRUE(raw.exec(
            QString("UPDATE tevra_schema SET version = %1").arg(HistoryStore::kSchemaVersion + 1)));
        // Leaving WAL mode puts all of the content in the main file, so the byte comparison covers
        // it, and a store that set WAL again would show in journal_mode.
        ASSERT_TRUE(raw.exec("PRAGMA journal_mode=DELETE"));
    }
    const QByteArray before = readFile(database);
    QString why;
    EXPECT_EQ(HistoryStore::openFile(database, &why), nullptr);
    EXPECT_TRUE(why.contains(QString("newer program (history version %1; this program knows up "
                                     "to %2)")
                                 .arg(HistoryStore::kSchemaVersion + 1)
                                 .arg(HistoryStore::kSchemaVersion)))
        << why.toStdString();
    // The refused open must not have touched the file in any way, migration or journal included.
    EXPECT_EQ(readFile(database), before);
    RawDatabase raw(database);
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete") << "not even the journal mode";
}

// Ten programs create a new history at once (history init on each bench): one creates it,
// the others find it made, and say so.
TEST_P(HistoryBackendTest, OfProgramsThatCreateANewHistoryAtOnceOneCreatesIt) {
    // A location SetUp never initialised, so the ten threads race to create it.
    const HistoryLocation fresh =
        server() ? historyLocationFrom(PgServer::shared().url(PgServer::shared().freshDatabase()))
                 : historyLocationFrom(dir.filePath("new.sqlite"));
    constexpr int kPrograms = 10;
    // -1 marks a thread that failed to open; its reason goes to errors.
    std::vector<int> found(kPrograms, -1);
    std::vector<std::string> errors(kPrograms);
    // Qt's own threads: a connection's per-thread data goes with the thread that made it.
    std::vector<std::unique_ptr<QThread>> programs;
    programs.reserve(kPrograms);
    for (int i = 0; i < kPrograms; ++i) {
        // Captures by reference, but each thread writes only its own index and wait() joins all of
        // them before the vectors are read, so no lock is needed.
        programs.emplace_back(QThread::create([&, i] {
            QString why;
            // A connection belongs to the thread that made it.
            auto store = HistoryStore::open(fresh, &why, HistoryStore::Open::Initialise);
            if (!store) {
                errors[static_cast<std::size_t>(i)] = why.toStdString();
                return;
            }
            found[static_cast<std::size_t>(i)] = store->foundVersion();
        }));
        programs.back()->start();
    }
    for (auto& t : programs) t->wait();
    for (const auto& e : errors) EXPECT_EQ(e, "");
    // A found version of 0 means that thread created the history; every other thread must find it
    // already at kSchemaVersion.
    EXPECT_EQ(std::count(found.begin(), found.end(), 0), 1) << "created it";
    EXPECT_EQ(std::count(found.begin(), found.end(), HistoryStore::kSchemaVersion), kPrograms - 1)
        << "found it at this program's version";
}

// The windows record through the recorder: a station name with a control character in it
// would reach the terminal of everyone who lists the history, so it is not recorded, and the
// reason is what the window shows.
TEST_F(HistoryStoreTest, TheRecorderRecordsNoStationNameWithAControlCharacter) {
    struct Case {
        QByteArray station;  // TEVRA_STATION; empty: unset
        const char* why;     // nullptr: recorded
    };
    // A plain name, a non-ASCII UTF-8 name and an unset variable are recorded. Refused are an
    // escape sequence, a newline and a two-byte UTF-8 C1 character; the reason shows the offending
    // bytes in hex.
    const Case cases[] = {
        {"bench-1", nullptr},
        {"B\xC3\xA4nk 7", nullptr},
        {"", nullptr},
        {"bench\x1b]0;OWNED\x07",
         "TEVRA_STATION is no station name: it holds the control character \\x1B"},
        {"bench\n1", "TEVRA_STATION is no station name: it holds the control character \\x0A"},
        {"bench\xC2\x9B"
         "1",
         "TEVRA_STATION is no station name: it holds the control character \\xC2\\x9B"},
    };
    const HistoryRecorder recorder("history-test", historyLocationFrom(database));
    for (const Case& c : cases) {
        if (c.station.isEmpty()) {
            // Unset, the recorder falls back to stationName(), which is what the check below
            // expects.
            qunsetenv(kStationEnvironment);
        } else {
            qputenv(kStationEnvironment, c.station);
        }
        HistoryEvent e = makeEvent(HistoryOperation::Read, 1000, true);
        // Cleared so the station must come from the recorder, not from makeEvent.
        e.station.clear();
        const auto failure = recorder.record(e);
        // Unset right after the record so the next case and other tests do not inherit it.
        qunsetenv(kStationEnvironment);
        if (c.why == nullptr) {
            EXPECT_FALSE(failure) << c.station.toStdString() << ": " << failure->toStdString();
            EXPECT_EQ(e.station, c.station.isEmpty() ? stationName() : QString(c.station));
        } else {
            ASSERT_TRUE(failure) << c.station.toStdString();
            EXPECT_EQ(*failure, c.why);
            EXPECT_EQ(e.id, 0) << "recorded";
        }
    }
    auto store = open();
    ASSERT_NE(store, nullptr);
    QString why;
    // Only the three accepted cases are stored.
    EXPECT_EQ(store->query({}, &why)->size(), 3u);
}

// A 300 ms busy timeout, so the blocked write fails quickly.
TEST_F(HistoryStoreTest, WriterWaitsForAnotherAndFailsOnlyWhenHeldTooLong) {
    auto store = open(300);
    ASSERT_NE(store, nullptr);
    RawDatabase other(database);
    // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    HistoryEvent e = makeEvent(HistoryOperation::Read, 1, true, factoryImage());
    QString why;
    EXPECT_FALSE(store->record(e, &why));
    EXPECT_EQ(why, "database is locked");
    // A refused record leaves the id at 0.
    EXPECT_EQ(e.id, 0);
    ASSERT_TRUE(other.exec("COMMIT"));
    // The same event records once the lock is gone, so the failure left nothing half written.
    EXPECT_TRUE(store->record(e, &why)) << why.toStdString();
    EXPECT_EQ(store->query({}, &why)->size(), 1u);
}

TEST_F(HistoryStoreTest, ReadOnlyFileSystemRefusesTheRecordAndKeepsTheFile) {
    // A 1024 KiB tmpfs mounted on the test's own folder, so it can be remounted read-only without
    // touching the rest of the machine.
    SmallDisk disk(path("small"), 1024);
    if (!disk.ok()) GTEST_SKIP() << "mounting a small file system needs root";
    database = path("small/history.sqlite");
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        record(*store, makeEvent(HistoryOperation::Read, 1, true, factoryImage()));
    }
    const QByteArray before = readFile(database);
    const QByteArray folder = QFile::encodeName(path("small"));
    ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    QString why;
    auto store = HistoryStore::openFile(database, &why);
    HistoryEvent e = makeEvent(HistoryOperation::Write, 2, true, tableWithCapcodes(99));
    // Opening may already fail on the read-only mount, so the check accepts a failure in either
    // step.
    EXPECT_FALSE(store && store->record(e, &why));
    // SQLite's words: "unable to open database file", as a WAL file needs its shared memory.
    EXPECT_FALSE(why.isEmpty());
    store.reset();
    // Remounted writable before reading the file back and opening the store again.
    ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT, nullptr), 0);
    EXPECT_EQ(readFile(database), before);
    store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->query({}, &why)->size(), 1u);
}

// The read holds `old` before and after; `updated` adds capcode 999 in slot 2 to the same capcode
// 1234567; `other` and the failed verify belong to no such pager.
TEST_P(HistoryBackendTest, PreviousEventOfTheSamePager) {
    auto store = open();
    ASSERT_NE(store, nullptr);
    const PagerTable old = tableWithCapcodes(1234567);
    const PagerTable updated = tableWithCapcodes(1234567, 999);
    const PagerTable other = tableWithCapcodes(2000000);
    const auto read = record(*store, makeEvent(HistoryOperation::Read, 1, true, old, old));
    record(*store, makeEvent(HistoryOperation::Batch, 2, true, other));
    record(*store, makeEvent(HistoryOperation::Verify, 3, false));
    const auto write = record(*store, makeEvent(HistoryOperation::Write, 4, true, updated));
    // A backup read found what the write before it left, whatever its capcode.
    const auto backup = record(*store, makeEvent(HistoryOperation::Write, 5, true, other, updated));
    struct Case {
        std::int64_t id;
        std::int64_t previous;  // 0: none
    };
    // The read has nothing earlier, so 0. The write's previous is the read, which shares capcode
    // 1234567. The backup's previous is the write, whose after table equals the backup's before
    // table even though the backup's after has another capcode.
    for (const Case c : {Case{read, 0}, Case{write, read}, Case{backup, write}}) {
        QString why;
        const auto e = store->event(c.id, &why);
        ASSERT_TRUE(e);
        const auto p = store->previousOfSamePager(*e, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_EQ(p ? p->id : 0, c.previous) << "event " << c.id;
    }
}

TEST(EnabledCapcodes, AreTheEnabledSlotsAsTheWindowShowsThem) {
    // The factory image has slot 0 enabled with capcode 1234567 and no other enabled slot.
    EXPECT_EQ(enabledCapcodes(factoryImage()), (std::vector<SlotCapcode>{{0, 1234567}}));
    EXPECT_EQ(enabledCapcodes(tableWithCapcodes(1000, 2031614)),
              (std::vector<SlotCapcode>{{0, 1000}, {2, 2031614}}));
    PagerTable longPair = factoryImage();
    bool rangeError = false;
    setSlotEnabled(longPair, 0, true);
    setSlotEnabled(longPair, 1, true);
    // Encoding 3000000000 as a Long pair uses slot 0 together with slot 1, so both are enabled,
    // yet one capcode is listed.
    ASSERT_TRUE(encodeCapcode(longPair, 0, 3000000000.0, PairType::Long, rangeError));
    EXPECT_EQ(enabledCapcodes(longPair), (std::vector<SlotCapcode>{{0, 3000000000}}))
        << "the hidden second slot of a Long pair adds none";
    PagerTable none = factoryImage();
    // With its only enabled slot turned off, the factory image lists no capcode.
    setSlotEnabled(none, 0, false);
    EXPECT_TRUE(enabledCapcodes(none).empty());
}

}  // namespace
}  // namespace tevra::test
