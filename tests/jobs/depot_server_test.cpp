// Two headless stations, two boards each, on one job kept on a PostgreSQL server: the server
// stopped in the middle and started again, a run killed while it holds a row. A station's lane
// through the server's loss.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/cli_runner.h"
#include "history/history_fixture.h"
#include "integration/board_sim_process.h"
#include "jobs/ward_job_fixture.h"
#include "station/lane.h"
#include "station/lane_panel.h"
#include "station/station_window.h"
#include "support/child_process.h"
#include "support/pg_server.h"
#include "support/scratch_fixture.h"

namespace tevra::test {
namespace {

constexpr int kRows = 60;

class DepotServer : public ScratchDirTest {
  protected:
    QString url;
    QString database;

    void SetUp() override {
        if (!PgServer::shared().ok()) GTEST_SKIP() << PgServer::shared().skipLine();
        database = PgServer::shared().freshDatabase();
        ASSERT_FALSE(database.isEmpty());
        url = PgServer::shared().url(database);
    }
    // One number from the server (from `in`, this test's database when empty); -1 when it
    // cannot be asked.
    int count(const QString& sql, const QString& in = {}) {
        QString why;
        QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", "depot-count");
        int n = -1;
        {
            d.setHostName(QString::fromStdString(PgServer::shared().folder()));
            d.setDatabaseName(in.isEmpty() ? database : in);
            d.setUserName("tevra");
            if (d.open()) {
                QSqlQuery q(d);
                if (q.exec(sql) && q.next()) n = q.value(0).toInt();
            }
            d.close();
        }
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase("depot-count");
        return n;
    }
    std::unique_ptr<ChildProcess> station(const char* name, const QString& job,
                                          const QString& device) {
        auto p = std::make_unique<ChildProcess>();
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TEVRA_HISTORY", url);
        e.insert("TEVRA_STATION", name);
        // Each station has its own data folder, so its own spool.
        e.insert("XDG_DATA_HOME", path(name));
        // Slow enough a board that each run has a pager in hand when the server goes away.
        e.insert("TEVRA_BOARD_TIMINGS", "read_pause=30");
        p->setProcessEnvironment(e);
        p->start(cliPath(), {"job", "run", job, "--port", device, "--yes"});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // The history made on the server, a template, a job of `count` pagers from `first`, and
    // the folder of a pager fixture; every board made after this is slow enough that the server
    // can be stopped while a pager is on it.
    void benchJob(const QString& job, int first, int count) {
        ASSERT_EQ(runCli({"history", "init", "--history", url}).exitCode, 0);
        ASSERT_EQ(runCli({"factory", path("t.tbl")}).exitCode, 0);
        writeFile(path(job), QString("name = Bench\ntemplate = t.tbl\nfirst_capcode = %1\n"
                                     "count = %2\nclaim_timeout = 120\n")
                                 .arg(first)
                                 .arg(count)
                                 .toUtf8());
        QDir().mkpath(path("pagers"));
        qputenv("TEVRA_BOARD_TIMINGS", "read_pause=150");
    }
    void TearDown() override {
        qunsetenv("TEVRA_BOARD_TIMINGS");
        qunsetenv("TEVRA_SERIAL_PORTS");
    }
    // Waits, at most `seconds`, for `done`.
    static bool waitFor(const std::function<bool()>& done, int seconds) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000LL) {
            if (done()) return true;
            QThread::msleep(100);
        }
        return done();
    }
};

TEST_F(DepotServer, TwoStationsShareAJobThroughAServerOutageAndAKilledRun) {
    const auto init = runCli({"history", "init", "--history", url});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_EQ(init.out, url.toUtf8() + ": created the history at version " +
                            QByteArray::number(HistoryStore::kSchemaVersion) + " (PostgreSQL)\n");

    ASSERT_EQ(runCli({"factory", path("t.tbl")}).exitCode, 0);
    writeFile(path("depot.job"),
              "name = Depot\ntemplate = t.tbl\nfirst_capcode = 1400000\ncount = 60\n"
              "claim_timeout = 20\n");
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    for (int b = 0; b < 4; ++b) {
        const QString pagers = path("pagers-") + QString::number(b);
        QDir().mkpath(pagers);
        boards.push_back(std::make_unique<BoardSimProcess>(QStringList{"--pagers", pagers}));
        ASSERT_FALSE(boards.back()->device().isEmpty());
    }
    std::vector<std::unique_ptr<ChildProcess>> runs;
    runs.reserve(4);
    for (int b = 0; b < 4; ++b) {
        runs.push_back(station(b < 2 ? "station-a" : "station-b", path("depot.job"),
                               boards[static_cast<std::size_t>(b)]->device()));
    }
    const QString passed = "SELECT COUNT(*) FROM job_rows WHERE state = 'passed'";
    ASSERT_TRUE(waitFor([&] { return count(passed) >= 4; }, 120));

    // A run of station b killed while it holds a row.
    ChildProcess* victim = runs[3].get();
    const QString held = QString(
                             "SELECT COUNT(*) FROM job_rows WHERE state = 'taken' AND "
                             "claim_process = %1")
                             .arg(victim->processId());
    const bool caught = waitFor([&] { return count(held) == 1; }, 60);
    if (caught) ::kill(static_cast<pid_t>(victim->processId()), SIGKILL);
    ASSERT_TRUE(caught) << "the run never held a row";
    const qint64 killedAtMs = QDateTime::currentMSecsSinceEpoch();
    const int killedRow = count(QString("SELECT row_no FROM job_rows WHERE state = 'taken' AND "
                                        "claim_process = %1")
                                    .arg(victim->processId()));

    // The server goes away for 10 s in the middle of the job.
    PgServer::shared().stop();
    QThread::msleep(10000);
    ASSERT_TRUE(PgServer::shared().start());
    const int afterOutage = count(passed);
    EXPECT_LT(afterOutage, kRows) << "the outage was not in the middle of the job";

    QByteArray said;
    int passLines = 0;
    for (auto& r : runs) {
        ASSERT_TRUE(r->waitForFinished(180000));
        const QByteArray out = r->readAllStandardOutput();
        passLines += static_cast<int>(out.count("PASS  pager"));
        said += r->readAllStandardError();
    }
    EXPECT_TRUE(said.contains("the history server cannot be reached")) << said.toStdString();
    // Our words only: none of Qt's about statements on the closed connection.
    EXPECT_FALSE(said.contains("QSqlQuery")) << said.toStdString();
    EXPECT_TRUE(said.contains("the history server is back; going on")) << said.toStdString();
    // A run had a pager on its board when the server went: kept, then sent.
    EXPECT_TRUE(said.contains("from the spool recorded on the history server"))
        << said.toStdString();
    // A run that outlived the killed run's claim took its row over; else the row is still
    // taken, and a run started once the claim is older than the job's time-out writes it.
    if (count("SELECT COUNT(*) FROM job_rows WHERE state = 'taken'") > 0) {
        const qint64 expired = killedAtMs + 21000 - QDateTime::currentMSecsSinceEpoch();
        if (expired > 0) QThread::msleep(static_cast<unsigned long>(expired));
        auto again = station("station-a", path("depot.job"), boards[0]->device());
        ASSERT_TRUE(again->waitForFinished(120000));
        passLines += static_cast<int>(again->readAllStandardOutput().count("PASS  pager"));
        const QByteArray last = again->readAllStandardError();
        EXPECT_TRUE(last.contains("60 of 60 passed")) << last.toStdString();
    }
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM job_rows r JOIN events e ON e.id = "
                            "r.passed_event WHERE r.row_no = %1 AND e.at_ms >= %2")
                        .arg(killedRow)
                        .arg(killedAtMs - 1000)),
              1)
        << "row " << killedRow << " was written again after the kill";

    // Every row passed once, by exactly one recorded event, each said once; no capcode twice.
    EXPECT_EQ(count(passed), kRows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE passed = 1"), kRows);
    EXPECT_EQ(passLines, kRows) << "a PASS said for a pager that is not recorded, or twice";
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT c.capcode FROM event_capcodes c JOIN "
                    "job_attempts a ON a.event_id = c.event_id AND a.passed = 1 WHERE c.slot = 0 "
                    "GROUP BY c.capcode HAVING COUNT(*) > 1) d"),
              0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT capcode) FROM job_capcodes"), kRows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"),
              count("SELECT COUNT(DISTINCT uuid) FROM events"));
}

// The user's data folder, for the programs a test starts, while it lives.
class DataHome {
  public:
    explicit DataHome(const QString& folder) : before_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", folder.toUtf8());
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", before_); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

  private:
    QByteArray before_;
};

// A spool of an earlier version, which kept no server with its attempts, at `file`, holding one
// passed attempt; its event's uuid.
QString legacySpool(const QString& file) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QString why;
    auto store = HistoryStore::openFile(file, &why);
    EXPECT_NE(store, nullptr) << why.toStdString();
    if (!store) return {};
    HistoryEvent e = makeEvent(HistoryOperation::Batch, QDateTime::currentMSecsSinceEpoch(), true,
                               tableWithCapcodes(1790001));
    EXPECT_TRUE(store->record(e, &why)) << why.toStdString();
    QSqlQuery q(store->database());
    EXPECT_TRUE(
        q.exec("CREATE TABLE spooled_attempts (seq INTEGER PRIMARY KEY, event_id BIGINT "
               "NOT NULL REFERENCES events (id), uuid TEXT NOT NULL UNIQUE, job_id TEXT "
               "NOT NULL, row_no INTEGER NOT NULL, runner TEXT NOT NULL, unique_capcodes "
               "TEXT NOT NULL, allow_reused INTEGER NOT NULL)"));
    EXPECT_TRUE(q.exec(QString("INSERT INTO spooled_attempts (event_id, uuid, job_id, row_no, "
                               "runner, unique_capcodes, allow_reused) VALUES (%1, '%2', "
                               "'an-older-job', 1, 'an-older-run', '1790001', 0)")
                           .arg(e.id)
                           .arg(e.uuid)));
    return e.uuid;
}

// A pager kept in the spool while one depot's server was away goes to that server and to no
// other; one an earlier version kept, without its server, goes nowhere. Each is named by the
// runs against another server, and stays.
TEST_F(DepotServer, ASpooledPagerIsSentOnlyToTheServerItWasKeptFor) {
    ASSERT_NO_FATAL_FAILURE(benchJob("s.job", 1700000, 2));
    const QString shownA = historyLocationFrom(url).shown();
    const auto runEnv = [this](const QString& history, const QString& home) {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TEVRA_HISTORY", history);
        e.insert("TEVRA_STATION", "bench-1");
        e.insert("XDG_DATA_HOME", home);
        return e;
    };
    // How many attempts the spool under `home` keeps.
    const auto spooled = [](const QString& home) {
        return countIn(home + "/tevra/spool.sqlite", "SELECT COUNT(*) FROM spooled_attempts");
    };

    // The server of this test's database stopped while a run writes its first pager; the run
    // is stopped while it waits for the server. Whether the pager was kept.
    const auto keptForA = [&](const QString& home) {
        BoardSimProcess board({"--pagers", path("pagers")});
        EXPECT_FALSE(board.device().isEmpty());
        ChildProcess p;
        p.setProcessEnvironment(runEnv(url, home));
        p.start(cliPath(), {"job", "run", path("s.job"), "--port", board.device(), "--yes"});
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(waitFor(
            [&] { return count("SELECT COUNT(*) FROM job_rows WHERE state = 'taken'") == 1; }, 60));
        PgServer::shared().stop();
        const bool kept = waitFor([&] { return spooled(home) == 1; }, 60);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        p.waitForFinished(30000);
        EXPECT_TRUE(PgServer::shared().start());
        EXPECT_TRUE(kept) << "the run kept nothing: " << p.readAllStandardError().toStdString();
        return kept;
    };

    struct Case {
        const char* name;
        std::function<bool(const QString& home)> seed;
        // What a run against another server says of it.
        std::function<QString(const QString& home)> said;
        bool sentToA;  // by the next run against this test's database
    };
    const Case cases[] = {
        {"kept for another server", keptForA,
         [&](const QString&) {
             return "1 pager in the spool belongs to " + shownA + "; run against it to send it\n";
         },
         true},
        {"kept by an earlier version",
         [&](const QString& home) { return !legacySpool(home + "/tevra/spool.sqlite").isEmpty(); },
         [&](const QString& home) {
             return "1 pager in the spool was kept by an earlier version, which did not note its "
                    "server; it is not sent: " +
                    home + "/tevra/spool.sqlite\n";
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = path("home-") + QString::number(++n);
        ASSERT_TRUE(c.seed(home));
        std::vector<QString> uuids;
        {
            QString why;
            auto spool = HistoryStore::openFile(home + "/tevra/spool.sqlite", &why,
                                                HistoryStore::Open::ExistingOnly);
            ASSERT_NE(spool, nullptr) << why.toStdString();
            QSqlQuery q(spool->database());
            ASSERT_TRUE(q.exec("SELECT uuid FROM spooled_attempts"));
            while (q.next()) uuids.push_back(q.value(0).toString());
        }
        ASSERT_EQ(uuids.size(), 1U);
        const QString holds = "SELECT COUNT(*) FROM events WHERE uuid = '" + uuids[0] + "'";

        // Another depot: the job written there whole, the kept pager neither sent nor lost.
        const QString other = PgServer::shared().freshDatabase();
        const QString otherUrl = PgServer::shared().url(other);
        ASSERT_EQ(runCli({"history", "init", "--history", otherUrl}).exitCode, 0);
        BoardSimProcess board({"--pagers", path("pagers")});
        auto r = runCli({"job", "run", path("s.job"), "--port", board.device(), "--yes"}, 120000,
                        runEnv(otherUrl, home));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.said(home))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("from the spool recorded")) << r.err.toStdString();
        EXPECT_EQ(count(holds, other), 0) << "sent to a server it was not kept for";
        EXPECT_EQ(count("SELECT COUNT(*) FROM events", other), 2);
        EXPECT_EQ(spooled(home), 1);

        if (!c.sentToA) continue;
        r = runCli({"job", "run", path("s.job"), "--port", board.device(), "--yes"}, 120000,
                   runEnv(url, home));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("1 pager from the spool recorded on the history server"))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("in the spool belong")) << r.err.toStdString();
        EXPECT_EQ(spooled(home), 0);
        EXPECT_EQ(count(holds), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE passed = 1"), 2);
    }
}

using station::Lane;

TEST_F(DepotServer, ALaneKeepsItsPagerThroughAnOutageTakesNothingMeanwhileAndGoesOn) {
    ASSERT_NO_FATAL_FAILURE(benchJob("lane.job", 1500000, 3));
    // The lane's spool holds a pager an earlier version kept: not this server's, never counted
    // nor sent.
    const DataHome home(path("lane-home"));
    const QString foreign = legacySpool(path("lane-home") + "/tevra/spool.sqlite");
    ASSERT_FALSE(foreign.isEmpty());
    BoardSimProcess board({"--pagers", path("pagers")});
    ASSERT_FALSE(board.device().isEmpty());
    Lane::Config config;
    config.program = cliPath();
    config.job = path("lane.job");
    config.history = url;
    config.station = "bench-1";
    config.link = "usb";
    config.port = board.device();
    Lane lane(config);
    const auto in = [&lane](Lane::State s) {
        return QTest::qWaitFor([&] { return lane.state() == s; }, 60000);
    };
    const auto said = [&lane] { return lane.message().toStdString(); };
    lane.start();
    ASSERT_TRUE(in(Lane::State::Waiting)) << said();

    // The server goes while the pager is written: it is finished, kept here, and said so.
    ASSERT_TRUE(lane.take());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.holdsRow() && lane.percent() > 0; }, 60000));
    PgServer::shared().stop();
    ASSERT_TRUE(in(Lane::State::ServerLost)) << said();
    EXPECT_EQ(lane.passedCount(), 1);
    EXPECT_EQ(lane.kept(), 1);
    EXPECT_TRUE(lane.message().startsWith("History server lost: 1 kept here")) << said();
    EXPECT_EQ(stateText(lane), "History server lost");
    EXPECT_FALSE(lane.take()) << "the key takes a row while the server is lost";
    ASSERT_TRUE(PgServer::shared().start());
    ASSERT_TRUE(in(Lane::State::Passed)) << said();
    EXPECT_EQ(lane.kept(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), 1);

    // The server gone when the key asks for the next pager: the take waits for it.
    PgServer::shared().stop();
    ASSERT_TRUE(lane.take());
    ASSERT_TRUE(in(Lane::State::ServerLost)) << said();
    EXPECT_EQ(lane.kept(), 0);
    EXPECT_FALSE(lane.take());
    EXPECT_EQ(lane.row(), 1) << "a row was taken while the server was lost";
    ASSERT_TRUE(PgServer::shared().start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.passedCount() == 2 && lane.idle(); }, 60000))
        << said();
    EXPECT_EQ(lane.row(), 2);
    ASSERT_TRUE(lane.take());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.passedCount() == 3 && lane.idle(); }, 60000))
        << said();
    lane.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lane.ownsPort(); }, 30000));

    // Every pager recorded once, by its own event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE passed = 1"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 3);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT uuid) FROM events"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE uuid = '" + foreign + "'"), 0);
    EXPECT_EQ(
        countIn(path("lane-home") + "/tevra/spool.sqlite", "SELECT COUNT(*) FROM spooled_attempts"),
        1);
}

// The window's own connection to the server does not come back by itself: once the lanes have
// sent their spool, the rows it shows must be read again on a new one. Rows other stations
// write show as well.
TEST_F(DepotServer, TheStationWindowShowsTheRowsAgainOnceTheServerIsBackAndOtherStationsRows) {
    ASSERT_NO_FATAL_FAILURE(benchJob("w.job", 1600000, 2));
    BoardSimProcess board({"--pagers", path("pagers")});
    ASSERT_FALSE(board.device().isEmpty());
    qputenv("TEVRA_SERIAL_PORTS", board.device().toUtf8());
    station::StationWindow::Options o;
    o.program = cliPath();
    o.history = historyLocationFrom(url);
    o.station = "bench-1";
    o.scanIntervalMs = 500;
    station::StationWindow window(o);
    window.show();
    ASSERT_TRUE(window.openJob(path("w.job"))) << window.jobLabel()->text().toStdString();
    const auto counts = [&window] { return window.countsLabel()->text().toStdString(); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.lanes().size() == 1 &&
                   window.lanes().front()->lane().state() == Lane::State::Waiting;
        },
        60000));
    Lane& lane = window.lanes().front()->lane();

    ASSERT_TRUE(lane.take());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.holdsRow() && lane.percent() > 0; }, 60000));
    PgServer::shared().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.state() == Lane::State::ServerLost; }, 60000))
        << lane.message().toStdString();
    // The window read its rows when the lane's pager passed, with the server gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.countsLabel()->text().startsWith("Cannot read the history: "); },
        30000))
        << counts();
    EXPECT_FALSE(window.countsLabel()->text().contains('\n')) << counts();

    ASSERT_TRUE(PgServer::shared().start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.state() == Lane::State::Passed; }, 60000))
        << lane.message().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.countsLabel()->text().startsWith("1 passed, 0 failed, 1 pending"); },
        30000))
        << counts();
    EXPECT_EQ(window.pendingList()->count(), 1);

    // Another station writes the last row: the window learns it without a lane of its own.
    BoardSimProcess other({"--pagers", path("pagers")});
    ASSERT_FALSE(other.device().isEmpty());
    const auto run = runCli(
        {"job", "run", path("w.job"), "--port", other.device(), "--yes", "--history", url}, 120000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window.countsLabel()->text() == "2 passed, 0 failed, 0 pending, 0 on a lane";
        },
        30000))
        << counts();
    EXPECT_EQ(window.pendingList()->count(), 0);
    EXPECT_TRUE(window.doneLabel()->text().startsWith("The job is done"))
        << window.doneLabel()->text().toStdString();
    lane.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lane.ownsPort(); }, 30000));
}

}  // namespace
}  // namespace tevra::test
