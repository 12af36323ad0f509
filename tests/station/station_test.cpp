// tevra-station's window: lanes on the virtual boards, pressed by key and by click at their
// place on the shown window; a lane whose board fails or whose worker misbehaves costs only
// that lane; every row's outcome read back from the history.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <set>

#include "app/cli_runner.h"
#include "history/history_fixture.h"
#include "history/history_store.h"
#include "integration/board_sim_process.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/ward_job_fixture.h"
#include "station/history_tab.h"
#include "station/station_window.h"

namespace tevra::test {
namespace {

using station::Lane;
using station::LanePanel;
using station::StationWindow;

// The serial ports the station's board search asks besides the system's, for one test.
class SerialPortsVariable {
  public:
    explicit SerialPortsVariable(const QStringList& devices) {
        qputenv("TEVRA_SERIAL_PORTS", devices.join(':').toLocal8Bit());
    }
    ~SerialPortsVariable() { qunsetenv("TEVRA_SERIAL_PORTS"); }
    SerialPortsVariable(const SerialPortsVariable&) = delete;
    SerialPortsVariable& operator=(const SerialPortsVariable&) = delete;
};

class Station : public WardJobTest {
  protected:
    // The window shown with job `j` open and its one board's lane waiting for a pager.
    static void showWithOneLane(StationWindow& window, const QString& j) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.openJob(j));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window.lanes().size() == 1 &&
                       window.lanes()[0]->lane().state() == Lane::State::Waiting;
            },
            30000));
    }
    StationWindow::Options options(const QString& program = cliPath()) const {
        StationWindow::Options o;
        o.program = program;
        o.history = historyLocationFrom(history);
        o.station = "depot-1";
        o.scanIntervalMs = 500;
        return o;
    }
    // Clicks where `widget` shows on its window: whatever the window has at that point gets
    // the click, as a mouse would give it.
    static void clickOnWindow(QWidget* window, QWidget* widget) {
        const QPoint at = widget->mapTo(window, widget->rect().center());
        QWidget* hit = window->childAt(at);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
    }
};

TEST_F(Station, ThreeBoardsOneFailingMidWriteEveryRowPassesOnceAndOnlyThatLaneStops) {
    const QString j = job(9);
    for (const char* d : {"a", "b", "c"}) QDir().mkpath(path(d));
    BoardSimProcess a({"--pagers", path("a")});
    BoardSimProcess b({"--pagers", path("b")});
    // C answers every search, then its line closes in its first write, however often the
    // station's scan asked it before its lane took it.
    BoardSimProcess c({"--pagers", path("c"), "--close-mid-reply", "3S:2"});
    ASSERT_FALSE(a.device().isEmpty() || b.device().isEmpty() || c.device().isEmpty());
    // C's pty number stays C's after its line closes: a board another test starts meanwhile
    // would otherwise get the same /dev/pts/N, and C's lane would find it there.
    ASSERT_TRUE(c.holdDeviceNumber());
    const SerialPortsVariable ports({a.device(), b.device(), c.device()});

    StationWindow window(options());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.openJob(j)) << window.jobLabel()->text().toStdString();
    EXPECT_TRUE(window.jobLabel()->text().contains("9 pagers"))
        << window.jobLabel()->text().toStdString();
    EXPECT_EQ(window.pendingList()->count(), 9);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.lanes().size() == 3 &&
                   std::all_of(window.lanes().begin(), window.lanes().end(), [](const auto& p) {
                       return p->lane().state() == Lane::State::Waiting;
                   });
        },
        30000))
        << window.lanes().size() << " lanes";
    LanePanel* laneC = window.laneOn(c.device());
    ASSERT_NE(laneC, nullptr);
    std::vector<Lane::State> statesOfC;
    QObject::connect(&laneC->lane(), &Lane::changed, &window,
                     [&] { statesOfC.push_back(laneC->lane().state()); });

    // The operator: each lane's key (the first lane's button clicked instead) as soon as the
    // lane is ready, until every lane says there is nothing left.
    std::map<QString, int> passedOn;
    for (const auto& p : window.lanes()) {
        QObject::connect(&p->lane(), &Lane::rowDone, &window,
                         [&passedOn, port = p->lane().config().port](int, bool passed) {
                             if (passed) ++passedOn[port];
                         });
    }
    // A lane that found no row is asked again while rows show pending: C's failed row comes
    // back only after A and B may have found nothing left.
    const bool finished = QTest::qWaitFor(
        [&] {
            bool allDone = true;
            const bool rowsPending = window.pendingList()->count() > 0;
            for (std::size_t i = 0; i < window.lanes().size(); ++i) {
                Lane& lane = window.lanes()[i]->lane();
                if (lane.state() == Lane::State::Gone ||
                    (lane.state() == Lane::State::NoRows && !rowsPending))
                    continue;
                allDone = false;
                if (!lane.idle()) continue;
                if (i == 0) {
                    clickOnWindow(&window, window.lanes()[i]->button());
                } else {
                    QTest::keyClick(&window,
                                    static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(i)));
                }
            }
            return allDone;
        },
        240000);
    ASSERT_TRUE(finished);

    // C failed its pager and lost its board; it shows both and took nothing after.
    EXPECT_EQ(laneC->lane().state(), Lane::State::Gone);
    EXPECT_NE(std::find(statesOfC.begin(), statesOfC.end(), Lane::State::Failed), statesOfC.end());
    EXPECT_EQ(laneC->stateLabel()->text(), "Board gone");
    EXPECT_EQ(laneC->lane().failedCount(), 1);
    // The board's message of the failed row, then why the lane stopped.
    EXPECT_TRUE(
        laneC->messageLabel()->text().endsWith("\nthe board no longer answers on " + c.device()))
        << laneC->messageLabel()->text().toStdString();
    EXPECT_GT(laneC->messageLabel()->text().indexOf('\n'), 0);
    EXPECT_EQ(laneC->lane().passedCount(), 0);
    EXPECT_FALSE(laneC->button()->isEnabled());
    // The other two wrote every row, the one C failed included.
    EXPECT_EQ(passedOn[a.device()] + passedOn[b.device()], 9);
    EXPECT_GT(passedOn[a.device()], 0);
    EXPECT_GT(passedOn[b.device()], 0);
    for (const QString& port : {a.device(), b.device()}) {
        LanePanel* p = window.laneOn(port);
        EXPECT_EQ(p->stateLabel()->text(), "No pending rows");
        EXPECT_EQ(p->countersLabel()->text(), QString("Passed %1   Failed 0").arg(passedOn[port]));
    }

    // The history: each row passed exactly once, on A or B; C's one attempt failed.
    const QString id = window.plan().id;
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM job_rows WHERE job_id = '" + id + "' AND state = 'passed'"), 9);
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM job_attempts a JOIN events e ON e.id = "
                                "a.event_id WHERE a.job_id = '%1' AND a.row_no = %2 AND a.passed "
                                "= 1 AND e.success = 1 AND e.port IN ('%3', '%4')")
                            .arg(id)
                            .arg(row)
                            .arg(a.device(), b.device())),
                  1)
            << "row " << row;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM events e JOIN job_attempts a ON a.event_id = e.id WHERE "
                    "e.success = 0 AND e.port = '" +
                    c.device() + "'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE station <> 'depot-1'"), 0);
    EXPECT_EQ(window.pendingList()->count(), 0);
    EXPECT_TRUE(window.doneLabel()->text().startsWith("The job is done"));

    // The report and labels of the finished job.
    QString why;
    ASSERT_TRUE(window.saveReport(path("report.pdf"), &why)) << why.toStdString();
    ASSERT_TRUE(window.saveLabels(path("labels.pdf"), &why)) << why.toStdString();
    EXPECT_TRUE(readFile(path("report.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(readFile(path("labels.pdf")).startsWith("%PDF"));
    const QByteArray csv = readFile(path("report.csv"));
    const QRegularExpression passedRow("^\\d+,[0-9 ]+,passed,[^,]+,depot-1,",
                                       QRegularExpression::MultilineOption);
    EXPECT_EQ(QString::fromUtf8(csv).count(passedRow), 9) << csv.toStdString();
}

TEST_F(Station, ABoardPluggedInLaterBecomesALaneAndOneUnpluggedComesBackWhenPluggedIn) {
    const QString j = job(4);
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    // Each board is reached through a link of its own, as a udev rule would name it.
    const QString linkA = path("board-a");
    const QString linkB = path("board-b");
    const SerialPortsVariable ports({linkA, linkB});
    BoardSimProcess a({"--pagers", path("a"), "--link", linkA});
    StationWindow window(options());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(window.openJob(j));
    auto waiting = [&](const QString& port) {
        return QTest::qWaitFor(
            [&] {
                LanePanel* p = window.laneOn(port);
                return p != nullptr && p->lane().state() == Lane::State::Waiting;
            },
            30000);
    };
    ASSERT_TRUE(waiting(linkA));
    EXPECT_EQ(window.lanes().size(), 1U);

    BoardSimProcess b({"--pagers", path("b"), "--link", linkB});
    ASSERT_TRUE(waiting(linkB));
    ASSERT_EQ(window.lanes().size(), 2U);
    EXPECT_EQ(window.lanes()[1]->button()->text(), "F2  Next pager");

    // A is pulled out while it waits: its next key finds out, and the lane shows it.
    a.command("unplug");
    Lane& laneA = window.laneOn(linkA)->lane();
    QStringList seen;
    QObject::connect(&laneA, &Lane::changed, &window, [&] {
        const QString t = station::stateText(laneA) + ": " + laneA.message();
        if (seen.isEmpty() || seen.last() != t) seen << t;
    });
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_FALSE(laneA.idle()) << "the key took a row";
    ASSERT_TRUE(QTest::qWaitFor([&] { return laneA.state() == Lane::State::Gone; }, 60000));
    EXPECT_FALSE(laneA.take());
    // B goes on meanwhile.
    QTest::keyClick(&window, Qt::Key_F2);
    Lane& laneB = window.laneOn(linkB)->lane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return laneB.state() == Lane::State::Passed; }, 60000));

    // Plugged in again: the same lane, with its key, takes rows again.
    a.command("plug");
    ASSERT_TRUE(waiting(linkA));
    EXPECT_EQ(window.lanes().size(), 2U);
    EXPECT_EQ(window.laneOn(linkA), window.lanes()[0].get());
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_FALSE(laneA.idle()) << "the key took a row";
    ASSERT_TRUE(QTest::qWaitFor([&] { return laneA.state() == Lane::State::Passed; }, 60000))
        << seen.join("\n").toStdString();
}

TEST_F(Station, AJobTheCheckRefusesListsItsProblemsAndStartsNoLane) {
    // A finished job of 12 pagers in the history, as the lanes record them.
    const auto finished = [this](const QString& j) {
        const jobs::JobPlan plan = jobs::loadJob(j.toStdString());
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
        jobs::JobProgress progress(*store);
        ASSERT_TRUE(progress.registerJob(plan.id, "Ward 3", j, 12, &why));
        for (const jobs::JobRow& row : plan.rows) {
            const jobs::RunnerClaim claim{"r", "depot-1", "/dev/ttyUSB0", 1};
            ASSERT_EQ(progress.claim(plan.id, row.number, claim, 1000, 60000, &why), row.number);
            HistoryEvent e = makeEvent(HistoryOperation::Batch, 1000, true, row.table);
            ASSERT_TRUE(progress.recordAttempt(e, plan.id, row.number, "r",
                                               jobs::JobPlan::uniqueCapcodes(row), false, &why))
                << why.toStdString();
        }
    };
    struct Case {
        const char* name;
        std::function<QString()> make;  // the job to open
        const char* label;
        int problems;
        const char* first;  // in the first problem
        int jobsBefore;     // the jobs the history holds already
    };
    const Case cases[] = {
        {"row 3 repeats row 1's capcode", [&] { return job(2, "1234501\n"); },
         "Job refused: Ward 3: 2 problems", 2, "capcode 1234501 is also set by row 3", 0},
        {"a finished job's manifest under a new name",
         [&] {
             finished(job(12));
             writeFile(path("again.job"),
                       "name = Ward 3 again\ntemplate = t.tbl\nmanifest = "
                       "ward.csv\n");
             return path("again.job");
         },
         "Job refused: Ward 3 again: 12 problems", 12,
         "row 1, column 1 (slot.00.capcode): capcode 1234501 is in the history on another pager",
         1},
        {"a password the rules refuse",
         [&] {
             const QString j = job(1);
             writeFile(path("ward.csv"), "slot.00.capcode,password\n1234501,99999\n");
             return j;
         },
         "Job refused: Ward 3: 1 problem", 1,
         "ward.csv:2: row 1, column 2 (password): Please insert a number between 0000 to 9999", 0},
    };
    BoardSimProcess a;
    const SerialPortsVariable ports({a.device()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(history + end);
        const QString j = c.make();
        StationWindow window(options());
        window.show();
        EXPECT_FALSE(window.openJob(j));
        EXPECT_TRUE(window.jobLabel()->text().startsWith(c.label))
            << window.jobLabel()->text().toStdString();
        EXPECT_EQ(window.problemList()->count(), c.problems);
        if (window.problemList()->count() > 0) {
            EXPECT_TRUE(window.problemList()->item(0)->text().contains(c.first))
                << window.problemList()->item(0)->text().toStdString();
        }
        for (int i = 0; i < window.problemList()->count(); ++i) {
            EXPECT_FALSE(window.problemList()->item(i)->text().contains("99999"));
        }
        EXPECT_TRUE(window.problemList()->isVisible());
        QTest::qWait(1500);
        EXPECT_TRUE(window.lanes().empty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), c.jobsBefore);
    }
}

// Save Report (a PDF and the CSV beside it) and Save Labels never replace a file of the job or
// of the history in use.
TEST_F(Station, TheReportAndLabelsReplaceNoFileOfTheJobOrTheHistory) {
    const QString j = job(2);
    StationWindow window(options());
    window.show();
    ASSERT_TRUE(window.openJob(j));
    ASSERT_TRUE(QFile::link(history, path("h-link.pdf")));
    const struct {
        bool labels;  // Save Labels, else Save Report
        QString file;
        QString why;
    } cases[] = {
        {false, history, history + " is the history file in use; nothing was saved"},
        {false, path("h-link.pdf"),
         path("h-link.pdf") + " is the history file in use; nothing was saved"},
        {false, path("ward.pdf"), path("ward.csv") + " is the job's manifest; nothing was saved"},
        {false, path("t.tbl"), path("t.tbl") + " is the job's template; nothing was saved"},
        {false, path("ward.job"), path("ward.job") + " is the job file; nothing was saved"},
        {true, history + "-wal",
         history + "-wal is the -wal file of the history in use; nothing was saved"},
        {true, path("ward.csv"), path("ward.csv") + " is the job's manifest; nothing was saved"},
    };
    const QStringList kept = {"history.sqlite", "t.tbl", "ward.csv", "ward.job"};
    QMap<QString, QByteArray> before;
    for (const QString& f : kept) before[f] = readFile(path(f));
    const QStringList namesBefore =
        QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString why;
        EXPECT_FALSE(c.labels ? window.saveLabels(c.file, &why) : window.saveReport(c.file, &why));
        EXPECT_EQ(why, c.why);
        for (const QString& f : kept) EXPECT_EQ(readFile(path(f)), before[f]) << f.toStdString();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  namesBefore);
    }
    QString why;
    EXPECT_TRUE(window.saveReport(path("report.pdf"), &why)) << why.toStdString();
    EXPECT_TRUE(readFile(path("report.csv")).startsWith("row,")) << "the report itself is saved";
}

TEST_F(Station, AFailedRowGoesBackToTheOpenRowsOrOnTheOperatorsWordStaysFailed) {
    const QString j = job(3);
    QDir().mkpath(path("a"));
    // The first write's first acknowledge is wrong: row 1 fails, the board stays.
    BoardSimProcess a({"--pagers", path("a"), "--wrong-ack", "1"});
    const SerialPortsVariable ports({a.device()});
    StationWindow window(options());
    ASSERT_NO_FATAL_FAILURE(showWithOneLane(window, j));
    Lane& lane = window.lanes()[0]->lane();
    auto pressF1AndWait = [&] {
        QTest::keyClick(&window, Qt::Key_F1);
        return QTest::qWaitFor([&] { return lane.idle(); }, 60000);
    };
    ASSERT_TRUE(pressF1AndWait());
    ASSERT_EQ(lane.state(), Lane::State::Failed) << lane.message().toStdString();
    EXPECT_EQ(lane.row(), 1);
    EXPECT_FALSE(lane.message().isEmpty());
    QListWidget* open = window.pendingList();
    ASSERT_EQ(open->count(), 3);
    EXPECT_TRUE(open->item(0)->text().endsWith("(failed, 1 attempt)"))
        << open->item(0)->text().toStdString();

    // Kept failed: the next key takes row 2, then row 3, then nothing.
    EXPECT_FALSE(window.keepFailedButton()->isEnabled());
    open->setCurrentRow(0);
    ASSERT_TRUE(window.keepFailedButton()->isEnabled());
    EXPECT_FALSE(window.takeAgainButton()->isEnabled());
    clickOnWindow(&window, window.keepFailedButton());
    EXPECT_TRUE(open->item(0)->text().contains("kept failed"))
        << open->item(0)->text().toStdString();
    for (const int row : {2, 3}) {
        ASSERT_TRUE(pressF1AndWait());
        EXPECT_EQ(lane.state(), Lane::State::Passed);
        EXPECT_EQ(lane.row(), row);
    }
    ASSERT_TRUE(pressF1AndWait());
    EXPECT_EQ(lane.state(), Lane::State::NoRows);

    // Taken again: it is open, and the next key writes it.
    open->setCurrentRow(0);
    ASSERT_TRUE(window.takeAgainButton()->isEnabled());
    clickOnWindow(&window, window.takeAgainButton());
    EXPECT_FALSE(open->item(0)->text().contains("kept")) << open->item(0)->text().toStdString();
    ASSERT_TRUE(pressF1AndWait());
    EXPECT_EQ(lane.state(), Lane::State::Passed);
    EXPECT_EQ(lane.row(), 1);
    EXPECT_EQ(open->count(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_attempts WHERE row_no = 1"), 2);
}

// Closing the window or opening another job stops every lane: while one writes a pager the
// operator is asked first, and "No" leaves the pager to be written to the end.
TEST_F(Station, ClosingOrOpeningAnotherJobWhileALaneWritesAsksFirst) {
    const QString j = job(2);
    QDir().mkpath(path("a"));
    BoardSimProcess a({"--pagers", path("a"), "--wire-timing"});
    const SerialPortsVariable ports({a.device()});
    StationWindow window(options());
    ASSERT_NO_FATAL_FAILURE(showWithOneLane(window, j));
    Lane& lane = window.lanes()[0]->lane();
    QAction* openJob = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == "&Open Job...") openJob = action;
    }
    ASSERT_NE(openJob, nullptr);

    // Every question box is answered "No" as soon as it shows, and counted.
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        asked << box->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start(20);

    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.holdsRow(); }, 30000));
    EXPECT_FALSE(window.close());
    openJob->trigger();
    const QString question =
        "A lane is writing a pager. Stop it anyway? Its row is written again later.";
    EXPECT_EQ(asked, QStringList({question, question}));
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(window.lanes().size(), 1U);

    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.idle(); }, 60000));
    EXPECT_EQ(lane.state(), Lane::State::Passed) << lane.message().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_rows WHERE state = 'passed'"), 1);

    // Nothing on a lane: it closes without a word.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(window.isVisible());
}

// The History tab over a history made here: two events of one pager, a failed one of another.
TEST_F(Station, TheHistoryTabFindsEventsAndShowsAnEventsChangesAgainstThePagersPrevious) {
    {
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
        HistoryEvent first =
            makeEvent(HistoryOperation::Write, 1000, true, tableWithCapcodes(1234567));
        HistoryEvent second =
            makeEvent(HistoryOperation::Write, 2000, true, tableWithCapcodes(1234567, 1500000));
        second.before = tableWithCapcodes(1234567);
        HistoryEvent other = makeEvent(HistoryOperation::Verify, 3000, false, std::nullopt,
                                       tableWithCapcodes(7654321));
        for (HistoryEvent* e : {&first, &second, &other}) ASSERT_TRUE(store->record(*e, &why));
    }
    StationWindow window(options());
    window.show();
    window.tabs()->setCurrentIndex(1);
    station::HistoryTab* tab = window.historyTab();
    ASSERT_TRUE(tab->search());
    EXPECT_EQ(tab->results()->rowCount(), 3);
    EXPECT_EQ(tab->results()->item(0, 0)->text(), "3") << "newest first";

    QTest::keyClicks(tab->capcodeField(), "1234567");
    QTest::keyClick(tab->capcodeField(), Qt::Key_Return);
    ASSERT_EQ(tab->results()->rowCount(), 2);
    tab->results()->setCurrentCell(0, 0);
    const QString details = tab->details()->toPlainText();
    EXPECT_TRUE(details.startsWith("Event 2, 1970-01-01T00:00:02Z")) << details.toStdString();
    EXPECT_TRUE(details.contains("Changes against event 1 (1970-01-01T00:00:01Z):\n"))
        << details.toStdString();
    EXPECT_TRUE(
        details.contains("slot.02.capcode: 1234567 -> 1500000\nslot.02.enabled: off -> on\n"))
        << details.toStdString();
    tab->results()->setCurrentCell(1, 0);
    EXPECT_TRUE(tab->details()->toPlainText().contains("The pager's first event in the history."));

    tab->capcodeField()->clear();
    tab->resultChoice()->setCurrentIndex(2);  // failed
    ASSERT_TRUE(tab->search());
    ASSERT_EQ(tab->results()->rowCount(), 1);
    EXPECT_EQ(tab->results()->item(0, 5)->text(), "failed");
    tab->results()->setCurrentCell(0, 0);
    EXPECT_TRUE(tab->details()->toPlainText().contains("No table after this event."));

    tab->capcodeField()->setText("12x");
    EXPECT_FALSE(tab->search());
    EXPECT_EQ(tab->results()->rowCount(), 0);
    EXPECT_TRUE(tab->details()->toPlainText().startsWith("A capcode is a number"));
}

// Text of the history as the History tab shows it: control characters as \xHH, as tevra-cli
// lists them, in every cell and in the event's details.
TEST_F(Station, TheHistoryTabShowsControlCharactersOfTheHistoryAsCodes) {
    {
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
        HistoryEvent e = makeEvent(HistoryOperation::Write, 1000, true, tableWithCapcodes(1234567));
        e.station = "bench\x1b]0;OWNED\x07\x1b[1;31mRED";
        e.port = "/dev/tty\nX";
        e.operatorName = QString("op") + QChar(0x9B);
        e.message = "Verify\x1b[2J Success!";
        ASSERT_TRUE(store->record(e, &why)) << why.toStdString();
    }
    StationWindow window(options());
    station::HistoryTab* tab = window.historyTab();
    ASSERT_TRUE(tab->search());
    ASSERT_EQ(tab->results()->rowCount(), 1);
    tab->results()->setCurrentCell(0, 0);
    struct Case {
        QString shown;
        QString expected;
    };
    const Case cases[] = {
        {tab->results()->item(0, 3)->text(), R"(bench\x1B]0;OWNED\x07\x1B[1;31mRED)"},
        {tab->results()->item(0, 4)->text(), R"(usb /dev/tty\x0AX)"},
        {tab->details()->toPlainText().section('\n', 2, 2),
         R"(Station: bench\x1B]0;OWNED\x07\x1B[1;31mRED, operator op\xC2\x9B, program history-test)"},
        {tab->details()->toPlainText().section('\n', 3, 3), R"(Board: usb /dev/tty\x0AX)"},
        {tab->details()->toPlainText().section('\n', 5, 5), R"(Message: Verify\x1B[2J Success!)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown.toStdString(), c.expected.toStdString());
}

// A lane whose worker misbehaves: each case a stand-in for tevra-cli that the lane runs.
TEST_F(Station, AMisbehavingWorkerEndsOnlyItsOwnLaneWithItsReason) {
    struct Case {
        const char* name;
        const char* script;  // after "#!/bin/sh\n"; $0 gets the lane's arguments
        const char* reason;
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$\n", "the lane's program stopped"},
        {"talks nonsense", "echo 'not json'\nsleep 60\n", "said something unreadable"},
        {"never answers", "sleep 60\n", "stopped answering for 2 s"},
        {"refuses", "echo 'tevra-cli: the history is locked' >&2\nexit 1\n",
         "tevra-cli: the history is locked"},
        {"ready for another job",
         "echo '{\"event\":\"ready\",\"job\":\"other\",\"rows\":1,\"port\":\"p\",\"link\":\"usb\","
         "\"runner\":\"r\",\"pid\":1}'\nsleep 60\n",
         "works on another job"},
        {"gone", "echo '{\"event\":\"gone\",\"message\":\"no board answers on X\"}'\nexit 4\n",
         "no board answers on X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = path("worker.sh");
        writeFile(program, QByteArray("#!/bin/sh\n") + c.script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Lane::Config config;
        config.program = program;
        config.job = "j.job";
        config.jobId = "this-job";
        config.history = history;
        config.station = "depot-1";
        config.link = "usb";
        config.port = "/dev/null";
        config.hangMs = 2000;
        Lane lane(config);
        LanePanel panel(lane, "F3");
        lane.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lane.state() == Lane::State::Gone; }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lane.ownsPort(); }, 30000));
        EXPECT_TRUE(lane.message().contains(c.reason)) << lane.message().toStdString();
        EXPECT_EQ(panel.stateLabel()->text(), "Board gone");
        EXPECT_EQ(panel.messageLabel()->text(), lane.message());
        EXPECT_FALSE(panel.button()->isEnabled());
        EXPECT_FALSE(lane.take());
    }
}

}  // namespace
}  // namespace tevra::test
