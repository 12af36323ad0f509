// tevra-cli job against the virtual board: a job checked whole, run through kills to its end,
// asked at the terminal, and reported as CSV, PDF and labels.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "app/cli_runner.h"
#include "history/history_fixture.h"
#include "history/history_store.h"
#include "integration/board_sim_process.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/ward_job_fixture.h"
#include "support/child_process.h"

namespace tevra::test {
namespace {

using namespace std::string_view_literals;

// The passwords of the rows: none may show in a report.
const QStringList kPasswords = {"4711", "5820", "6931", "7042", "8153"};

// The ward template with the customer's logo.
class JobCli : public WardJobTest {
  protected:
    // Adds one edit, setting the logo text, on top of the ward template the base fixture builds
    // for every test here.
    QStringList moreTemplateEdits() const override { return {"logo=ST ELSEWHERE"}; }
    // Starts from the test's own environment and adds TEVRA_HISTORY, pointing at the fixture's
    // history file so that check, run, status and report all share one store, and a fixed station
    // name, which the report CSV is later expected to show as bench-7.
    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TEVRA_HISTORY", history);
        e.insert("TEVRA_STATION", "bench-7");
        return e;
    }
    // Every CLI call in these tests goes through here unless it needs another environment, so each
    // one sees the same history and station; the timeout is in milliseconds.
    CliResult cli(const QStringList& args, int timeoutMs = 120000) const {
        return runCli(args, timeoutMs, env());
    }
    // A job of `csv` on the template; its file's path.
    QString job(const QByteArray& csv, const char* name = "ward") const {
        // Writes <name>.csv and a <name>.job that names it as the manifest beside t.tbl; calling
        // again with the same name overwrites both files, which the table-driven test relies on to
        // replace one case's job with the next.
        const QString base = QString::fromLatin1(name);
        writeFile(path((base + ".csv").toLatin1().constData()), csv);
        writeFile(path((base + ".job").toLatin1().constData()),
                  "name = Ward 3, order 118\ncustomer = St. Elsewhere\ntemplate = t.tbl\n"
                  "manifest = " +
                      base.toLatin1() + ".csv\n");
        // Returns the .job path, which is the argument every job verb takes.
        return path((base + ".job").toLatin1().constData());
    }
    // Five rows with capcodes 1234501 to 1234505 and the passwords of kPasswords; only row 3 (i ==
    // 2) fills slot 3, with capcode 1234603 and enabled on, so the other rows leave those two
    // cells empty. The 1500000 the tests expect beside each row's capcode is not in this CSV.
    static QByteArray fiveRows() {
        QByteArray csv = "slot.00.capcode,password,slot.03.capcode,slot.03.enabled\n";
        for (int i = 0; i < 5; ++i) {
            csv += QByteArray::number(1234501 + i) + "," + kPasswords[i].toLatin1() +
                   (i == 2 ? ",1234603,on\n" : ",,\n");
        }
        return csv;
    }
};

// One check must list every problem of the job with its file line, row and column, and run must
// stop on the same problems before any byte reaches the board.
TEST_F(JobCli, CheckReportsEveryProblemWithItsRowAndColumnAndRunWritesNothing) {
    // A pager in the history already holds 1234599.
    {
        QString why;
        // The store is opened directly and dropped at the end of the block, before any CLI process
        // opens the same history file.
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr);
        // The expected message below shows this event as event 1 at 1970-01-01T00:00:01Z, so the
        // time 1000 reads as milliseconds after the epoch.
        HistoryEvent e = makeEvent(HistoryOperation::Write, 1000, true, tableWithCapcodes(1234599));
        ASSERT_TRUE(store->record(e, &why));
    }
    const QString j =
        job("slot.00.capcode,password,colour\n"
            "1234501,12a4,\n"  // refused
            "1234502,1111,\n"
            "1234502,2222,\n"    // row 2's capcode again
            "1234599,3333,\n");  // the history's
    auto r = cli({"job", "check", j});
    // Exit status 1 stands for a job with problems.
    EXPECT_EQ(r.exitCode, 1);
    const QString err = QString::fromUtf8(r.err);
    for (const char* line : {
             "ward.csv:1: column 3 (colour): unknown key 'colour'",
             "ward.csv:2: row 1, column 2 (password): Please insert a decimal numeric!",
             "ward.csv:3: row 2, column 1 (slot.00.capcode): capcode 1234502 is also set by row 3",
             "ward.csv:4: row 3, column 1 (slot.00.capcode): capcode 1234502 is also set by row 2",
             "ward.csv:5: row 4, column 1 (slot.00.capcode): capcode 1234599 is in the history on "
             "another pager (event 1, 1970-01-01T00:00:01Z, station bench-1)",
         }) {
        EXPECT_TRUE(err.contains(QString("tevra-cli: ") + line)) << line << "\n"
                                                                 << r.err.toStdString();
    }
    // Five problems: the header column, the refused password, two lines for the one duplicate
    // pair, and the history's capcode.
    EXPECT_TRUE(err.endsWith("ward.job: 5 problems\n")) << r.err.toStdString();

    // Run checks first: nothing reaches the board.
    writeFile(path("eeprom.bin"), QByteArray(2048, '\xFF'));
    BoardSimProcess sim({"--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
    r = cli({"job", "run", j, "--port", sim.device(), "--yes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("5 problems; no pager was written")) << r.err.toStdString();
    // Asking the simulator to save writes its memory to eeprom.bin, so an image still all 0xFF
    // proves the run wrote nothing.
    EXPECT_EQ(sim.ask("save"), "saved");
    EXPECT_EQ(readFile(path("eeprom.bin")), QByteArray(2048, '\xFF'));

    // Only the history's duplicate left, and let through: listed, and no problem.
    const QString reused = job("slot.00.capcode\n1234599\n1234600\n", "reused");
    r = cli({"job", "check", reused});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // With the flag the reuse is still listed on stderr but marked as let through, the exit status
    // is 0 and stdout counts no problem.
    r = cli({"job", "check", reused, "--allow-reused-capcodes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("row 1, column 1 (slot.00.capcode): capcode 1234599 is in the "
                       "history on another pager"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("(let through by --allow-reused-capcodes)"));
    EXPECT_TRUE(r.out.contains("2 pagers, no problem")) << r.out.toStdString();
}

// What a job check finds in the files, the history and the cells: every problem at once, a
// finished job's capcodes under a new job's name, never a password's value.
TEST_F(JobCli, CheckAndRunSayEveryProblemAndNoPasswordsValue) {
    // A finished job of 12 pagers, recorded as job run records them; its job file's path.
    const auto finishedJob = [this] {
        QByteArray csv = "slot.00.capcode\n";
        for (int i = 0; i < 12; ++i) csv += QByteArray::number(779120 + i) + "\n";
        const QString j = job(csv);
        const jobs::JobPlan plan = jobs::loadJob(j.toStdString());
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        EXPECT_NE(store, nullptr) << why.toStdString();
        // Without a store the job path is still returned, so the case goes on and fails on its own
        // expectations.
        if (!store) return j;
        jobs::JobProgress progress(*store);
        EXPECT_TRUE(progress.registerJob(plan.id, "Ward 3", j, 12, &why));
        for (const jobs::JobRow& row : plan.rows) {
            const jobs::RunnerClaim claim{"r", "bench-7", "/dev/ttyUSB0", 1};
            // Each claim must come back with the row number it asked for.
            EXPECT_EQ(progress.claim(plan.id, row.number, claim, 1000, 60000, &why), row.number);
            HistoryEvent e = makeEvent(HistoryOperation::Batch, 1000, true, row.table);
            EXPECT_TRUE(progress.recordAttempt(e, plan.id, row.number, "r",
                                               jobs::JobPlan::uniqueCapcodes(row), false, &why))
                << why.toStdString();
        }
        return j;
    };
    // A second job file, again.job, over the same ward.csv: its twelve capcodes are all in the
    // history from the finished job, so each row is reported as reused.
    const auto sameManifestNewName = [&] {
        finishedJob();
        writeFile(path("again.job"),
                  "name = Ward 3 again\ntemplate = t.tbl\nmanifest = ward.csv\n");
        return path("again.job");
    };
    // The misspelled 'pasword' column, the refused 12a4, the capcode shared by rows 2 and 4, and
    // the short row 5 make five problems; the test that uses it adds a sixth in the job file.
    const QByteArray fiveProblems =
        "slot.00.capcode,pasword,password\n"
        "1234501,,12a4\n"  // refused
        "1234502,,1111\n"  // its capcode is row 4's
        "1234503,,\n"
        "1234502,,2222\n"  // row 2's capcode
        "1234505\n";       // a cell missing
    // One check, and for failing cases also one run, each judged on exit status, ordered stderr
    // lines, count of prefixed lines and absent secrets.
    struct Case {
        const char* name;
        std::function<QString()> make;  // the job to check
        QStringList options;
        int status;
        QStringList said;   // on stderr, in this order
        // The summary line also begins with the prefix: twelve reused rows plus 'again.job: 12
        // problems' make 13, while the let-through case counts only its 12 listed rows, as its
        // summary goes to stdout.
        int problems;       // the lines that begin with "tevra-cli: "
        QStringList never;  // on no output
    };
    const Case cases[] = {
        {"the same job again", finishedJob, {}, 0, {}, 0, {}},
        {"a finished job's manifest under a new name",
         sameManifestNewName,
         {},
         1,
         {"ward.csv:2: row 1, column 1 (slot.00.capcode): capcode 779120 is in the history on "
          "another pager (event 1, 1970-01-01T00:00:01Z, station bench-1)",
          "ward.csv:13: row 12, column 1 (slot.00.capcode): capcode 779131 is in the history on "
          "another pager (event 12, 1970-01-01T00:00:01Z, station bench-1)",
          "again.job: 12 problems"},
         13,
         {}},
        {"the same, let through", sameManifestNewName, {"--allow-reused-capcodes"}, 0, {}, 12, {}},
        {"a key the job file may not have, and a manifest with five problems",
         [&] {
             const QString j = job(fiveProblems);
             writeFile(j, "name = Ward 3\ncolour = red\ntemplate = t.tbl\nmanifest = ward.csv\n");
             return j;
         },
         {},
         1,
         {"ward.job:2: 'colour' is no job setting",
          "ward.csv:1: column 2 (pasword): unknown key 'pasword'",
          "ward.csv:2: row 1, column 3 (password): Please insert a decimal numeric!",
          "ward.csv:6: row 5: has 1 cells; the header has 3",
          "ward.csv:3: row 2, column 1 (slot.00.capcode): capcode 1234502 is also set by row 4",
          "ward.csv:5: row 4, column 1 (slot.00.capcode): capcode 1234502 is also set by row 2",
          "ward.job: 6 problems"},
         7,
         {"12a4"}},
        {"a NUL in a job file's path",
         [&] {
             const QString j = job("slot.00.capcode\n1234501\n");
             // The sv literal keeps the embedded NUL in its size, and building the QByteArray from
             // data and size writes every byte; a plain C string would stop at the NUL. The two
             // listed lines and the summary make the three counted lines.
             const std::string_view text = "template = t.tbl\0.bak\nmanifest = ward.csv\n"sv;
             writeFile(j, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
             return j;
         },
         {},
         1,
         {"ward.job:1: template holds a NUL byte",
          "ward.job: names no template (template = FILE.tbl)"},
         3,
         {}},
        {"a password too long",
         [&] { return job("slot.00.capcode,password\n1234501,99999\n"); },
         {},
         1,
         {"ward.csv:2: row 1, column 2 (password): Please insert a number between 0000 to 9999",
          "ward.job: 1 problem"},
         2,
         {"99999"}},
        {"a job file through a link from another folder",
         [&] {
             // The bench folder gets its own t.tbl that is no template and a symlink to
             // ../ward.job; exit 0 shows the template and manifest are looked up beside the link's
             // target, not beside the link.
             EXPECT_TRUE(QDir().mkpath(path("bench")));
             job("slot.00.capcode\n1234501\n");
             writeFile(path("bench/t.tbl"), "not this template");
             std::filesystem::create_symlink("../ward.job", path("bench/ward.job").toStdString());
             return path("bench/ward.job");
         },
         {},
         0,
         {},
         0,
         {}},
    };
    // Run checks the same way before it writes anything: the board stays untouched.
    writeFile(path("eeprom.bin"), QByteArray(2048, '\xFF'));
    // One simulator serves every case, so the image must stay all 0xFF across all of them.
    BoardSimProcess sim({"--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
    ASSERT_FALSE(sim.device().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a history of its own.
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(history + end);
        QFile::remove(path("again.job"));
        QDir(path("bench")).removeRecursively();
        // The job is made after the cleanup, because finishedJob records into the history it has
        // just been cleared of.
        const QString j = c.make();
        QStringList verbs{"check"};
        // Only failing cases are run as well; a passing job would write pagers and break the
        // untouched-image check.
        if (c.status != 0) verbs << "run";
        for (const QString& verb : verbs) {
            QStringList args{"job", verb, j};
            args << c.options;
            if (verb == "run") args << "--port" << sim.device() << "--yes";
            const auto r = cli(args);
            EXPECT_EQ(r.exitCode, c.status) << verb.toStdString() << "\n" << r.err.toStdString();
            const QString err = QString::fromUtf8(r.err);
            // Each expected line is searched from where the previous one was found, so the order
            // of said is enforced; a missing line leaves the search start unchanged.
            qsizetype from = 0;
            for (QString line : c.said) {
                // For run, the summary line carries '; no pager was written'; the ' 1 problem'
                // match covers the singular form.
                if (verb == "run" && (line.endsWith(" problems") || line.endsWith(" 1 problem"))) {
                    line += "; no pager was written";
                }
                const qsizetype at = err.indexOf(line, from);
                EXPECT_GE(at, from) << verb.toStdString() << ": " << line.toStdString() << "\n"
                                    << r.err.toStdString();
                if (at >= 0) from = at;
            }
            // MultilineOption lets ^ match at every line start, so the regex counts lines that
            // begin with 'tevra-cli: '.
            EXPECT_EQ(
                err.count(QRegularExpression("^tevra-cli: ", QRegularExpression::MultilineOption)),
                c.problems)
                << verb.toStdString() << "\n"
                << r.err.toStdString();
            EXPECT_EQ(sim.ask("save"), "saved");
            EXPECT_EQ(readFile(path("eeprom.bin")), QByteArray(2048, '\xFF'));
            // Secrets must appear on neither stderr nor stdout.
            for (const QString& secret : c.never) {
                EXPECT_FALSE(err.contains(secret) || QString::fromUtf8(r.out).contains(secret))
                    << verb.toStdString() << ": " << secret.toStdString();
            }
        }
    }
}

// Runs the job again and again with random SIGKILLs until one run ends with the job done, then
// checks that history, pagers, status and reports show each row passed exactly once.
TEST_F(JobCli, KilledAnywhereItResumesUntilEachRowPassedOnceAndIsReported) {
    const QString j = job(fiveRows());
    QDir().mkpath(path("pagers"));
    // The simulator keeps the pagers it took off in the pagers folder, read back below as
    // pager-*.eeprom.
    BoardSimProcess sim({"--pagers", path("pagers")});
    ASSERT_FALSE(sim.device().isEmpty());

    // The seed is shown in every failure's trace, so the kill times of a failing sequence can be
    // drawn again from it.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    int runs = 0;
    int kills = 0;
    bool done = false;
    QByteArray lastErr;
    // At most 40 runs; the assertion after the loop fails if none finished the job.
    while (!done && runs < 40) {
        ++runs;
        ChildProcess p;
        auto e = env();
        // XDG_DATA_HOME goes into the test folder, so anything the run keeps under the XDG data
        // directory stays there.
        e.insert("XDG_DATA_HOME", path("data"));
        p.setProcessEnvironment(e);
        p.start(cliPath(), {"job", "run", j, "--port", sim.device(), "--yes"});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Anywhere in a pager's write and verify (about 2.5 s), or between two; the first runs
        // are cut sooner so that some end in the check or the board search.
        const int killAfter = static_cast<int>(random.bounded(runs < 3 ? 1500 : 6000));
        // waitForFinished returns false on timeout, so the process is still running; SIGKILL
        // cannot be caught, so the run gets no chance to tidy up.
        if (!p.waitForFinished(killAfter)) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            ASSERT_TRUE(p.waitForFinished(10000));
            ++kills;
            // The board answers what the killed run sent before the next run opens it.
            EXPECT_EQ(sim.ask("idle"), "idle");
            continue;
        }
        // A run that ends normally must exit 0, but only stderr's 'the job is done' ends the loop;
        // any other ending leads to another run.
        if (p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit) {
            lastErr = p.readAllStandardError();
            ASSERT_EQ(p.exitCode(), 0) << lastErr.toStdString();
            done = lastErr.contains("the job is done");
        }
    }
    ASSERT_TRUE(done) << runs << " runs, last said:\n" << lastErr.toStdString();
    std::printf("%d runs, %d killed\n", runs, kills);

    // Each row passed exactly once, with one successful event each.
    const jobs::JobPlan plan = jobs::loadJob(j.toStdString());
    ASSERT_EQ(plan.rows.size(), 5U);
    const QString id = plan.id;
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM job_rows WHERE job_id = '" + id + "' AND state = 'passed'"), 5);
    for (int row = 1; row <= 5; ++row) {
        // For every row exactly one attempt both passed and points to a successful event.
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM job_attempts a JOIN events e ON e.id = "
                                "a.event_id WHERE a.job_id = '%1' AND a.row_no = %2 AND "
                                "a.passed = 1 AND e.success = 1")
                            .arg(id)
                            .arg(row)),
                  1)
            << "row " << row;
    }
    // Five successful events in all: the killed attempts added no further successful event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE success = 1"), 5);

    // The pagers the fixture took off hold the rows: every row is on a pager whole.
    EXPECT_EQ(sim.ask("save"), "saved");
    std::vector<QByteArray> pagers;
    for (const QString& f :
         QDir(path("pagers")).entryList({"pager-*.eeprom"}, QDir::Files, QDir::Name)) {
        // Only the first kTableSize bytes of each pager file are compared, in name order.
        pagers.push_back(readFile(path("pagers") + "/" + f).left(static_cast<int>(kTableSize)));
    }
    for (const jobs::JobRow& row : plan.rows) {
        // Each row's table must match some pager's bytes whole, not only in part.
        const QByteArray bytes(reinterpret_cast<const char*>(row.table.data()), kTableSize);
        EXPECT_NE(std::find(pagers.begin(), pagers.end(), bytes), pagers.end())
            << "row " << row.number << " is on no pager";
    }

    // Another run finds nothing to do and writes nothing.
    auto r = cli({"job", "run", j, "--port", sim.device(), "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A job already done prints no PASS or FAIL line.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    r = cli({"job", "status", j});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("done 5, failed 0, pending 0\n")) << r.out.toStdString();

    // The report, without a display.
    auto e = env();
    // Without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, the report must make its PDFs with no
    // window system.
    e.remove("DISPLAY");
    e.remove("WAYLAND_DISPLAY");
    e.remove("QT_QPA_PLATFORM");
    r = runCli({"job", "report", j, "--csv", path("r.csv"), "--pdf", path("r.pdf"), "--labels",
                path("l.pdf")},
               120000, e);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "5 pagers: 5 passed, 0 failed, 0 pending\n");

    const QList<QByteArray> lines = readFile(path("r.csv")).split('\n');
    // Header, five rows, an empty line at index 6, the job header at 7 and the job line at 8: at
    // least nine entries.
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "row,capcodes,result,time,station,board,attempts,message");
    for (int row = 1; row <= 5; ++row) {
        const QList<QByteArray> cells = lines[row].split(',');
        ASSERT_EQ(cells.size(), 8) << lines[row].toStdString();
        EXPECT_EQ(cells[0], QByteArray::number(row));
        // Capcodes are joined by spaces inside one cell, e.g. row 3 gives '1234503 1500000
        // 1234603', so the cell count stays 8.
        EXPECT_EQ(cells[1],
                  QByteArray::number(1234500 + row) + " 1500000" + (row == 3 ? " 1234603" : ""));
        EXPECT_EQ(cells[2], "passed");
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(cells[3]), Qt::ISODate).isValid())
            << cells[3].toStdString();
        EXPECT_EQ(cells[4], "bench-7");
        EXPECT_EQ(cells[5], "usb " + sim.device().toLatin1());
        EXPECT_GE(cells[6].toInt(), 1);
        EXPECT_EQ(cells[7], "Verify Success!");
    }
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "job,passed,failed,pending,start,end,pagers_per_hour");
    // The job name holds a comma, so its cell is quoted.
    EXPECT_TRUE(lines[8].startsWith("\"Ward 3, order 118\",5,0,0,")) << lines[8].toStdString();

    ChildProcess text;
    // -layout keeps table columns on one line, so row, capcodes and result can be matched by one
    // regex.
    text.start("pdftotext", {"-layout", path("r.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    ASSERT_EQ(text.exitCode(), 0) << "pdftotext (poppler-utils) is needed";
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains("Programming report"));
    EXPECT_TRUE(pdf.contains("Ward 3, order 118"));
    EXPECT_TRUE(pdf.contains("Customer: St. Elsewhere"));
    for (int row = 1; row <= 5; ++row) {
        const QString capcodes =
            QString::number(1234500 + row) + " 1500000" + (row == 3 ? " 1234603" : "");
        EXPECT_TRUE(pdf.contains(
            QRegularExpression(QString("\\b%1 +%2 +passed\\b").arg(row).arg(capcodes))))
            << "row " << row << "\n"
            << pdf.toStdString();
    }
    // No password may appear in the PDF text or anywhere in the CSV.
    for (const QString& password : kPasswords) {
        EXPECT_FALSE(pdf.contains(password)) << password.toStdString();
        EXPECT_FALSE(readFile(path("r.csv")).contains(password.toLatin1()));
    }

    // The labels: the QR code of row 3's label gives its capcodes back. Its label alone, the
    // third across in the first row of the sheet (63.5 x 38.1 mm labels from 7.2 mm, 15.15 mm),
    // at 200 dpi.
    ChildProcess render;
    // At 200 dpi one mm is 200/25.4 ≈ 7.87 px: y 119 px ≈ 15.1 mm, H 300 px = 38.1 mm, and the
    // window from x 1040 px to 1560 px spans about 132.1 mm to 198.1 mm, a little wider than one
    // 63.5 mm label.
    render.start("pdftoppm",
                 {"-r", "200", "-png", "-f", "1", "-l", "1", "-singlefile", "-x", "1040", "-y",
                  "119", "-W", "520", "-H", "300", path("l.pdf"), path("label3")});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0);
    ChildProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", path("label3.png")});
    ASSERT_TRUE(zbar.waitForFinished(60000));
    ASSERT_EQ(zbar.exitCode(), 0) << "zbarimg (zbar-tools) found no code";
    // The QR code holds the row's capcodes joined by commas.
    EXPECT_EQ(zbar.readAllStandardOutput().trimmed(), "1234503,1500000,1234603");
}

// Without --yes the run asks on stderr before each pager and reads its answers from stdin.
TEST_F(JobCli, AtTheTerminalEnterWritesSSkipsQStops) {
    const QString j = job(fiveRows());
    writeFile(path("eeprom.bin"), QByteArray(2048, '\xFF'));
    BoardSimProcess sim({"--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
    ChildProcess p;
    auto e = env();
    e.insert("XDG_DATA_HOME", path("data"));
    p.setProcessEnvironment(e);
    p.start(cliPath(), {"job", "run", j, "--port", sim.device()});
    ASSERT_TRUE(p.waitForStarted(10000));
    // 's' skips pager 1, an empty line writes pager 2, 'q' stops at pager 3's prompt; closing
    // stdin means no further answer can come.
    p.write("s\n\nq\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // stdout holds only the result line of the one pager written.
    EXPECT_EQ(p.readAllStandardOutput(),
              "PASS  pager 2 of 5 (capcode 1234502, 1500000): Verify Success!\n");
    EXPECT_TRUE(
        err.contains("Place pager 1 of 5 (capcode 1234501, 1500000) on the board and "
                     "press Enter (s skips, q stops): "))
        << err.toStdString();
    EXPECT_TRUE(
        err.contains("Place pager 3 of 5 (capcode 1234503, 1500000, 1234603) on the board"));
    EXPECT_FALSE(err.contains("Place pager 4 of 5"));
    // The pager on the board is row 2.
    const jobs::JobPlan plan = jobs::loadJob(j.toStdString());
    EXPECT_EQ(sim.ask("save"), "saved");
    // plan.rows is zero-based, so rows[1] is row 2, the one pager written.
    EXPECT_EQ(readFile(path("eeprom.bin")).left(static_cast<int>(kTableSize)),
              QByteArray(reinterpret_cast<const char*>(plan.rows[1].table.data()), kTableSize));

    const auto r = cli({"job", "status", j});
    // Status lists only rows not done: row 1, skipped, stays pending beside the three never
    // reached, and row 2 is counted as done and left out.
    EXPECT_EQ(r.out, "job Ward 3, order 118 (" + j.toUtf8() + ", job " + plan.shortId().toLatin1() +
                         "): 5 pagers\n"
                         "done 1, failed 0, pending 4\n"
                         "     1  pending                1234501, 1500000\n"
                         "     3  pending                1234503, 1500000, 1234603\n"
                         "     4  pending                1234504, 1500000\n"
                         "     5  pending                1234505, 1500000\n");
}

TEST_F(JobCli, ABoardLostMidRunStopsItAndTheNextRunGoesOnWhereItStopped) {
    const QString j = job(fiveRows());
    // Unplugged after 20 frames: pager 1 takes 16 (8 written, 8 read back), pager 2 is cut
    // in its write.
    BoardSimProcess sim({"--link", path("board"), "--close-after", "20"});
    ASSERT_FALSE(sim.device().isEmpty());
    // The port is the link path, so the same name serves again once the board is plugged back.
    auto r = cli({"job", "run", j, "--port", path("board"), "--yes"});
    // Exit status 4 for a board lost mid-run.
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.startsWith("PASS  pager 1 of 5 (capcode 1234501, 1500000): Verify "
                         "Success!\nFAIL  pager 2 of 5 (capcode 1234502, 1500000): "))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("the board is gone; 'tevra-cli job run' again goes on at pager 2"))
        << r.err.toStdString();

    // nextDevice must give the board's new device before the second run starts.
    sim.command("plug");
    ASSERT_FALSE(sim.nextDevice().isEmpty());
    r = cli({"job", "run", j, "--port", path("board"), "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("PASS  pager 2 of 5")) << r.out.toStdString();
    // Four PASS lines: pagers 2 to 5, as pager 1 passed in the first run.
    EXPECT_EQ(r.out.count("PASS"), 4);
    EXPECT_TRUE(
        r.err.contains("4 written now; 5 of 5 passed, 0 failed, 0 pending: the job is done"))
        << r.err.toStdString();
    r = cli({"job", "report", j, "--csv", path("r.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = readFile(path("r.csv")).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith("2,1234502 1500000,passed,")) << lines[2].toStdString();
    // The attempts column is 2: the attempt cut by the lost board and the one that passed.
    EXPECT_TRUE(lines[2].endsWith(",2,Verify Success!"))
        << "two attempts: " << lines[2].toStdString();
}

TEST_F(JobCli, CtrlCAtThePromptStopsAndWritesNothing) {
    const QString j = job(fiveRows());
    writeFile(path("eeprom.bin"), QByteArray(2048, '\xFF'));
    BoardSimProcess sim({"--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
    ChildProcess p;
    auto e = env();
    e.insert("XDG_DATA_HOME", path("data"));
    p.setProcessEnvironment(e);
    p.start(cliPath(), {"job", "run", j, "--port", sim.device()});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    // Polls stderr every 100 ms for up to 60 s, keeping all of it, until the first prompt shows.
    const bool asked = QTest::qWaitFor(
        [&] {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
            return err.contains("press Enter");
        },
        60000);
    ASSERT_TRUE(asked && err.contains("Place pager 1 of 5")) << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    // 130 is 128 plus SIGINT's number 2.
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(err.contains("tevra-cli: stopped by Ctrl+C; pager 1 was not written"))
        << err.toStdString();
    EXPECT_EQ(sim.ask("save"), "saved");
    EXPECT_EQ(readFile(path("eeprom.bin")), QByteArray(2048, '\xFF'));
    const auto r = cli({"job", "status", j});
    // The pager asked for at the prompt was never written, so all five rows remain pending.
    EXPECT_TRUE(r.out.contains("done 0, failed 0, pending 5\n")) << r.out.toStdString();
}

}  // namespace
}  // namespace tevra::test
