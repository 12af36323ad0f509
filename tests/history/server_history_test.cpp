// The history on a PostgreSQL server: its URL, and the schema that only history init makes.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <functional>

#include "history/history_fixture.h"
#include "history/history_store.h"
#include "history/server_url.h"
#include "history/sql_query.h"

namespace tevra::test {
namespace {

TEST(ServerUrl, IsTakenApartIntoTheConnectionAndShownWithoutSecrets) {
    struct Case {
        const char* url;
        const char* user;
        const char* host;
        int port;
        const char* database;
        const char* options;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://depot@db.example:5433/history", "depot", "db.example", 5433, "history",
         "connect_timeout=10", "postgresql://depot@db.example:5433/history"},
        {"postgres://db/h", "", "db", 0, "h", "connect_timeout=10", "postgresql://db/h"},
        {"postgresql://st%40ion@/h?host=/run/pg", "st@ion", "/run/pg", 0, "h", "connect_timeout=10",
         "postgresql://st%40ion@/h?host=/run/pg"},
        {"postgresql://u@[::1]:6000/h?sslmode=verify-full&sslrootcert=/etc/ca.pem", "u", "::1",
         6000, "h", "sslmode=verify-full;sslrootcert=/etc/ca.pem;connect_timeout=10",
         "postgresql://u@[::1]:6000/h?sslmode=verify-full&sslrootcert=/etc/ca.pem"},
        {"postgresql://u@h/d?connect_timeout=3&port=7000&sslmode=require&sslmode=disable", "u", "h",
         7000, "d", "connect_timeout=3;sslmode=disable",
         "postgresql://u@h:7000/d?connect_timeout=3&sslmode=disable"},
        // Without a host before it, a port reads as a host gone missing ("u@:5433"): it stays
        // in the query, beside the socket folder, as it was given.
        {"postgresql://tevra_admin@/tevra?host=/run/pg&port=5433", "tevra_admin", "/run/pg", 5433,
         "tevra", "connect_timeout=10", "postgresql://tevra_admin@/tevra?host=/run/pg&port=5433"},
        {"postgresql://u@:5433/d", "u", "", 5433, "d", "connect_timeout=10",
         "postgresql://u@/d?port=5433"},
    };
    for (const Case& c : cases) {
        QString why;
        // parseServerUrl gives an empty result on refusal and puts its reason in why, which the
        // assert prints.
        const auto u = parseServerUrl(c.url, &why);
        ASSERT_TRUE(u) << c.url << ": " << why.toStdString();
        EXPECT_EQ(u->user, c.user) << c.url;
        EXPECT_EQ(u->host, c.host) << c.url;
        EXPECT_EQ(u->port, c.port) << c.url;
        EXPECT_EQ(u->database, c.database) << c.url;
        EXPECT_EQ(u->connectOptions(), c.options) << c.url;
        EXPECT_EQ(u->shown(), c.shown) << c.url;
        // The shown URL is what a station hands its lanes: it must name the same server.
        const auto again = parseServerUrl(u->shown(), &why);
        ASSERT_TRUE(again) << c.url;
        // Parsing the shown form again must give the same shown text and options, so shown() and
        // connectOptions() survive a second round through the parser.
        EXPECT_EQ(again->shown(), u->shown());
        EXPECT_EQ(again->connectOptions(), u->connectOptions());
    }
}

// Each URL must be refused with a reason containing the listed phrase. A password is refused both
// in the user part and as a query key, and neither the reason nor the location's shown text may
// ever repeat it.
TEST(ServerUrl, WhatCannotBeUsedIsRefusedAndAPasswordNeverRepeated) {
    struct Case {
        const char* url;
        const char* reason;
    };
    // A space (the decoded %20) and a ';' both count as more than one word; ';' is also the
    // separator that connectOptions() joins options with.
    const Case cases[] = {
        {"postgresql://depot:s3cr3tpw@db/h", "holds a password"},
        {"postgresql://depot@db/h?password=s3cr3tpw", "holds a password"},
        {"postgresql://u@db:0/h", "port must be a number from 1 to 65535"},
        {"postgresql://u@db:99999/h", "port must be a number from 1 to 65535"},
        {"postgresql://u@db:x/h", "port must be a number"},
        {"postgresql://u@db/h?options=-c%20x", "sets 'options', which the history does not take"},
        {"postgresql://u@db/h?sslmode=maybe", "sslmode must be"},
        {"postgresql://u@db/h?sslkey=a%20b", "must be one word"},
        {"postgresql://u@db/h?sslcert=a;b", "must be one word"},
        {"postgresql://u@db/h?connect_timeout=0", "connect_timeout must be"},
        {"postgresql://u@db/a/b", "database name cannot be read"},
        {"postgresql://u@db/h%0a", "database name cannot be read"},
        {"postgresql://u@db/h%zz", "database name cannot be read"},
        {"postgresql://u@[::1/h", "not closed"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(parseServerUrl(c.url, &why)) << c.url;
        EXPECT_TRUE(why.contains(c.reason)) << c.url << ": " << why.toStdString();
        EXPECT_FALSE(why.contains("s3cr3tpw")) << c.url;
        // Even a URL the parser refuses still yields a server location, and that location shows
        // only a fixed phrase, so no part of the URL reaches a message.
        const HistoryLocation where = historyLocationFrom(c.url);
        EXPECT_TRUE(where.isServer()) << c.url;
        EXPECT_FALSE(where.shown().contains("s3cr3tpw")) << c.url;
        // It follows "the history" in a message: "cannot open the history on the server ...".
        EXPECT_EQ(where.shown(), "on the server the URL names") << c.url;
        // Opening such a location fails instead of connecting to anything.
        EXPECT_EQ(HistoryStore::open(where, &why), nullptr) << c.url;
    }
    // A plain file path gives a file location, not a server one.
    EXPECT_FALSE(historyLocationFrom("/srv/history.sqlite").isServer());
}

// Skips every test when the shared PostgreSQL server cannot be used; otherwise each test gets an
// empty database of its own and the history location that names it.
class ServerSchema : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PgServer::shared().ok()) GTEST_SKIP() << PgServer::shared().skipLine();
        database = PgServer::shared().freshDatabase();
        // freshDatabase() returns an empty name when it cannot make one.
        ASSERT_FALSE(database.isEmpty());
        where = historyLocationFrom(PgServer::shared().url(database));
    }
    QString database;
    HistoryLocation where;
};

// Follows one database through its life. Opening without Initialise never creates a schema, the
// first Initialise creates it and a second one finds it already current, an older version is
// refused with the init command, and a newer version is refused by every mode and left as it was.
TEST_F(ServerSchema, OnlyInitCreatesOrUpgradesItAndANewerOneIsRefused) {
    QString why;
    for (const auto mode :
         {HistoryStore::Open::ExistingOnly, HistoryStore::Open::CreateIfMissing}) {
        EXPECT_EQ(HistoryStore::open(where, &why, mode), nullptr);
        EXPECT_TRUE(
            why.contains("the server holds no history yet: 'tevra-cli history init "
                         "--history postgresql://tevra@/"))
            << why.toStdString();
    }
    // This proves the database exists and answers, so the table count of 0 below means the refused
    // opens created nothing, not that the connection failed.
    ASSERT_TRUE(PgServer::shared().exec(database, "SELECT 1"));
    RawDatabase raw(where);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                        "current_schema()"),
              "0")
        << "nothing was created by a program that may not";

    auto store = HistoryStore::open(where, &why, HistoryStore::Open::Initialise);
    ASSERT_NE(store, nullptr) << why.toStdString();
    // foundVersion() 0 means there was no schema before this open created one.
    EXPECT_EQ(store->foundVersion(), 0);
    EXPECT_EQ(store->schemaVersion(), HistoryStore::kSchemaVersion);
    store.reset();
    store = HistoryStore::open(where, &why, HistoryStore::Open::Initialise);
    ASSERT_NE(store, nullptr) << why.toStdString();
    EXPECT_EQ(store->foundVersion(), HistoryStore::kSchemaVersion);
    store.reset();

    // With the recorded version lowered to 2, a plain open refuses, and its message gives both
    // versions and the command that upgrades.
    ASSERT_TRUE(raw.exec("UPDATE tevra_schema SET version = 2"));
    EXPECT_EQ(HistoryStore::open(where, &why), nullptr);
    EXPECT_TRUE(why.contains(QString("at version 2 and this program needs %1: 'tevra-cli history "
                                     "init --history ")
                                 .arg(HistoryStore::kSchemaVersion)))
        << why.toStdString();

    ASSERT_TRUE(raw.exec(
        QString("UPDATE tevra_schema SET version = %1").arg(HistoryStore::kSchemaVersion + 1)));
    // Not even Initialise may touch a schema newer than kSchemaVersion; the MAX(version) check
    // below shows it was left unchanged.
    for (const auto mode : {HistoryStore::Open::ExistingOnly, HistoryStore::Open::Initialise}) {
        EXPECT_EQ(HistoryStore::open(where, &why, mode), nullptr);
        EXPECT_TRUE(why.contains("made by a newer program")) << why.toStdString();
    }
    EXPECT_EQ(raw.value("SELECT MAX(version) FROM tevra_schema"),
              QString::number(HistoryStore::kSchemaVersion + 1));
}

// Qt's warnings on stderr, for the time one test runs.
class QtWarnings {
  public:
    // For as long as the object lives, every Qt message goes into seen() instead of stderr; the
    // destructor passes nullptr, which puts back Qt's default handler.
    QtWarnings() { qInstallMessageHandler(&QtWarnings::keep); }
    ~QtWarnings() { qInstallMessageHandler(nullptr); }
    // A copy's destructor would remove the handler while the original still expects it to be
    // installed.
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    // A function-local static, because keep() is static and gets no object to store into.
    static QStringList& seen() {
        static QStringList messages;
        return messages;
    }

  private:
    // The type and context are ignored, so a message of any level counts.
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) { seen() << text; }
};

// The server gone under an open store: every call says why it failed, in our words only. The
// driver closes its connection at the first failure, and Qt warns on stderr ("QSqlQuery::exec:
// database not open") about every statement run on it after.
TEST(ServerHistory, EveryCallOnALostServerFailsWithAReasonAndNoWarningOfQts) {
    if (!PgServer::shared().ok()) GTEST_SKIP() << PgServer::shared().skipLine();
    const HistoryLocation where =
        historyLocationFrom(PgServer::shared().url(PgServer::shared().freshDatabase()));
    QString why;
    auto store = HistoryStore::open(where, &why, HistoryStore::Open::Initialise);
    ASSERT_NE(store, nullptr) << why.toStdString();
    // The destructor starts the shared server again however the test ends, even after a failed
    // ASSERT returns early, because the tests that follow use the same server.
    struct Restart {
        ~Restart() { EXPECT_TRUE(PgServer::shared().start()); }
    } restart;
    PgServer::shared().stop();
    // Once this first call has failed, the driver's connection is closed, so every case below runs
    // on a closed connection.
    ASSERT_FALSE(store->query({}, &why)) << "the first call finds the server gone";

    struct Case {
        const char* name;
        // saysWhy is false only for reachable(), which takes no reason to fill in.
        std::function<bool(HistoryStore&, QString*)> call;  // true: it worked
        bool saysWhy = true;
    };
    // The order matters: reconnect runs while the server is still stopped, so it fails, and the
    // last case checks a query made after that failed reconnect.
    const Case cases[] = {
        {"query", [](HistoryStore& s, QString* w) { return s.query({}, w).has_value(); }},
        {"reachable", [](HistoryStore& s, QString*) { return s.reachable(); }, false},
        {"event", [](HistoryStore& s, QString* w) { return s.event(1, w).has_value(); }},
        {"hasEvent", [](HistoryStore& s, QString* w) { return s.hasEvent("x", w).has_value(); }},
        {"record",
         [](HistoryStore& s, QString* w) {
             HistoryEvent e = makeEvent(HistoryOperation::Read, 1000, true);
             return s.record(e, w);
         }},
        {"a statement of the jobs' own",
         [](HistoryStore& s, QString* w) {
             // This goes through the store's own database() connection with runSql(), so code
             // outside HistoryStore that shares the connection is held to the same rule.
             QSqlQuery q(s.database());
             return runSql(q, "SELECT COUNT(*) FROM jobs", {}, w);
         }},
        {"reconnect", [](HistoryStore& s, QString* w) { return s.reconnect(w); }},
        {"query after a failed reconnect",
         [](HistoryStore& s, QString* w) { return s.query({}, w).has_value(); }},
    };
    for (const Case& c : cases) {
        // A QtWarnings is made for each case, and seen() is cleared because its static list
        // outlives every instance.
        QtWarnings warnings;
        QtWarnings::seen().clear();
        why.clear();
        EXPECT_FALSE(c.call(*store, &why)) << c.name;
        if (c.saysWhy) {
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
        // Compared as one joined string, so a failure prints every captured warning.
        EXPECT_EQ(QtWarnings::seen().join('\n').toStdString(), "") << c.name;
    }
}

// The socket folder does not exist, and the reason must name it so a reader can see which server
// was tried.
TEST(ServerHistory, AServerThatIsNotThereIsNamed) {
    QString why;
    EXPECT_EQ(HistoryStore::open(historyLocationFrom(
                                     "postgresql://tevra@/x?host=/nonexistent-tevra-socket-folder"),
                                 &why),
              nullptr);
    EXPECT_TRUE(why.contains("/nonexistent-tevra-socket-folder")) << why.toStdString();
}

}  // namespace
}  // namespace tevra::test
