// The station's lane worker against the virtual board: rows taken one at a time through the
// job's progress, their progress and outcome said on stdout, and a board or a worker lost on
// one lane costing only that lane.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>

#include <signal.h>

#include <set>

#include "app/cli_runner.h"
#include "history/history_store.h"
#include "integration/board_sim_process.h"
#include "jobs/job_plan.h"
#include "jobs/lane_worker.h"
#include "jobs/ward_job_fixture.h"
#include "support/tree_path.h"

namespace tevra::test {
namespace {

using jobs::LaneCommand;
using Kind = jobs::LaneMessage::Kind;

class JobLane : public WardJobTest {
  protected:
    // Every lane and CLI run in these tests gets the test process's own environment plus
    // TEVRA_HISTORY set to the fixture's history, so all lanes of a test record into one history.
    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TEVRA_HISTORY", history);
        return e;
    }
    // As the station starts a lane (the one definition both sides use).
    QStringList laneArgs(const QString& j, const QString& device,
                         const QString& link = "usb") const {
        // The station name depot-1 given here is the one the events queries below select on. The
        // link defaults to usb, and the Ready message says it back.
        return jobs::laneCommandLine({j, history, "depot-1", link, device, false});
    }
    // Takes one row on `w` and returns the claim and the result (row 0 when none came).
    static std::pair<jobs::LaneMessage, jobs::LaneMessage> takeOne(LaneWorker& w) {
        // Progress messages between the claim and the result do not come back from here; the first
        // test reads them from w.progress. A first answer other than Claimed (None, Error or Gone)
        // is dropped, and both halves come back default-constructed, so callers check each kind
        // before they trust a row number.
        w.send(LaneCommand::Take);
        const auto claimed = w.nextOutcome();
        if (!claimed || claimed->kind != Kind::Claimed) return {};
        const auto result = w.nextOutcome();
        if (!result) return {*claimed, {}};
        return {*claimed, *result};
    }
};

TEST_F(JobLane, TakesRowsInTurnSaysProgressAndRecordsEachBeforeItsResult) {
    // Three rows, so the loop expects claims 1, 2 and 3 in that order, and a None on the fourth
    // Take.
    const QString j = job(3);
    QDir().mkpath(path("pagers"));
    BoardSimProcess sim({"--pagers", path("pagers")});
    ASSERT_FALSE(sim.device().isEmpty());
    LaneWorker w(laneArgs(j, sim.device()), env());

    // A lane's first message, sent before it gets any command, is Ready. It carries the job's row
    // count, the port, the link, the lane's own process id and the job id.
    const auto ready = w.next();
    ASSERT_TRUE(ready) << w.raw.toStdString() << w.errors().toStdString();
    ASSERT_EQ(ready->kind, Kind::Ready);
    EXPECT_EQ(ready->rows, 3);
    EXPECT_EQ(ready->port, sim.device());
    EXPECT_EQ(ready->link, "usb");
    EXPECT_EQ(ready->pid, w.pid());
    // The job id on the Ready line must be the one loadJob gives for the same job file.
    EXPECT_EQ(ready->job, jobs::loadJob(j.toStdString()).id);

    for (int row = 1; row <= 3; ++row) {
        // Cleared for each row, so the checks below see only this row's progress steps.
        w.progress.clear();
        const auto [claimed, result] = takeOne(w);
        ASSERT_EQ(claimed.kind, Kind::Claimed) << w.raw.toStdString();
        EXPECT_EQ(claimed.row, row);
        EXPECT_EQ(claimed.rows, 3);
        // Each row's own capcode is 1234500 plus its number, followed by the shared 1500000; for
        // row 2 that reads "1234502, 1500000".
        EXPECT_EQ(claimed.capcodes, QString("%1, 1500000").arg(1234500 + row));
        ASSERT_EQ(result.kind, Kind::Result) << w.raw.toStdString();
        EXPECT_EQ(result.row, row);
        EXPECT_TRUE(result.passed) << result.message.toStdString();
        EXPECT_EQ(result.message, "Verify Success!");
        // Writing rises to 100 %, then verifying does; every step names the row.
        ASSERT_FALSE(w.progress.empty());
        int lastPercent = -1;
        bool verifying = false;
        bool sawWriting100 = false;
        // Within a phase the percent must rise strictly. The first verifying step resets the floor
        // to -1, so writing 40, 100 followed by verifying 30, 100 passes. A writing step after
        // verifying has begun fails the next check.
        for (const auto& m : w.progress) {
            EXPECT_EQ(m.row, row);
            if (m.verifying && !verifying) {
                verifying = true;
                lastPercent = -1;
            }
            EXPECT_FALSE(!m.verifying && verifying) << "writing after verifying";
            EXPECT_GT(m.percent, lastPercent);
            lastPercent = m.percent;
            sawWriting100 = sawWriting100 || (!m.verifying && m.percent == 100);
        }
        EXPECT_TRUE(sawWriting100);
        EXPECT_TRUE(verifying);
        EXPECT_EQ(lastPercent, 100);
        // Recorded before it was said.
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM job_rows WHERE row_no = %1 AND state = "
                                "'passed'")
                            .arg(row)),
                  1);
    }
    // A Take after all three rows have passed is answered with None instead of a claim. Stop then
    // gets Bye and a clean exit code of 0.
    w.send(LaneCommand::Take);
    auto none = w.next();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, Kind::None);
    w.send(LaneCommand::Stop);
    auto bye = w.next();
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->kind, Kind::Bye);
    EXPECT_EQ(w.exitCode(), 0);

    // One successful batch event for each row, each tagged with the lane's station and the
    // tevra-station program.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE success = 1 AND station = 'depot-1' AND "
                    "program = 'tevra-station' AND operation = 'batch'"),
              3);
}

// A parallel-port board, as the station finds it and gives it a lane: the virtual port
// preloaded into the programs, with the real bit delay.
TEST_F(JobLane, AParallelPortBoardIsFoundAndItsLaneWritesVerifiesAndRecordsItsRow) {
    const QString j = job(1);
    const QString device = path("parport0");
    writeFile(device, {});
    auto e = env();
    // The virtual parallel port is loaded through LD_PRELOAD into every program started with e:
    // both the boards listing and the lane. The image it keeps is the eeprom.bin file compared
    // below.
    e.insert("LD_PRELOAD", tevra::testing::treeFile(TEVRA_VPARPORT_PATH));
    // ASan otherwise checks that its runtime comes first in the library load order and aborts when
    // a preloaded library comes ahead of it. The option is appended to whatever ASAN_OPTIONS
    // already held.
    e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    e.insert("TEVRA_VPARPORT_DEVICE", device);
    e.insert("TEVRA_VPARPORT_IMAGE", path("eeprom.bin"));
    // Two candidate ports, one of which does not exist; only the real device may show up in the
    // listing.
    e.insert("TEVRA_PARALLEL_PORTS", path("missing") + ":" + device);
    // Removing any inherited serial-port list keeps serial boards out of what the listing and the
    // lane see.
    e.remove("TEVRA_SERIAL_PORTS");

    const auto boards = test::runCli({"job", "boards", "--lpt"}, 120000, e);
    EXPECT_EQ(boards.exitCode, 0) << boards.err.toStdString();
    // The listing prints one line per board: the link kind, then the device path.
    EXPECT_EQ(boards.out, "lpt " + device.toUtf8() + "\n");

    LaneWorker w(laneArgs(j, device, "lpt"), e);
    const auto ready = w.next();
    ASSERT_TRUE(ready && ready->kind == Kind::Ready)
        << w.raw.toStdString() << w.errors().toStdString();
    EXPECT_EQ(ready->link, "lpt");
    EXPECT_EQ(ready->port, device);
    const auto [claimed, result] = takeOne(w);
    ASSERT_EQ(claimed.kind, Kind::Claimed) << w.raw.toStdString();
    EXPECT_EQ(claimed.row, 1);
    ASSERT_EQ(result.kind, Kind::Result) << w.raw.toStdString();
    EXPECT_TRUE(result.passed) << result.message.toStdString();
    EXPECT_EQ(result.message, "Verify Success!");
    EXPECT_FALSE(w.progress.empty());
    const jobs::JobPlan plan = jobs::loadJob(j.toStdString());
    const auto& written = plan.rows.at(0).table.bytes();
    // The first 912 bytes of the image must equal the table loadJob builds for row 1, which are
    // the bytes the lane was meant to write.
    EXPECT_EQ(readFile(path("eeprom.bin")).left(912),
              QByteArray(reinterpret_cast<const char*>(written.data()), 912));
    w.send(LaneCommand::Stop);
    const auto bye = w.next();
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->kind, Kind::Bye);
    // The event records the lpt link kind and the device path as its port.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE success = 1 AND link_kind = 'lpt' AND "
                    "port = '" +
                    device + "'"),
              1);
}

TEST_F(JobLane, TwoLanesNeverHoldOneRowAndALostBoardCostsOnlyItsLane) {
    const QString j = job(6);
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    BoardSimProcess simA({"--pagers", path("a")});
    // B answers the search and a few frames, then goes away in the middle of its first write.
    BoardSimProcess simB({"--pagers", path("b"), "--close-after", "6"});
    // B's lane must find nothing at B's path afterwards, not another test's new board.
    ASSERT_TRUE(simB.holdDeviceNumber());
    LaneWorker a(laneArgs(j, simA.device()), env());
    LaneWorker b(laneArgs(j, simB.device()), env());
    // Both lanes must be Ready before either one takes a row.
    for (LaneWorker* w : {&a, &b}) {
        auto ready = w->next();
        ASSERT_TRUE(ready && ready->kind == Kind::Ready) << w->raw.toStdString();
    }
    // Both take at once: two different rows.
    a.send(LaneCommand::Take);
    b.send(LaneCommand::Take);
    // Both Takes were sent before either claim is read, so the two lanes claim at the same time
    // and must still get different rows.
    const auto claimA = a.nextOutcome();
    const auto claimB = b.nextOutcome();
    ASSERT_TRUE(claimA && claimA->kind == Kind::Claimed) << a.raw.toStdString();
    ASSERT_TRUE(claimB && claimB->kind == Kind::Claimed) << b.raw.toStdString();
    EXPECT_NE(claimA->row, claimB->row);

    // B's board closes after 6 frames, partway through its first write. B's lane reports a failed
    // Result, then Gone, and exits with 4.
    const auto failedB = b.nextOutcome();
    ASSERT_TRUE(failedB && failedB->kind == Kind::Result) << b.raw.toStdString();
    EXPECT_FALSE(failedB->passed);
    EXPECT_FALSE(failedB->message.isEmpty());
    const auto gone = b.nextOutcome();
    ASSERT_TRUE(gone && gone->kind == Kind::Gone) << b.raw.toStdString();
    EXPECT_EQ(b.exitCode(), 4);

    // A carries on and writes every row, B's failed one included.
    const auto passedA = a.nextOutcome();
    ASSERT_TRUE(passedA && passedA->kind == Kind::Result && passedA->passed);
    std::set<int> rows{claimA->row};
    for (int i = 0; i < 5; ++i) {
        const auto [claimed, result] = takeOne(a);
        ASSERT_EQ(claimed.kind, Kind::Claimed) << a.raw.toStdString();
        ASSERT_EQ(result.kind, Kind::Result) << a.raw.toStdString();
        EXPECT_TRUE(result.passed);
        rows.insert(claimed.row);
    }
    // All six rows end up passed by A. B's failed row went back to open instead of staying with
    // the lost lane.
    EXPECT_EQ(rows, (std::set<int>{1, 2, 3, 4, 5, 6}));
    a.send(LaneCommand::Take);
    const auto none = a.next();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, Kind::None);

    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE passed = 1"), 6);
    // B's failure stays in the history as one failed attempt on its row, next to that row's later
    // passed attempt.
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM job_attempts WHERE passed = 0 AND row_no = %1")
                        .arg(claimB->row)),
              1);
}

TEST_F(JobLane, AKilledLanesRowIsWrittenAgainByTheNextLaneOfTheStation) {
    const QString j = job(2);
    QDir().mkpath(path("pagers"));
    // The board runs with --wire-timing. The lane is killed right after its first Progress
    // message, while its row is still claimed.
    BoardSimProcess sim({"--pagers", path("pagers"), "--wire-timing"});
    // The killed lane's process id is kept here after its LaneWorker goes out of scope, for the
    // failure message further down.
    std::int64_t killed = 0;
    {
        LaneWorker w(laneArgs(j, sim.device()), env());
        ASSERT_TRUE(w.next());
        w.send(LaneCommand::Take);
        const auto claimed = w.next();
        ASSERT_TRUE(claimed && claimed->kind == Kind::Claimed);
        const auto step = w.next();  // in the middle of the write
        ASSERT_TRUE(step && step->kind == Kind::Progress) << w.raw.toStdString();
        // SIGKILL gives the lane no chance to release its row, so the row stays taken in the
        // history.
        killed = w.pid();
        ::kill(static_cast<pid_t>(killed), SIGKILL);
        EXPECT_EQ(w.exitCode(), -1);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'taken'"), 1);
    // The board simulator must still answer idle after losing its lane, before a new lane opens
    // it.
    EXPECT_EQ(sim.ask("idle"), "idle");
    // The new lane finds the dead lane's claim and frees it before saying Ready. If a taken row
    // remains, the failure message uses kill with signal 0, which only probes whether a process
    // exists, to tell a reused process id from one that is gone.
    LaneWorker w(laneArgs(j, sim.device()), env());
    const auto ready = w.next();
    ASSERT_TRUE(ready && ready->kind == Kind::Ready)
        << w.raw.toStdString() << w.errors().toStdString();
    // The system may have given the killed lane's process id to another program meanwhile.
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'taken'"), 0)
        << "process " << killed << " is "
        << (::kill(static_cast<pid_t>(killed), 0) == 0 ? "in use again" : "gone");
    const auto [claimed, result] = takeOne(w);
    // Row 1 belonged to the killed lane, so the new lane's first claim is that same row.
    EXPECT_EQ(claimed.row, 1) << w.raw.toStdString() << w.errors().toStdString();
    EXPECT_TRUE(result.passed) << w.raw.toStdString() << w.errors().toStdString();
}

TEST_F(JobLane, LinesThatAreNoCommandAreAnsweredAndTheLaneGoesOn) {
    const QString j = job(1);
    QDir().mkpath(path("pagers"));
    BoardSimProcess sim({"--pagers", path("pagers")});
    LaneWorker w(laneArgs(j, sim.device()), env());
    ASSERT_TRUE(w.next());
    // Five lines that are not commands: a bare word, an unknown cmd, a JSON array, an unfinished
    // object of 40000 bytes, and raw high bytes in front of an empty object. Each one gets an
    // Error, and the lane stays open for the row that follows.
    for (const QByteArray& line :
         {QByteArray("take\n"), QByteArray("{\"cmd\":\"format\"}\n"), QByteArray("[1,2]\n"),
          QByteArray("{\"cmd\":") + QByteArray(40000, 'x') + "\n", QByteArray("\xff\xfe{}\n")}) {
        w.send(line);
        const auto m = w.next();
        ASSERT_TRUE(m) << w.raw.toStdString();
        // Only the first 20 bytes of a line are printed, so the 40000-byte line does not flood the
        // failure output.
        EXPECT_EQ(m->kind, Kind::Error) << line.left(20).toStdString();
    }
    const auto [claimed, result] = takeOne(w);
    EXPECT_EQ(claimed.row, 1);
    EXPECT_TRUE(result.passed);
    // The station gone (its end of the pipe closed): the lane ends.
    w.closeInput();
    // Closing the lane's input ends it with exit code 0, as Stop does.
    EXPECT_EQ(w.exitCode(), 0);
}

TEST_F(JobLane, ARefusedJobOrAMissingBoardStartsNoLane) {
    const QString j = job(2);
    // Two manifest rows with the same capcode. The lane refuses the job with an Error and exit
    // code 1 before it says Ready, and names the duplicate in its error output.
    writeFile(path("ward.csv"), "slot.00.capcode\n1234501\n1234501\n");
    // A default simulator is enough here, because the refused lane never reaches a board.
    BoardSimProcess sim;
    LaneWorker refused(laneArgs(j, sim.device()), env());
    auto m = refused.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Kind::Error);
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.errors().contains("capcode 1234501 is also set by row 2"));

    // job(2) runs again before the second lane. That lane is expected to get past the job and then
    // fail on the board with Gone and exit code 4.
    job(2);
    // An empty ordinary file stands where a device should be.
    writeFile(path("not-a-board"), "");
    LaneWorker noBoard(laneArgs(j, path("not-a-board")), env());
    m = noBoard.next();
    ASSERT_TRUE(m) << noBoard.raw.toStdString();
    EXPECT_EQ(m->kind, Kind::Gone);
    EXPECT_EQ(noBoard.exitCode(), 4);
    // Neither lane moved any row away from pending.
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state <> 'pending'"), 0);
}

}  // namespace
}  // namespace tevra::test
