// Job files, manifests and the rows made from them, and their progress in a real history file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "history/history_fixture.h"
#include "history/history_store.h"
#include "jobs/job_check.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/job_report.h"
#include "keys/key_edits.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra::test {
namespace {

using jobs::JobPlan;
using jobs::JobProblem;
using namespace std::string_view_literals;

// The group capcode the template enables. Every row shares it, so it is never a row's own capcode
// and never a duplicate between rows.
constexpr std::int64_t kGroup = 1500000;

class JobTest : public ScratchDirTest {
  protected:
    std::string pathOf(const char* name) const { return path(name).toStdString(); }
    void write(const char* name, const QByteArray& bytes) const { writeFile(path(name), bytes); }
    // The template: the factory table with the group capcode enabled in slot 2.
    void writeTemplate() const {
        const PagerTable t = tableWithCapcodes(1234567, kGroup);
        // Only the table's first kTableSize bytes go into t.tbl.
        write("t.tbl", QByteArray(reinterpret_cast<const char*>(t.data()), kTableSize));
    }
    // Writes the template, the given manifest and a job file naming both, then loads the job. Each
    // call overwrites all three files in the scratch folder, so later loads see only the latest
    // manifest.
    JobPlan manifestJob(const QByteArray& csv) const {
        writeTemplate();
        write("m.csv", csv);
        write("j.job", "name = Ward 3\ntemplate = t.tbl\nmanifest = m.csv\n");
        return jobs::loadJob(pathOf("j.job"));
    }
    // Turns problems into their printed lines, so a whole list compares in one EXPECT and a
    // failing case shows the text.
    static std::vector<std::string> lines(const std::vector<JobProblem>& problems) {
        std::vector<std::string> out;
        out.reserve(problems.size());
        for (const JobProblem& p : problems) out.push_back(p.line());
        return out;
    }
};

TEST(JobFile, EachWrongLineIsNamedAndTheRestStillRead) {
    // Each case's text is parsed on its own. The expected problems are the full printed lines in
    // order, and they name the file by its base name, j.job, although the path given is
    // /orders/j.job. The case with 'count 5' yields two problems: the malformed line, and then the
    // missing count that the rest of the file leaves.
    struct Case {
        // text is a string_view, so the sv literals keep their bytes after an embedded NUL. A
        // plain literal would stop at the NUL, and the case would no longer hold the rest.
        std::string_view text;
        std::vector<std::string> problems;
    } cases[] = {
        {"template = t.tbl\nmanifest = m.csv\n", {}},
        {"[job]\n# comment\n; comment\nname = \"  Ward 3 \"\ntemplate=t.tbl\ncount = 5\n", {}},
        {"template = t.tbl\nmanifest = m.csv\ncolour = red\n",
         {"j.job:3: 'colour' is no job setting; they are name, customer, template, manifest, "
          "first_capcode, count, claim_timeout"}},
        {"template = t.tbl\ntemplate = u.tbl\ncount = 3\n", {"j.job:2: template is given twice"}},
        {"manifest = m.csv\n", {"j.job: names no template (template = FILE.tbl)"}},
        {"template = t.tbl\n",
         {"j.job: names neither a manifest (manifest = FILE.csv) nor a count"}},
        {"template = t.tbl\nmanifest = m.csv\ncount = 4\n",
         {"j.job:3: a job has a manifest or an increment rule (count, first_capcode), not both"}},
        {"template = t.tbl\ncount = 0\n",
         {"j.job:2: count must be a whole number from 1 to 100000, not '0'"}},
        {"template = t.tbl\ncount 5\n",
         {"j.job:2: 'count 5' is not KEY = VALUE",
          "j.job: names neither a manifest (manifest = FILE.csv) nor a count"}},
        {"template = t.tbl\ncount = 2\nname =\n", {"j.job:3: name has no value"}},
        // The system would open t.tbl: the path ends at the NUL.
        {"template = t.tbl\0.bak\ncount = 2\n"sv,
         {"j.job:1: template holds a NUL byte", "j.job: names no template (template = FILE.tbl)"}},
        {"template = t.tbl\ncount = 2\nname = W\0\n"sv, {"j.job:3: name holds a NUL byte"}},
    };
    for (const Case& c : cases) {
        std::vector<JobProblem> problems;
        // Parsed as if it were /orders/j.job, so relative paths resolve inside /orders while
        // messages use the base name.
        const jobs::JobSettings settings = jobs::parseJobFile(c.text, "/orders/j.job", &problems);
        std::vector<std::string> got;
        got.reserve(problems.size());
        for (const JobProblem& p : problems) got.push_back(p.line());
        EXPECT_EQ(got, c.problems) << std::string(c.text);
        if (c.problems.empty()) {
            EXPECT_EQ(settings.templatePath, "/orders/t.tbl")
                << "relative to the job file's folder";
        }
    }
    std::vector<JobProblem> problems;
    const auto settings = jobs::parseJobFile(
        "[job]\nname = \"  Ward 3 \"\ntemplate=t.tbl\ncount = 5\n", "/o/j.job", &problems);
    // The surrounding quotes are removed, but the spaces inside them stay.
    EXPECT_EQ(settings.name, "  Ward 3 ");
    EXPECT_EQ(settings.count, 5);
    // A count without a manifest makes this an increment-rule job.
    EXPECT_TRUE(settings.incrementRule());
    EXPECT_EQ(jobs::parseJobFile("template = t.tbl\ncount = 1\n", "/o/w.job", &problems).name, "w")
        << "the file's name when the job names none";
}

TEST(Csv, QuotedCellsLineBreaksAndMistakes) {
    // parseCsv fills records and, when it fails, the reason and the line it names. All three
    // outputs are reused by the bad cases below.
    std::vector<jobs::CsvRecord> records;
    std::string why;
    int line = 0;
    // The input starts with three marker bytes that are not part of the first cell, and it has no
    // final newline. It holds an empty line, a quoted cell with a comma and doubled quotes
    // followed by an empty cell, and a quoted cell that runs across a line break.
    ASSERT_TRUE(
        jobs::parseCsv("\xEF\xBB\xBF"
                       "a,b\r\n\r\n\"x, \"\"y\"\"\",\n\"two\nlines\",z",
                       &records, &why, &line));
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(records[1].line, 3) << "the empty line is no record but counts";
    EXPECT_EQ(records[1].cells, (std::vector<std::string>{"x, \"y\"", ""}));
    EXPECT_EQ(records[2].line, 4);
    EXPECT_EQ(records[2].cells, (std::vector<std::string>{"two\nlines", "z"}));

    const struct {
        const char* text;
        const char* why;
        int line;
    } bad[] = {
        {"a,b\n\"open,c\n", "a quoted cell is not closed", 2},
        {"a,b\n\"x\"y,c\n", "something follows a quoted cell before the next comma", 2},
    };
    for (const auto& b : bad) {
        records.clear();
        EXPECT_FALSE(jobs::parseCsv(b.text, &records, &why, &line)) << b.text;
        EXPECT_EQ(why, b.why);
        EXPECT_EQ(line, b.line);
    }
}

TEST_F(JobTest, RowsAreTheTemplateWithTheirValuesEnteredAsEditEntersThem) {
    // Empty cells leave the template's value alone, so row 1 sets only its capcode and password.
    // The expected edits below enter the capcode.3 column as slot.03.capcode.
    const JobPlan plan = manifestJob(
        "slot.00.capcode,password,capcode.3,slot.03.enabled\n"
        "1234501,4711,,\n"
        "1234502,,1234602,on\n");
    ASSERT_TRUE(plan.problems.empty()) << lines(plan.problems).front();
    ASSERT_EQ(plan.rows.size(), 2U);
    // The same values through the edit path, key by key in header order.
    for (const auto& [row, values] :
         std::vector<std::pair<int, std::vector<std::pair<const char*, const char*>>>>{
             {0, {{"slot.00.capcode", "1234501"}, {"password", "4711"}}},
             {1,
              {{"slot.00.capcode", "1234502"},
               {"slot.03.capcode", "1234602"},
               {"slot.03.enabled", "on"}}}}) {
        // The expected table starts from the same template and takes the values through the edit
        // path, key by key in header order, so any difference in how the loader enters them shows
        // up as a mismatch.
        PagerTable expected = plan.templateTable;
        keys::EditSession session(expected);
        std::vector<keys::KeyEdit> edits;
        std::string why;
        for (const auto& [key, value] : values) {
            edits.push_back({keys::settableKey(key, &why), value, key, false, {}});
        }
        ASSERT_TRUE(keys::applyKeyEdits(session, edits, [](auto&, auto&) { return false; }));
        EXPECT_EQ(plan.rows[static_cast<std::size_t>(row)].table, expected) << "row " << row + 1;
    }
    // Row 2's capcodes in table order: its slot 0, then the template's group capcode, then slot 3.
    EXPECT_EQ(JobPlan::capcodeText(plan.rows[1]), "1234502, 1500000, 1234602");
    // The group capcode of the template is every pager's: no row's own.
    ASSERT_EQ(plan.rows[1].own.size(), 2U);
    EXPECT_EQ(plan.rows[1].own[0].capcode, 1234502);
    EXPECT_EQ(plan.rows[1].own[1].capcode, 1234602);
    // The job id is 64 characters long.
    EXPECT_EQ(plan.id.size(), 64);
}

TEST_F(JobTest, EveryProblemOfTheJobFileAndTheManifestIsReportedWithItsRowAndColumn) {
    const QByteArray manifest =
        "slot.00.capcode,pasword,password,slot.03.capcode,slot.03.enabled\n"
        "1234501,,12a4,,\n"           // a value the rules refuse
        "1234502,,1111,1234501,on\n"  // its second capcode is row 1's
        "1234503,,2222\n"             // a cell missing
        "1500000,,99999,,\n"          // the template's group capcode: shared; a password too long
        "1234502,,4444,,\n";          // row 2's first capcode again
    // Problems come in two passes. First come the per-cell and per-row refusals in line order,
    // then the duplicate capcodes between rows, each reported from both sides. A line number is
    // the row number plus one for the header. Row 4's 1500000 is the template's group capcode and
    // draws no duplicate.
    const std::vector<std::string> manifestProblems{
        ("m.csv:1: column 2 (pasword): unknown key 'pasword' (tevra-cli edit --help "
         "lists the keys)"),
        // A password cell is named by its column alone.
        "m.csv:2: row 1, column 3 (password): Please insert a decimal numeric!",
        "m.csv:4: row 3: has 3 cells; the header has 5",
        "m.csv:5: row 4, column 3 (password): Please insert a number between 0000 to 9999",
        // Row 1's password was refused; its capcode was not.
        "m.csv:2: row 1, column 1 (slot.00.capcode): capcode 1234501 is also set by row 2",
        "m.csv:3: row 2, column 1 (slot.00.capcode): capcode 1234502 is also set by row 5",
        "m.csv:3: row 2, column 4 (slot.03.capcode): capcode 1234501 is also set by row 1",
        "m.csv:6: row 5, column 1 (slot.00.capcode): capcode 1234502 is also set by row 2",
    };
    const std::string unknownKey =
        "j.job:2: 'colour' is no job setting; they are name, customer, template, manifest, "
        "first_capcode, count, claim_timeout";
    struct Case {
        const char* name;
        QByteArray jobFile;
        std::vector<std::string> firstProblems;  // the job file's, before the manifest's
    };
    const Case cases[] = {
        {"the job file right", "name = Ward 3\ntemplate = t.tbl\nmanifest = m.csv\n", {}},
        {"a key the job file may not have",
         "name = Ward 3\ncolour = red\ntemplate = t.tbl\nmanifest = m.csv\n",
         {unknownKey}},
    };
    // The template and manifest are written once, and only the job file changes between cases. The
    // manifest's problems must therefore follow the job file's own problems unchanged.
    writeTemplate();
    write("m.csv", manifest);
    for (const Case& c : cases) {
        write("j.job", c.jobFile);
        const JobPlan plan = jobs::loadJob(pathOf("j.job"));
        std::vector<std::string> expected = c.firstProblems;
        expected.insert(expected.end(), manifestProblems.begin(), manifestProblems.end());
        EXPECT_EQ(lines(plan.problems), expected) << c.name;
        // No problem line repeats a refused password value, neither the malformed one nor the one
        // that is too long.
        for (const std::string& line : lines(plan.problems)) {
            EXPECT_EQ(line.find("12a4"), std::string::npos) << c.name << ": " << line;
            EXPECT_EQ(line.find("99999"), std::string::npos) << c.name << ": " << line;
        }
    }
}

TEST_F(JobTest, TheIncrementRuleCountsUpAndSaysWhichRowsItCannotReach) {
    writeTemplate();
    // Counting up from 2031610, the sixth row would need 2031615, which the increment cannot
    // reach. Rows 6 to 8 are reported in one problem, and only five rows are built.
    write("inc.job", "template = t.tbl\nfirst_capcode = 2031610\ncount = 8\n");
    const JobPlan plan = jobs::loadJob(pathOf("inc.job"));
    EXPECT_EQ(lines(plan.problems),
              (std::vector<std::string>{
                  "inc.job:3: count 8: rows 6 to 8 cannot be reached by the increment: Capcode 1 "
                  "> 2031615 so can not be increase!"}));
    ASSERT_EQ(plan.rows.size(), 5U) << "2031614 is the last the increment reaches";
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        ASSERT_FALSE(plan.rows[i].own.empty());
        // Row i's own capcode is first_capcode plus i, so 2031610 through 2031614.
        EXPECT_EQ(plan.rows[i].own.front().capcode, 2031610 + static_cast<std::int64_t>(i));
    }
    // A first_capcode that is not a number is reported without a line number, unlike the count
    // problem above.
    write("bad.job", "template = t.tbl\nfirst_capcode = 12x\ncount = 2\n");
    EXPECT_EQ(lines(jobs::loadJob(pathOf("bad.job")).problems),
              (std::vector<std::string>{"bad.job: first_capcode=12x: Please insert a numeric!"}));
}

TEST_F(JobTest, FilesThatCannotServeAreNamedAllAtOnce) {
    // A template of 100 zero bytes: readable, but the wrong length.
    write("short.tbl", QByteArray(100, '\0'));
    struct Case {
        const char* jobFile;
        std::vector<std::string> problems;  // each found in one problem, in order
    } cases[] = {
        {"template = missing.tbl\ncount = 2\n", {"cannot read the template"}},
        {"template = short.tbl\ncount = 2\n", {"is 100 bytes long, a table file is 912"}},
        {"template = missing.tbl\nmanifest = missing.csv\n",
         {"cannot read the template", "cannot read the manifest"}},
        {"colour = red\ntemplate = short.tbl\nmanifest = missing.csv\n",
         {"'colour' is no job setting", "is 100 bytes long, a table file is 912",
          "cannot read the manifest"}},
    };
    // Problems with the job file, the template and the manifest are all collected before loading
    // gives up, in that order. A plan with any of them has no rows.
    for (const Case& c : cases) {
        write("j.job", c.jobFile);
        const auto plan = jobs::loadJob(pathOf("j.job"));
        // Each expected fragment is matched inside the problem at the same position, so the order
        // counts.
        ASSERT_EQ(plan.problems.size(), c.problems.size()) << c.jobFile;
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_NE(plan.problems[i].text.find(c.problems[i]), std::string::npos)
                << c.jobFile << plan.problems[i].text;
        }
        EXPECT_TRUE(plan.rows.empty()) << c.jobFile;
    }
}

// A job file reached through a link finds its template and manifest beside the file the link
// leads to, whatever the folder of the link holds.
TEST_F(JobTest, AJobFileThroughALinkTakesItsPathsFromTheFileTheLinkLeadsTo) {
    ASSERT_TRUE(QDir().mkpath(path("orders")));
    ASSERT_TRUE(QDir().mkpath(path("bench")));
    const PagerTable t = tableWithCapcodes(1234567, kGroup);
    // The real template and a one-row manifest sit in orders/, next to the job file.
    write("orders/t.tbl", QByteArray(reinterpret_cast<const char*>(t.data()), kTableSize));
    write("orders/m.csv", "slot.00.capcode\n1234501\n");
    write("orders/j.job", "name = Ward 3\ntemplate = t.tbl\nmanifest = m.csv\n");
    // A template of the same name beside the link, which the job does not mean.
    write("bench/t.tbl", QByteArray(100, '\0'));
    // bench/ward.job links to the job file, and again.job links to that link, making a chain of
    // two.
    std::filesystem::create_symlink("../orders/j.job", pathOf("bench/ward.job"));
    std::filesystem::create_symlink("bench/ward.job", pathOf("again.job"));
    for (const char* link : {"bench/ward.job", "again.job"}) {
        const JobPlan plan = jobs::loadJob(pathOf(link));
        EXPECT_EQ(lines(plan.problems), std::vector<std::string>{}) << link;
        // The template path is the canonical one under orders/, so bench/t.tbl is never read; if
        // it were, loading would report its 100-byte length as a problem.
        EXPECT_EQ(plan.settings.templatePath, std::filesystem::canonical(pathOf("orders/t.tbl")))
            << link;
        ASSERT_EQ(plan.rows.size(), 1U) << link;
        EXPECT_EQ(plan.settings.file, pathOf(link)) << "messages name the job as it was given";
    }
}

// The progress on a history file and on a server.
class JobProgressTest : public JobTest, public ::testing::WithParamInterface<Backend> {
  protected:
    // Where the history lives: a SQLite file in the scratch folder, or a fresh database on the
    // shared server. The concurrency test opens further connections to the same place.
    HistoryLocation where;
    std::unique_ptr<HistoryStore> store;
    // On the server, the fresh database is first initialised by an open whose store is dropped
    // straight away, and the store the tests use is a second open of the same location. The server
    // cases are skipped when no server is reachable.
    void SetUp() override {
        QString why;
        if (GetParam() == Backend::Sqlite) {
            where = historyLocationFrom(path("history.sqlite"));
        } else {
            if (!PgServer::shared().ok()) GTEST_SKIP() << PgServer::shared().skipLine();
            const QString database = PgServer::shared().freshDatabase();
            ASSERT_FALSE(database.isEmpty());
            where = historyLocationFrom(PgServer::shared().url(database));
            ASSERT_NE(HistoryStore::open(where, &why, HistoryStore::Open::Initialise), nullptr)
                << why.toStdString();
        }
        store = HistoryStore::open(where, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
    }
    // A claim the way these tests make it: a runner name, station bench-1, port /dev/ttyUSB0, and
    // a process id that is 1 unless a test needs live and dead ones.
    static jobs::RunnerClaim runner(const char* name, std::int64_t pid = 1) {
        return {name, "bench-1", "/dev/ttyUSB0", pid};
    }
    // A batch event at 1000 ms. Only a passed attempt carries the table it wrote; a failed one
    // carries none.
    HistoryEvent attempt(bool passed, const PagerTable& table) const {
        HistoryEvent e = makeEvent(HistoryOperation::Batch, 1000, passed,
                                   passed ? std::optional(table) : std::nullopt);
        return e;
    }
    // Returns the first column of the first result row, or -1 when the query returns no row.
    int count(const QString& sql) const {
        QSqlQuery q(store->database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0).toInt() : -1;
    }
};

TEVRA_ON_BOTH_BACKENDS(JobProgressTest);

TEST_P(JobProgressTest, RowsAreTakenInOrderOnceAndPassedOnce) {
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob("J", "job", "j.job", 3, &why)) << why.toStdString();
    ASSERT_TRUE(progress.registerJob("J", "job", "j.job", 3, &why)) << "again: nothing changes";
    // The arguments after the runner are the current time in ms and the claim time-out. claim
    // returns the row it took, or 0 when no row can be taken.
    EXPECT_EQ(*progress.claim("J", 1, runner("a"), 5000, 60000, &why), 1);
    EXPECT_EQ(*progress.claim("J", 1, runner("b"), 5000, 60000, &why), 2) << "1 is a's";
    // b gives its row back untried; c takes it.
    ASSERT_TRUE(progress.release("J", 2, "b", &why));
    // nextOpenRow only looks. Row 2 is open again after b's release, while row 1 is still a's, and
    // c can still claim row 2 afterwards.
    EXPECT_EQ(*progress.nextOpenRow("J", 1, 5000, 60000, &why), 2);
    EXPECT_EQ(*progress.claim("J", 2, runner("c"), 5000, 60000, &why), 2);

    const PagerTable t = tableWithCapcodes(1234501);
    HistoryEvent failed = attempt(false, t);
    // A failed attempt returns row 1 to open, so a can claim it again at 6000.
    ASSERT_TRUE(progress.recordAttempt(failed, "J", 1, "a", {}, false, &why)) << why.toStdString();
    // A failed row is open again, to whoever comes.
    EXPECT_EQ(*progress.claim("J", 1, runner("a"), 6000, 60000, &why), 1);
    HistoryEvent passed = attempt(true, t);
    ASSERT_TRUE(progress.recordAttempt(passed, "J", 1, "a", {}, false, &why)) << why.toStdString();
    // Recording a passed attempt stores its event and sets the event's id.
    EXPECT_GT(passed.id, 0);

    // Passing it again is refused, whoever asks, and records nothing.
    const int events = count("SELECT COUNT(*) FROM events");
    HistoryEvent again = attempt(true, t);
    EXPECT_FALSE(progress.recordAttempt(again, "J", 1, "a", {}, false, &why));
    // A refused attempt leaves the event's id at 0.
    EXPECT_EQ(again.id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), events);
    // Not even by writing to the tables directly: the database holds the rule.
    QSqlQuery q(store->database());
    // A passed attempt row that points at the failed event is refused by the database itself.
    EXPECT_FALSE(q.exec(QString("INSERT INTO job_attempts (event_id, job_id, row_no, passed) "
                                "VALUES (%1, 'J', 1, 1)")
                            .arg(failed.id)));
    EXPECT_FALSE(q.exec("UPDATE job_rows SET state = 'passed' WHERE job_id = 'J' AND row_no = 3"))
        << "passed without its event";

    const auto rows = progress.rows("J", &why);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3U);
    // Row 1 is passed after two attempts and holds the passed event's id. Row 2 is still c's, and
    // row 3 was never taken.
    EXPECT_EQ((*rows)[0].state, jobs::RowState::Passed);
    EXPECT_EQ((*rows)[0].attempts, 2);
    EXPECT_EQ((*rows)[0].passedEvent, passed.id);
    EXPECT_EQ((*rows)[1].state, jobs::RowState::Taken);
    EXPECT_EQ((*rows)[1].claimRunner, "c");
    EXPECT_EQ((*rows)[2].state, jobs::RowState::Pending);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE job_id = 'J' AND row_no = 1"), 2);
}

TEST_P(JobProgressTest, AClaimOfADeadRunnerOrAnOldOneIsTakenOver) {
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob("J", "job", "j.job", 2, &why));
    // Two runners, with process ids 111 and 222, each holding one row from 1000 ms on.
    ASSERT_EQ(*progress.claim("J", 1, runner("dead", 111), 1000, 60000, &why), 1);
    ASSERT_EQ(*progress.claim("J", 1, runner("old", 222), 1000, 60000, &why), 2);
    // Process 111 is gone, 222 still runs: only 111's row comes back.
    const auto released = progress.releaseDeadClaims(
        "J", "bench-1", [](std::int64_t pid) { return pid == 222; }, &why);
    // releaseDeadClaims asks the given function whether each claim's process is still alive (here
    // true only for 222) and returns how many rows it freed.
    ASSERT_TRUE(released);
    EXPECT_EQ(*released, 1);
    EXPECT_EQ(*progress.claim("J", 1, runner("new"), 2000, 60000, &why), 1);
    // 222 holds row 2 until its claim is older than the job's time-out.
    EXPECT_EQ(*progress.claim("J", 2, runner("x"), 2000, 60000, &why), 0);
    EXPECT_EQ(*progress.claim("J", 2, runner("x"), 70000, 60000, &why), 2);
    // The runner that lost its row cannot record it.
    HistoryEvent e = attempt(true, tableWithCapcodes(1234502));
    // old lost row 2 to x, so its passed attempt is refused with this reason and its event is not
    // kept.
    EXPECT_FALSE(progress.recordAttempt(e, "J", 2, "old", {}, false, &why));
    EXPECT_EQ(why, "row 2 is no longer this run's: another run took it over");
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0) << "the event went with it";
}

// A claim's process id may belong to another program by now: only a process of the runner's own
// program still holds the claim.
TEST(RunnerAlive, OnlyALiveProcessOfTheSameProgramCountsAsTheRunner) {
    // The test process itself counts as a live runner of its own program.
    EXPECT_TRUE(jobs::runnerAlive(::getpid()));
    // Process ids 0 and -1, and 2^40, which is beyond the range of pid_t, never count as a live
    // runner.
    for (const std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(jobs::runnerAlive(pid)) << pid;
    }
    // Reads the executable path behind a process from /proc/PID/exe; the result is empty when the
    // link cannot be read.
    const auto programOf = [](pid_t pid) {
        std::array<char, 256> b{};
        const ssize_t n =
            ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), b.data(), b.size());
        return n > 0 ? std::string(b.data(), static_cast<std::size_t>(n)) : std::string();
    };

    // Another program at the process id.
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits up to 1500 times 20 ms for the exec to take effect, because just after fork the child
    // still shows this program.
    for (int i = 0; i < 1500 && programOf(sleeper).find("sleep") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(programOf(sleeper).find("sleep"), std::string::npos);
    EXPECT_FALSE(jobs::runnerAlive(sleeper)) << "another program taken for the runner";
    ::kill(sleeper, SIGKILL);
    // Reaps the sleeper so that no zombie is left for later tests.
    ASSERT_EQ(::waitpid(sleeper, nullptr, 0), sleeper);

    // This program in another process; then dead but not yet reaped (a zombie).
    const pid_t twin = ::fork();
    ASSERT_GE(twin, 0);
    if (twin == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_TRUE(jobs::runnerAlive(twin));
    ::kill(twin, SIGKILL);
    siginfo_t info{};
    // WNOWAIT waits for the child's death but leaves it unreaped, so at this point it is a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(twin), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(jobs::runnerAlive(twin)) << "a zombie taken for the runner";
    // Reaps the zombie once the check is done.
    ASSERT_EQ(::waitpid(twin, nullptr, 0), twin);
}

TEST_P(JobProgressTest, AFailedRowKeptFailedIsTakenByNoRunnerUntilLetGo) {
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob("J", "job", "j.job", 2, &why));
    ASSERT_EQ(*progress.claim("J", 1, runner("a"), 1000, 60000, &why), 1);
    // Only a failed row can be kept: not a taken one, nor a pending one.
    EXPECT_FALSE(progress.keepFailed("J", 1, true, &why));
    // Row 1 is taken by a, so keeping it failed is refused with this reason. Row 2 is pending and
    // is refused the same way.
    EXPECT_EQ(why, "row 1 is not failed");
    EXPECT_FALSE(progress.keepFailed("J", 2, true, &why));
    HistoryEvent failed = attempt(false, tableWithCapcodes(1234501));
    ASSERT_TRUE(progress.recordAttempt(failed, "J", 1, "a", {}, false, &why)) << why.toStdString();
    ASSERT_TRUE(progress.keepFailed("J", 1, true, &why)) << why.toStdString();
    // With row 1 kept failed, the next open row from row 1 on is row 2.
    EXPECT_EQ(*progress.nextOpenRow("J", 1, 2000, 60000, &why), 2);
    EXPECT_EQ(*progress.claim("J", 1, runner("b"), 2000, 60000, &why), 2);
    EXPECT_EQ(*progress.claim("J", 1, runner("c"), 2000, 60000, &why), 0) << "row 1 is kept";
    auto rows = progress.rows("J", &why);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].state, jobs::RowState::Failed);
    EXPECT_TRUE((*rows)[0].keptFailed);
    EXPECT_FALSE((*rows)[1].keptFailed);
    // Letting go of the kept row opens it to c again.
    ASSERT_TRUE(progress.keepFailed("J", 1, false, &why));
    EXPECT_EQ(*progress.claim("J", 1, runner("c"), 2000, 60000, &why), 1);
}

TEST_P(JobProgressTest, TheHistoryShowsCapcodesOfOtherPagersButNotTheRowsOwn) {
    const JobPlan plan = manifestJob("slot.00.capcode\n1234501\n1234502\n1234503\n");
    ASSERT_TRUE(plan.problems.empty());
    jobs::JobProgress progress(*store);
    QString why;
    // Another pager with row 1's capcode; row 2's own pager verified after the job; row 3's
    // capcode only as the group capcode of the template, shared.
    HistoryEvent other = makeEvent(HistoryOperation::Read, 5000, true, tableWithCapcodes(1234501));
    // A read of some other pager whose table holds 1234501, at 5000 ms.
    ASSERT_TRUE(store->record(other, &why));
    // A verify of row 2's exact table is a look at row 2's own pager, so it raises nothing.
    HistoryEvent verify = makeEvent(HistoryOperation::Verify, 6000, true, plan.rows[1].table);
    ASSERT_TRUE(store->record(verify, &why));
    auto problems = jobs::historyDuplicates(plan, progress, &why);
    ASSERT_TRUE(problems) << why.toStdString();
    // Only row 1, column 1 is reported, and the text names the event, its time and its station.
    ASSERT_EQ(problems->size(), 1U);
    EXPECT_EQ((*problems)[0].row, 1);
    EXPECT_EQ((*problems)[0].column, 1);
    EXPECT_NE((*problems)[0].text.find("capcode 1234501 is in the history on another pager "
                                       "(event 1, 1970-01-01T00:00:05Z, station bench-1)"),
              std::string::npos)
        << (*problems)[0].text;

    // A pager this job's row 3 wrote, then changed elsewhere, is still the row's own.
    ASSERT_TRUE(progress.registerJob(plan.id, "job", "j.job", 3, &why));
    ASSERT_EQ(*progress.claim(plan.id, 3, runner("a"), 7000, 60000, &why), 3);
    HistoryEvent row3 = attempt(true, plan.rows[2].table);
    ASSERT_TRUE(progress.recordAttempt(row3, plan.id, 3, "a", {}, false, &why));
    // Row 3's pass by this same job adds no problem, so the count stays at 1.
    problems = jobs::historyDuplicates(plan, progress, &why);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems->size(), 1U);
}

// An event whose table is exactly the row's is the row's own pager only when it looked at the
// pager (a read, a verify) or was this row's own write; a passed write of that table by anyone
// else is a pager that left the bench with the capcode.
TEST_P(JobProgressTest, OnlyALookAtTheRowsOwnPagerIsLeftOutOfTheHistorysDuplicates) {
    struct Case {
        const char* name;
        HistoryOperation operation;
        const char* job;  // "" for none, "this" or "other"
        int row;          // the job's row the event wrote
        bool counts;
    };
    const Case cases[] = {
        {"a read of the pager", HistoryOperation::Read, "", 0, false},
        {"a verify of the pager", HistoryOperation::Verify, "", 0, false},
        {"the window's write", HistoryOperation::Write, "", 0, true},
        {"the window's batch", HistoryOperation::Batch, "", 0, true},
        {"this row's own write", HistoryOperation::Batch, "this", 1, false},
        {"another row of this job", HistoryOperation::Batch, "this", 2, true},
        {"another job's row", HistoryOperation::Batch, "other", 1, true},
    };
    jobs::JobProgress progress(*store);
    QString why;
    // Starts ten below the first case's base. Each case adds 10, so the manifests use 1234511 and
    // 1234512, then 1234521 and 1234522, and so on, never meeting an earlier case's capcodes.
    std::int64_t capcode = 1234501;
    for (const Case& c : cases) {
        // Each case on capcodes of its own, in a job of its own.
        capcode += 10;
        const JobPlan plan =
            manifestJob(QByteArray("slot.00.capcode\n") + QByteArray::number(capcode) + "\n" +
                        QByteArray::number(capcode + 1) + "\n");
        ASSERT_TRUE(plan.problems.empty()) << c.name;
        // In every case the event carries row 1's exact table, whoever wrote it.
        const PagerTable& table = plan.rows[0].table;
        if (std::string_view(c.job).empty()) {
            HistoryEvent e = makeEvent(c.operation, 5000, true, table);
            ASSERT_TRUE(store->record(e, &why)) << c.name << why.toStdString();
        } else {
            // The other job is a second registered id, and its row 1 written with this table
            // counts as a pager that left the bench.
            const QString id = std::string_view(c.job) == "this" ? plan.id : plan.id + "-other";
            ASSERT_TRUE(progress.registerJob(id, "job", "j.job", 2, &why)) << c.name;
            // In the case for row 2 of this job, row 2 is recorded with row 1's table, which still
            // counts against row 1.
            ASSERT_EQ(*progress.claim(id, c.row, runner("a"), 5000, 60000, &why), c.row) << c.name;
            HistoryEvent e = attempt(true, table);
            ASSERT_TRUE(progress.recordAttempt(e, id, c.row, "a", {}, false, &why))
                << c.name << why.toStdString();
        }
        const auto problems = jobs::historyDuplicates(plan, progress, &why);
        ASSERT_TRUE(problems) << c.name << why.toStdString();
        EXPECT_EQ(problems->size(), c.counts ? 1U : 0U) << c.name;
        if (c.counts && !problems->empty()) {
            EXPECT_EQ((*problems)[0].row, 1) << c.name;
            EXPECT_NE((*problems)[0].text.find("capcode " + std::to_string(capcode) +
                                               " is in the history on another pager"),
                      std::string::npos)
                << c.name << (*problems)[0].text;
        }
    }
}

// A finished job's manifest under a new name is a new job whose every capcode is on a pager
// that left the bench; the same job again finds none.
TEST_P(JobProgressTest, AFinishedJobsManifestUnderANewNameHasEveryCapcodeInTheHistory) {
    constexpr int kRows = 12;
    QByteArray csv = "slot.00.capcode\n";
    // Twelve capcodes, 779120 to 779131, in a single column.
    for (int i = 0; i < kRows; ++i) csv += QByteArray::number(779120 + i) + "\n";
    const JobPlan first = manifestJob(csv);
    ASSERT_TRUE(first.problems.empty());
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob(first.id, "Ward 3", "j.job", kRows, &why));
    // Each row is claimed and passed in order, and its unique capcodes are recorded with it.
    for (const jobs::JobRow& row : first.rows) {
        ASSERT_EQ(*progress.claim(first.id, row.number, runner("a"), 5000, 60000, &why),
                  row.number);
        HistoryEvent e = attempt(true, row.table);
        ASSERT_TRUE(progress.recordAttempt(e, first.id, row.number, "a",
                                           JobPlan::uniqueCapcodes(row), false, &why))
            << why.toStdString();
    }
    write("j2.job", "name = Ward 3 again\ntemplate = t.tbl\nmanifest = m.csv\n");
    // The same template and manifest under a new name; its id differs from the first job's.
    const JobPlan repeat = jobs::loadJob(pathOf("j2.job"));
    ASSERT_TRUE(repeat.problems.empty());
    ASSERT_NE(repeat.id, first.id);
    // The first job finds none of its own rows as duplicates, while the repeat finds all twelve.
    struct Case {
        const JobPlan* plan;
        std::size_t problems;
    } cases[] = {{&first, 0}, {&repeat, kRows}};
    for (const Case& c : cases) {
        const auto problems = jobs::historyDuplicates(*c.plan, progress, &why);
        ASSERT_TRUE(problems) << why.toStdString();
        EXPECT_EQ(problems->size(), c.problems) << c.plan->settings.name;
    }
    // Nor can the repeat job record one of them, checked or not.
    ASSERT_TRUE(progress.registerJob(repeat.id, "Ward 3 again", "j2.job", kRows, &why));
    // Recording the repeat's row 1 is refused as well, with the refusal naming its capcode,
    // 779120.
    ASSERT_EQ(*progress.claim(repeat.id, 1, runner("b"), 6000, 60000, &why), 1);
    HistoryEvent e = attempt(true, repeat.rows[0].table);
    EXPECT_FALSE(progress.recordAttempt(e, repeat.id, 1, "b",
                                        JobPlan::uniqueCapcodes(repeat.rows[0]), false, &why));
    EXPECT_TRUE(why.startsWith("capcode 779120 is in the history on another pager"))
        << why.toStdString();
}

TEST_P(JobProgressTest, TheReportCsvHasARowPerPagerAndTheSummary) {
    const JobPlan plan = manifestJob(
        "slot.00.capcode,password\n1234501,4711\n1234502,5820\n"
        "1234503,6931\n");
    ASSERT_TRUE(plan.problems.empty());
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob(plan.id, "Ward 3", "j.job", 3, &why));
    // Claims the row at atMs and records an attempt of 3000 ms from station "bench, 7". Only a
    // passed attempt carries the row's table.
    auto attemptAt = [&](int row, bool passed, std::int64_t atMs) {
        ASSERT_EQ(*progress.claim(plan.id, row, runner("a"), atMs, 60000, &why), row);
        HistoryEvent e =
            makeEvent(HistoryOperation::Batch, atMs, passed,
                      passed ? std::optional(plan.rows[static_cast<std::size_t>(row - 1)].table)
                             : std::nullopt);
        e.durationMs = 3000;
        e.station = "bench, 7";
        e.message = passed ? "Verify Success!" : "Write error!";
        ASSERT_TRUE(progress.recordAttempt(e, plan.id, row, "a", {}, false, &why))
            << why.toStdString();
    };
    // Row 1 fails, then passes 10 s later; row 2 fails 20 s after the start; row 3 is never tried.
    attemptAt(1, false, 1'800'000'000'000);
    attemptAt(1, true, 1'800'000'010'000);
    attemptAt(2, false, 1'800'000'020'000);
    const auto rows = progress.reportRows(plan.id, &why);
    ASSERT_TRUE(rows);
    const auto span = progress.attemptSpan(plan.id, &why);
    ASSERT_TRUE(span);
    // The span runs from the first attempt's time to the last attempt's time plus its 3000 ms,
    // which is 23 s here. One passed pager in 23 s gives 3600 / 23 ≈ 156.5 pagers per hour.
    const jobs::JobReport report = jobs::makeJobReport(plan, *rows, *span);
    const std::string csv = jobs::reportCsv(report);
    // The station name contains a comma, so it is quoted. Row 1 shows its last attempt's time and
    // 2 attempts; row 3 is pending, with empty cells and 0 attempts.
    EXPECT_EQ(csv,
              "row,capcodes,result,time,station,board,attempts,message\n"
              "1,1234501 1500000,passed,2027-01-15T08:00:10Z,\"bench, 7\",usb /dev/ttyUSB0,2,"
              "Verify Success!\n"
              "2,1234502 1500000,failed,2027-01-15T08:00:20Z,\"bench, 7\",usb /dev/ttyUSB0,1,"
              "Write error!\n"
              "3,1234503 1500000,pending,,,,0,\n"
              "\n"
              "job,passed,failed,pending,start,end,pagers_per_hour\n"
              "Ward 3,1,1,1,2027-01-15T08:00:00Z,2027-01-15T08:00:23Z,156.5\n");
    // Row 1's password from the manifest appears nowhere in the report.
    EXPECT_EQ(csv.find("4711"), std::string::npos);
    // There is a single label, for row 1, the only row that passed. It carries row 1's capcodes
    // joined by a comma and the frequency label of its table.
    ASSERT_EQ(report.labels.size(), 1U);
    EXPECT_EQ(report.labels[0].qrText, "1234501,1500000");
    EXPECT_EQ(report.labels[0].frequency, jobs::frequencyLabel(plan.rows[0].table));
}

// The report's CSV is opened in spreadsheets: a text cell that begins with =, +, - or @ (a
// station, the job's name, a message) would run there as a formula, so it is written behind a
// single quote. The program's own cells stay as they are.
TEST(ReportCsv, TextASpreadsheetWouldRunAsAFormulaIsWrittenAsText) {
    struct Case {
        const char* name;
        std::function<void(jobs::JobReport&)> set;
        const char* line;
    };
    // Each case edits a one-line report and looks for a fragment of the output. A text cell
    // starting with =, +, - or @ gains a leading single quote, and quotes inside a cell that also
    // needs quoting are doubled.
    const Case cases[] = {
        {"plain", [](jobs::JobReport&) {},
         "\n1,1234501,passed,2027-01-15T08:00:10Z,bench-1,usb /dev/ttyUSB0,1,Verify Success!\n"},
        {"station =",
         [](jobs::JobReport& r) { r.lines[0].station = R"(=HYPERLINK("http://x","y"))"; },
         R"csv(,2027-01-15T08:00:10Z,"'=HYPERLINK(""http://x"",""y"")",usb /dev/ttyUSB0,)csv"},
        {"station +", [](jobs::JobReport& r) { r.lines[0].station = "+cmd|' /C calc'!A0"; },
         ",2027-01-15T08:00:10Z,'+cmd|' /C calc'!A0,usb"},
        {"board @", [](jobs::JobReport& r) { r.lines[0].board = "@SUM(1+1)"; },
         ",bench-1,'@SUM(1+1),1,"},
        {"message -", [](jobs::JobReport& r) { r.lines[0].message = "-2+3"; },
         ",usb /dev/ttyUSB0,1,'-2+3\n"},
        {"job name =", [](jobs::JobReport& r) { r.name = "=1+2"; },
         "pagers_per_hour\n'=1+2,1,0,0,"},
        {"inside, not first", [](jobs::JobReport& r) { r.lines[0].station = "a=b"; },
         ",2027-01-15T08:00:10Z,a=b,usb"},
    };
    // The report is rebuilt for each case, so one case's change does not carry over into the next.
    for (const Case& c : cases) {
        jobs::JobReport report;
        report.name = "Ward 3";
        report.passed = 1;
        jobs::JobReportLine line;
        line.row = 1;
        line.capcodes = "1234501";
        line.result = jobs::RowState::Passed;
        line.atMs = 1'800'000'010'000;
        line.station = "bench-1";
        line.board = "usb /dev/ttyUSB0";
        line.message = "Verify Success!";
        line.attempts = 1;
        report.lines.push_back(line);
        c.set(report);
        const std::string csv = jobs::reportCsv(report);
        EXPECT_NE(csv.find(c.line), std::string::npos) << c.name << ": " << c.line << " in\n"
                                                       << csv;
    }
}

TEST_P(JobProgressTest, ACapcodeAnotherPagerHoldsIsRefusedInsideTheRecordingTransaction) {
    jobs::JobProgress progress(*store);
    QString why;
    // Two jobs that both hand out 1234501, checked before either was written.
    ASSERT_TRUE(progress.registerJob("J1", "one", "1.job", 1, &why));
    ASSERT_TRUE(progress.registerJob("J2", "two", "2.job", 3, &why));
    // first holds only 1234501, while second holds it next to 1234599. unique names 1234501 as the
    // capcode each row claims for itself.
    const PagerTable first = tableWithCapcodes(1234501);
    const PagerTable second = tableWithCapcodes(1234501, 1234599);
    const std::vector<std::int64_t> unique{1234501};
    ASSERT_EQ(*progress.claim("J1", 1, runner("a"), 1000, 60000, &why), 1);
    HistoryEvent one = attempt(true, first);
    // J1's passed write of first gives 1234501 to that pager.
    ASSERT_TRUE(progress.recordAttempt(one, "J1", 1, "a", unique, false, &why))
        << why.toStdString();

    struct Case {
        const char* name;
        bool passed;
        PagerTable table;
        bool allowReused;
        bool recorded;
    };
    // Only passed writes take a capcode, so a failed one is recorded. A passed write holding
    // 1234501 is refused unless allowReused is set, even when its table is the same as J1's.
    const Case cases[] = {
        {"another pager", true, second, false, false},
        {"a failed write takes no capcode", false, second, false, true},
        {"the same table by another job: a pager that left the bench", true, first, false, false},
        {"let through by the operator", true, second, true, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        // Rows cycle 1, 2, 3, 1. The fourth case takes row 1 again, which was released after the
        // first case's refusal.
        row = row % 3 + 1;
        ASSERT_EQ(*progress.claim("J2", row, runner("b"), 2000, 60000, &why), row) << c.name;
        // The event count before the attempt, to check that exactly one more event appears when
        // the attempt is recorded.
        const int events = count("SELECT COUNT(*) FROM events");
        HistoryEvent e = attempt(c.passed, c.table);
        EXPECT_EQ(progress.recordAttempt(e, "J2", row, "b", unique, c.allowReused, &why),
                  c.recorded)
            << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM events"), events + (c.recorded ? 1 : 0)) << c.name;
        if (!c.recorded) {
            // The refusal names J1's event, along with its time and station.
            EXPECT_EQ(why, QString("capcode 1234501 is in the history on another pager (event "
                                   "%1, 1970-01-01T00:00:01Z, station bench-1)")
                               .arg(one.id))
                << c.name;
            // The refused row is given back so that a later case can claim it.
            ASSERT_TRUE(progress.release("J2", row, "b", &why));
        }
    }
    // The first pager keeps it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_capcodes WHERE capcode = 1234501 AND job_id = 'J1'"),
              1);
}

TEST_P(JobProgressTest, RunnersOnTheirOwnConnectionsAtOnceShareNoRowAndPassEachOnce) {
    constexpr int kRows = 40;
    constexpr int kRunners = 4;
    jobs::JobProgress progress(*store);
    QString why;
    ASSERT_TRUE(progress.registerJob("J", "job", "j.job", kRows, &why));
    std::vector<std::thread> runners;
    runners.reserve(kRunners);
    std::vector<std::string> errors(kRunners);
    // Four threads, each looping to claim and pass rows until claim returns 0, with 40 rows in
    // all.
    for (int r = 0; r < kRunners; ++r) {
        runners.emplace_back([&, r] {
            QString err;
            // A connection belongs to the thread that made it.
            auto own = HistoryStore::open(where, &err);
            if (!own) {
                // Each thread writes its error into its own slot, and the slots are checked after
                // all threads have joined.
                errors[r] = err.toStdString();
                return;
            }
            jobs::JobProgress mine(*own);
            const QString name = QString("runner-%1").arg(r);
            // The runner's name also serves as its port, and its process id is 1.
            const jobs::RunnerClaim claim{name, "bench-1", name, 1};
            for (;;) {
                // Every claim is made at time 1000 with a time-out of 600000 ms, so no runner can
                // take over another runner's claim. Keeping rows apart has to come from the claim
                // itself.
                const auto row = mine.claim("J", 1, claim, 1000, 600000, &err);
                if (!row) {
                    errors[r] = err.toStdString();
                    return;
                }
                if (*row == 0) return;
                HistoryEvent e = makeEvent(HistoryOperation::Batch, 1000, true,
                                           tableWithCapcodes(1000000 + *row));
                // Each row's capcode, 1000000 plus the row number, is its own, so no pass is
                // refused as a duplicate.
                if (!mine.recordAttempt(e, "J", *row, name, {1000000 + *row}, false, &err)) {
                    errors[r] = err.toStdString();
                    return;
                }
            }
        });
    }
    for (auto& t : runners) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), kRows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts"), kRows) << "no row written twice";
    // One capcode for each passed row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_capcodes"), kRows);
}

}  // namespace
}  // namespace tevra::test
