// Two headless stations, two boards each, on one job kept on a PostgreSQL server: the server
// stopped in the middle and started again, a run killed while it holds a row.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/cli_runner.h"
#include "history/history_fixture.h"
#include "integration/board_sim_process.h"
#include "support/child_process.h"
#include "support/pg_server.h"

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
    // One number from the server; -1 when it cannot be asked.
    int count(const QString& sql) {
        QString why;
        QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", "depot-count");
        int n = -1;
        {
            d.setHostName(QString::fromStdString(PgServer::shared().folder()));
            d.setDatabaseName(database);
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
        // Slow enough a board that the job is still running when the server goes away.
        e.insert("TEVRA_BOARD_TIMINGS", "read_pause=150");
        p->setProcessEnvironment(e);
        p->start(cliPath(), {"job", "run", job, "--port", device, "--yes"});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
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
    for (int b = 0; b < 4; ++b) {
        runs.push_back(station(b < 2 ? "station-a" : "station-b", path("depot.job"),
                               boards[static_cast<std::size_t>(b)]->device()));
    }
    const QString passed = "SELECT COUNT(*) FROM job_rows WHERE state = 'passed'";
    ASSERT_TRUE(waitFor([&] { return count(passed) >= 8; }, 120));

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
    EXPECT_TRUE(said.contains("the history server is back; going on")) << said.toStdString();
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

}  // namespace
}  // namespace tevra::test
