// The job engine on a real history file, over a board double: what opening a job refuses, and
// what each take of a row leaves in the history, whatever the board and the history do.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <string>
#include <vector>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_runner.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra::test {
namespace {

using jobs::JobBoard;
using jobs::JobRefusal;
using jobs::JobRunner;
using jobs::RowState;

// A board that passes or fails each write as told, and counts what it was given.
class DoubleBoard : public JobBoard {
  public:
    std::vector<bool> passes;  // one per write; passes when it runs out
    int writes = 0;

    bool find() override { return true; }
    bool ready() const override { return true; }
    QString port() override { return "/dev/double"; }
    QString linkKind() const override { return "usb"; }
    Outcome writeAndVerify(const PagerTable&) override {
        Outcome o;
        o.passed = writes < static_cast<int>(passes.size()) ? passes[writes] : true;
        o.message = o.passed ? "Verify Success!" : "Write error!";
        o.linkKind = linkKind();
        o.port = port();
        ++writes;
        return o;
    }
    void setProgress(std::function<void(Phase, int)>) override {}
    void setInterruptNote(std::string) override {}
    int finish(int status) override { return status; }
};

class JobRunnerTest : public ScratchDirTest {
  protected:
    QString history = path("history.sqlite");

    // A job of `rows` pagers from capcode 1234501 on, on the factory template.
    QString job(int rows) const {
        const PagerTable t = factoryImage();
        writeFile(path("t.tbl"), QByteArray(reinterpret_cast<const char*>(t.data()), kTableSize));
        QByteArray csv = "slot.00.capcode\n";
        for (int i = 0; i < rows; ++i) csv += QByteArray::number(1234501 + i) + "\n";
        writeFile(path("j.csv"), csv);
        writeFile(path("j.job"), "name = Ward 3\ntemplate = t.tbl\nmanifest = j.csv\n");
        return path("j.job");
    }
    bool open(jobs::OpenedJob* opened, JobRefusal* refusal, bool allowReused = false) const {
        return jobs::openJob(job(3).toStdString(), "j.job", historyLocationFrom(history),
                             allowReused, opened, refusal);
    }
    static jobs::RunnerClaim claim(const char* runner) {
        return {runner, "bench-1", "/dev/double", 1};
    }
    static JobRunner::Options options() {
        JobRunner::Options o;
        o.program = "tevra-cli";
        return o;
    }
    std::vector<RowState> states(jobs::OpenedJob& opened) const {
        QString why;
        std::vector<RowState> out;
        const auto rows = opened.progress->rows(opened.plan.id, &why);
        EXPECT_TRUE(rows) << why.toStdString();
        if (rows) {
            for (const auto& r : *rows) out.push_back(r.state);
        }
        return out;
    }
};

TEST_F(JobRunnerTest, EachTakeLeavesTheRowAsTheBoardAndTheHistoryLeftIt) {
    using Kind = JobRunner::Row::Kind;
    const struct Case {
        const char* what;
        std::vector<bool> passes;  // the board's writes in order
        std::vector<Kind> kinds;   // each take's outcome, from row 1 on
        std::vector<RowState> after;
    } cases[] = {
        {"every pager passes",
         {true, true, true},
         {Kind::Written, Kind::Written, Kind::Written, Kind::None},
         {RowState::Passed, RowState::Passed, RowState::Passed}},
        // A failed row goes back to the open rows: the next take writes it again.
        {"the first write fails",
         {false, true, true, true},
         {Kind::Written, Kind::Written, Kind::Written, Kind::Written, Kind::None},
         {RowState::Passed, RowState::Passed, RowState::Passed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(history);
        jobs::OpenedJob opened;
        JobRefusal refusal;
        ASSERT_TRUE(open(&opened, &refusal)) << refusal.why.toStdString();
        DoubleBoard board;
        board.passes = c.passes;
        JobRunner runner(opened, board, claim("r1"), options());
        bool spoolFailed = true;
        QString why;
        ASSERT_TRUE(runner.start(&spoolFailed, &why)) << why.toStdString();
        for (const Kind expected : c.kinds) {
            JobRunner::Row row;
            ASSERT_EQ(runner.take(1, false, &row, &why), JobRunner::Asked::Ok) << why.toStdString();
            EXPECT_EQ(row.kind, expected) << "row " << row.row;
        }
        EXPECT_EQ(states(opened), c.after);
        EXPECT_EQ(board.writes, static_cast<int>(c.passes.size()));
    }
}

TEST_F(JobRunnerTest, ARowTheRunnerCannotKeepIsGivenBackUnwritten) {
    jobs::OpenedJob opened;
    JobRefusal refusal;
    ASSERT_TRUE(open(&opened, &refusal)) << refusal.why.toStdString();
    DoubleBoard board;
    JobRunner first(opened, board, claim("r1"), options());
    JobRunner second(opened, board, claim("r2"), options());
    QString why;

    // The front end could not say which row it took: nothing is written, the row is open.
    JobRunner::Row row;
    ASSERT_EQ(first.take(1, false, &row, &why, [](int) { return false; }), JobRunner::Asked::Ok);
    EXPECT_EQ(row.kind, JobRunner::Row::Kind::Stopped);
    EXPECT_EQ(board.writes, 0);
    EXPECT_EQ(states(opened),
              (std::vector{RowState::Pending, RowState::Pending, RowState::Pending}));

    // A row asked for exactly that another runner holds: the one taken instead goes back.
    int held = 0;
    ASSERT_EQ(opened.progress
                  ->claim(opened.plan.id, 1, claim("r2"), QDateTime::currentMSecsSinceEpoch(),
                          600000, &why)
                  .value_or(-1),
              1);
    ASSERT_EQ(first.take(1, true, &row, &why), JobRunner::Asked::Ok) << why.toStdString();
    EXPECT_EQ(row.kind, JobRunner::Row::Kind::Moved);
    EXPECT_EQ(row.row, 2);
    EXPECT_EQ(board.writes, 0);
    ASSERT_EQ(first.peek(1, &held, &why), JobRunner::Asked::Ok);
    EXPECT_EQ(held, 2) << "row 2 is open again";
    EXPECT_TRUE(second.release(1, &why));
}

// A pager whose record the history refuses (its capcode is on another pager) is reported as
// written but not recorded, and its row is open again.
TEST_F(JobRunnerTest, APagerTheHistoryRefusesIsNotRecordedAndItsRowGoesBack) {
    jobs::OpenedJob opened;
    JobRefusal refusal;
    ASSERT_TRUE(open(&opened, &refusal)) << refusal.why.toStdString();
    // Another job's pager (another table) takes capcode 1234501 after this job was checked.
    writeFile(path("b.csv"), "slot.00.capcode,password\n1234501,4321\n");
    writeFile(path("b.job"), "name = Ward 4\ntemplate = t.tbl\nmanifest = b.csv\n");
    jobs::OpenedJob other;
    ASSERT_TRUE(jobs::openJob(path("b.job").toStdString(), "b.job", historyLocationFrom(history),
                              false, &other, &refusal))
        << refusal.why.toStdString();
    DoubleBoard board;
    JobRunner otherRunner(other, board, claim("r2"), options());
    JobRunner::Row row;
    QString why;
    ASSERT_EQ(otherRunner.take(1, true, &row, &why), JobRunner::Asked::Ok) << why.toStdString();
    ASSERT_EQ(row.kind, JobRunner::Row::Kind::Written);

    JobRunner runner(opened, board, claim("r1"), options());
    ASSERT_EQ(runner.take(1, true, &row, &why), JobRunner::Asked::Ok) << why.toStdString();
    EXPECT_EQ(row.kind, JobRunner::Row::Kind::NotRecorded);
    EXPECT_TRUE(row.outcome.passed);
    EXPECT_NE(row.why.indexOf("1234501"), -1) << row.why.toStdString();
    EXPECT_EQ(states(opened).front(), RowState::Pending);
}

TEST_F(JobRunnerTest, OpeningSaysAtWhichStepAJobIsRefused) {
    using Step = JobRefusal::Step;
    jobs::OpenedJob opened;
    JobRefusal refusal;
    EXPECT_FALSE(jobs::openJob(path("missing.job").toStdString(), "missing.job",
                               historyLocationFrom(history), false, &opened, &refusal));
    EXPECT_EQ(refusal.step, Step::CannotMake);
    EXPECT_FALSE(refusal.problems.empty());

    EXPECT_FALSE(jobs::openJob(job(3).toStdString(), "j.job", HistoryLocation::nowhere(), false,
                               &opened, &refusal));
    EXPECT_EQ(refusal.step, Step::HistoryOff);

    EXPECT_FALSE(jobs::openJob(job(3).toStdString(), "j.job", historyLocationFrom(history), false,
                               &opened, &refusal, [](const jobs::JobPlan&) { return false; }));
    EXPECT_EQ(refusal.step, Step::Stopped);

    // A first run passes row 1; the same manifest under another job name then finds its
    // capcode on that pager, unless the operator lets it through.
    ASSERT_TRUE(open(&opened, &refusal)) << refusal.why.toStdString();
    DoubleBoard board;
    JobRunner runner(opened, board, claim("r1"), options());
    JobRunner::Row row;
    QString why;
    ASSERT_EQ(runner.take(1, true, &row, &why), JobRunner::Asked::Ok);
    ASSERT_EQ(row.kind, JobRunner::Row::Kind::Written);
    writeFile(path("j.job"), "name = Ward 3 again\ntemplate = t.tbl\nmanifest = j.csv\n");
    jobs::OpenedJob again;
    EXPECT_FALSE(jobs::openJob(path("j.job").toStdString(), "j.job", historyLocationFrom(history),
                               false, &again, &refusal));
    EXPECT_EQ(refusal.step, Step::Problems);
    EXPECT_EQ(refusal.problems.size(), 1U);
    EXPECT_TRUE(jobs::openJob(path("j.job").toStdString(), "j.job", historyLocationFrom(history),
                              true, &again, &refusal));
    EXPECT_EQ(again.letThrough.size(), 1U);
}

TEST(RowState, EachStateIsStoredUnderItsWordAndAnUnknownWordNamesNone) {
    for (const RowState s :
         {RowState::Pending, RowState::Taken, RowState::Passed, RowState::Failed}) {
        EXPECT_EQ(jobs::rowStateNamed(jobs::rowStateName(s)), s);
    }
    EXPECT_EQ(jobs::rowStateName(RowState::Passed), "passed");
    EXPECT_EQ(jobs::rowStateName(RowState::Taken), "taken");
    EXPECT_FALSE(jobs::rowStateNamed("PASSED"));
    EXPECT_FALSE(jobs::rowStateNamed(""));
}

}  // namespace
}  // namespace tevra::test
