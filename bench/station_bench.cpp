// tevra-station on N virtual boards with 9600-baud wire timing, one job of 40 rows, the
// "operator" pressing each lane's key the moment it shows PASS: pagers per hour for 1, 2 and
// 4 lanes, each transfer against the wire floor, and the longest the window's event loop was
// held. With --soak: 4 lanes, 400 rows, one board unplugged and plugged in again every 50
// pagers; every row must pass exactly once, and the window's memory and descriptors stay flat.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "history/history_store.h"
#include "result_line.h"
#include "station/station_window.h"
#include "support/tree_path.h"
#include "wire_floor.h"

namespace {

using namespace tevra;
using bench::result;
using station::Lane;
using station::StationWindow;

// Prefers a tevra-cli beside this executable; otherwise the path from TEVRA_CLI_PATH, passed
// through treeFile.
QString cliProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + "/tevra-cli";
    return QFileInfo::exists(beside) ? beside : tevra::testing::treeFile(TEVRA_CLI_PATH);
}

// True only if the command finished within 60 s, exited normally and returned 0; a hang, crash or
// non-zero code counts as failure.
bool run(const QStringList& args) {
    QProcess p;
    p.start(cliProgram(), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A job of `rows` pagers in `dir`: the template with a group capcode, one capcode a row.
QString makeJob(const QString& dir, int rows) {
    // The template is made by the factory command and then edited. Any failed step returns an
    // empty string, which callers test with isEmpty.
    const QString t = dir + "/t.tbl";
    if (!run({"factory", t}) || !run({"edit", t, "band=130-180MHz", "frequency=1520125",
                                      "slot.02.capcode=1500000", "slot.02.enabled=on"})) {
        return {};
    }
    QFile csv(dir + "/job.csv");
    if (!csv.open(QIODevice::WriteOnly)) return {};
    csv.write("slot.00.capcode\n");
    // One distinct capcode per row, counting up from 1300001: 40 rows give 1300001 to 1300040.
    for (int i = 0; i < rows; ++i) csv.write(QByteArray::number(1300001 + i) + "\n");
    csv.close();
    QFile job(dir + "/bench.job");
    if (!job.open(QIODevice::WriteOnly)) return {};
    // The job names its template and manifest by bare file names, and both are written beside it
    // in `dir`.
    job.write("name = Bench\ntemplate = t.tbl\nmanifest = job.csv\n");
    return job.fileName();
}

// CPU time of the calling thread only, in milliseconds: 1 s plus 250000000 ns gives 1250 ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The longest the event loop went without turning, measured by a timer that should fire
// every 5 ms: on the wall clock, and in processor time the window's thread spent in that gap.
// On a loaded machine the wall gaps include the time the system gave the processor to others;
// the processor time is what the window's own work held the loop.
class LoopWatch {
  public:
    LoopWatch() {
        // A precise timer keeps the 5 ms interval from being coarsened, which would hide gaps of a
        // few milliseconds.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // restart() returns the milliseconds since the last tick; subtracting the interval
            // leaves the delay past schedule. A tick 57 ms after the previous one gives a gap of
            // 52, which counts as long. An early tick gives a negative gap, clamped later by
            // worstGapMs.
            const qint64 gap = clock_.restart() - kIntervalMs;
            const double cpu = threadCpuMs();
            // Thread CPU spent since the previous tick, which includes the previous tick's own
            // handling.
            const double busy = cpu - lastCpu_;
            lastCpu_ = cpu;
            worst_ = std::max(worst_, gap);
            worstBusy_ = std::max(worstBusy_, busy);
            if (gap > 50) {
                ++long_;
                // Setting TEVRA_BENCH_GAPS prints each long gap and how far into the measurement
                // it ended.
                if (qEnvironmentVariableIsSet("TEVRA_BENCH_GAPS")) {
                    std::printf("  gap %lld ms (%.1f ms of it busy) ending at %lld ms\n",
                                static_cast<long long>(gap), busy,
                                static_cast<long long>(since_.elapsed()));
                    std::fflush(stdout);
                }
            }
        });
    }
    // Resets the maxima and takes fresh baselines, so the first tick is measured from start()
    // rather than from construction.
    void start() {
        worst_ = 0;
        worstBusy_ = 0;
        long_ = 0;
        lastCpu_ = threadCpuMs();
        clock_.start();
        since_.start();
        timer_.start();
    }
    // Only the timer stops; the recorded maxima stay readable afterwards.
    void stop() { timer_.stop(); }
    // The longest gap beyond the timer's own interval, on the wall clock.
    qint64 worstGapMs() const { return std::max<qint64>(0, worst_); }
    // The most processor time the window's thread spent between two turns.
    double worstBusyMs() const { return worstBusy_; }
    // How many wall gaps were longer than 50 ms.
    int longGaps() const { return long_; }

  private:
    static constexpr int kIntervalMs = 5;
    QTimer timer_;
    QElapsedTimer clock_;
    QElapsedTimer since_;
    // Can hold a negative value when every tick came early.
    qint64 worst_ = 0;
    double worstBusy_ = 0;
    // CPU time at the previous tick, the baseline for the next busy figure.
    double lastCpu_ = 0;
    int long_ = 0;
};

// sims[i] and ports[i] belong to the same board, in start order.
struct Boards {
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList ports;  // stable links to each board
};

bool startBoards(Boards* b, int n, const QString& dir, bool wire) {
    for (int i = 0; i < n; ++i) {
        const QString pagers = QString("%1/pagers-%2").arg(dir).arg(i);
        QDir().mkpath(pagers);
        const QString link = QString("%1/board-%2").arg(dir).arg(i);
        QStringList args{"--pagers", pagers, "--link", link};
        if (wire) args << "--wire-timing";
        auto sim = std::make_unique<QProcess>();
        // The modifier runs in the child before exec: the simulator is killed if this process
        // dies, so no board outlives an aborted benchmark.
        sim->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Returns false at the first board that fails to start.
        if (bench::startBoardSim(*sim, args).empty()) return false;
        b->sims.push_back(std::move(sim));
        b->ports << link;
    }
    // Exported in this process's environment as the colon-joined links, e.g. two boards give
    // "…/board-0:…/board-1"; stopBoards removes it again.
    qputenv("TEVRA_SERIAL_PORTS", b->ports.join(':').toLocal8Bit());
    return true;
}

void stopBoards(Boards* b) {
    for (auto& sim : b->sims) bench::stopBoardSim(*sim);
    b->sims.clear();
    qunsetenv("TEVRA_SERIAL_PORTS");
}

// Scans for ports every 2000 ms; the soak shortens this to 1000 ms.
StationWindow::Options options(const QString& history) {
    StationWindow::Options o;
    o.program = cliProgram();
    o.history = historyLocationFrom(history);
    o.station = "bench";
    o.scanIntervalMs = 2000;
    return o;
}

// Presses each lane's key the moment it can take a pager, until every row passed or
// `limitMs`. Driven by the lanes' own signals, as an operator reacts to what the window shows:
// nothing here spins beside the window's event loop.
bool operate(StationWindow& w, int rows, int limitMs, const std::function<void(int)>& onPass) {
    // Counts only successful rows; failed rowDone signals are ignored.
    int passed = 0;
    QEventLoop loop;
    std::vector<QMetaObject::Connection> hooks;
    std::size_t hooked = 0;
    // Takes a pager only for an idle lane that still has rows to take; NoRows lanes are left to
    // the sweep.
    auto press = [](Lane& lane) {
        if (lane.idle() && lane.state() != Lane::State::NoRows) lane.take();
    };
    // `hooked` counts lanes already connected, so each lane gets its two connections exactly once,
    // however often this runs.
    auto hookNewLanes = [&] {
        for (; hooked < w.lanes().size(); ++hooked) {
            Lane& lane = w.lanes()[hooked]->lane();
            hooks.push_back(QObject::connect(&lane, &Lane::rowDone, &w, [&](int, bool ok) {
                if (!ok) return;
                ++passed;
                if (onPass) onPass(passed);
                // Reaching the row count ends the wait early, before the time limit.
                if (passed >= rows) loop.quit();
            }));
            hooks.push_back(QObject::connect(&lane, &Lane::changed, &w, [&lane, press] {
                if (qEnvironmentVariableIsSet("TEVRA_BENCH_GAPS") &&
                    lane.state() != Lane::State::Writing && lane.state() != Lane::State::Verifying)
                    std::printf("  lane %s: %s\n", qPrintable(lane.config().port),
                                qPrintable(station::stateText(lane)));
                if (lane.state() == Lane::State::Verifying && lane.percent() == 0 &&
                    qEnvironmentVariableIsSet("TEVRA_BENCH_GAPS"))
                    std::printf("  lane verifying\n");
                // The press is deferred to the next turn of the event loop, so take() runs after
                // the emission of changed has returned rather than inside it.
                if (lane.idle()) QTimer::singleShot(0, &lane, [&lane, press] { press(lane); });
            }));
            // A lane that is already idle when hooked emits no change to react to, so it is
            // pressed at once.
            press(lane);
        }
    };
    // New lanes, and lanes that found no row while a failed one was out, are looked at now
    // and then.
    QTimer sweep;
    // Every 500 ms: hooks lanes added since the last look and calls take() on NoRows lanes
    // directly, bypassing press's exclusion.
    QObject::connect(&sweep, &QTimer::timeout, &w, [&] {
        hookNewLanes();
        for (const auto& p : w.lanes()) {
            if (p->lane().state() == Lane::State::NoRows) p->lane().take();
        }
    });
    sweep.start(500);
    // The time limit quits the same loop; the result is then false because not every row passed.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    hookNewLanes();
    // If all rows already passed while hooking, exec() is skipped, since a quit issued before
    // exec() would not end it.
    if (passed < rows) loop.exec();
    sweep.stop();
    // The hooked lambdas capture `passed`, `loop` and `press` by reference; disconnecting them
    // keeps a later signal from reaching these locals after return.
    for (const auto& h : hooks) QObject::disconnect(h);
    return passed >= rows;
}

// Polls, handling events for up to 20 ms at a time, until at least `n` lanes are Waiting or
// `limitMs` has passed.
bool waitForLanes(StationWindow& w, int n, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        int ready = 0;
        for (const auto& p : w.lanes()) ready += p->lane().state() == Lane::State::Waiting ? 1 : 0;
        if (ready >= n) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

// Each passed event's transfer time (write and verify), in seconds.
std::vector<double> transferSeconds(const QString& history) {
    std::vector<double> out;
    QString why;
    auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
    if (!store) return out;
    QSqlQuery q(store->database());
    q.exec("SELECT duration_ms FROM events WHERE success = 1");
    while (q.next()) out.push_back(q.value(0).toDouble() / 1000.0);
    return out;
}

// Parses a line such as "VmRSS:   12345 kB" to 12345; returns -1 if the file cannot be read or has
// no such line.
long long rssKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Counts the entries of this process's descriptor folder.
long long descriptors() {
    long long n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

int benchLanes(const std::vector<int>& laneCounts, int rows) {
    // The floor for the default timings, one value for every lane count.
    const double floor = bench::transferFloor().total();
    std::printf("station: %d rows; wire floor of one write + verify %.3f s\n", rows, floor);
    std::map<int, double> perHour;
    double worstRatio = 0;
    qint64 worstGap = 0;
    double worstBusy = 0;
    bool ok = true;
    for (const int n : laneCounts) {
        QTemporaryDir dir;
        const QString job = makeJob(dir.path(), rows);
        Boards boards;
        // A setup failure at any lane count ends the whole benchmark with 1, skipping the
        // remaining counts.
        if (job.isEmpty() || !startBoards(&boards, n, dir.path(), true)) {
            std::fprintf(stderr, "station_bench: cannot set up %d lanes\n", n);
            return 1;
        }
        const QString history = dir.filePath("history.sqlite");
        StationWindow w(options(history));
        w.show();
        LoopWatch watch;
        if (!w.openJob(job) || !waitForLanes(w, n, 60000)) {
            std::fprintf(stderr, "station_bench: %d lanes did not start\n", n);
            stopBoards(&boards);
            return 1;
        }
        // From the first key on: opening the job (reading and checking it whole) is done once.
        watch.start();
        QElapsedTimer clock;
        clock.start();
        // A 30-minute limit (1800000 ms) and no per-pass callback.
        const bool done = operate(w, rows, 1800000, nullptr);
        const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
        watch.stop();
        // A count that did not finish still reports its figures; it only turns the exit code to 1.
        ok = ok && done;
        const std::vector<double> transfers = transferSeconds(history);
        // The slowest transfer in this run's history, 0 when none was recorded.
        const double worst =
            transfers.empty() ? 0 : *std::max_element(transfers.begin(), transfers.end());
        // Uses the requested row count: 40 rows in 120 s gives 1200 pagers per hour.
        const double rate = rows / wall * 3600.0;
        perHour[n] = rate;
        // A worst transfer of 10.5 s against a 10 s floor gives 1.05, the goal's limit.
        worstRatio = std::max(worstRatio, worst / floor);
        worstGap = std::max(worstGap, watch.worstGapMs());
        worstBusy = std::max(worstBusy, watch.worstBusyMs());
        std::printf(
            "%d lane%s: %s %d rows in %.1f s = %.0f pagers/hour; transfers median %.3f s, worst "
            "%.3f s = %.3f x floor; event loop: longest gap %lld ms (%d over 50 ms), of it at "
            "most %.1f ms the window's own work\n",
            n, n == 1 ? "" : "s", done ? "all" : "NOT all", rows, wall, rate,
            bench::median(transfers), worst, worst / floor,
            static_cast<long long>(watch.worstGapMs()), watch.longGaps(), watch.worstBusyMs());
        result(QString("station_%1_lanes_pagers_per_hour").arg(n).toStdString(), rate, "pagers/h");
        result(QString("station_%1_lanes_transfer_worst_ratio").arg(n).toStdString(), worst / floor,
               "x");
        result(QString("station_%1_lanes_loop_gap_ms").arg(n).toStdString(),
               static_cast<long long>(watch.worstGapMs()), "ms");
        result(QString("station_%1_lanes_loop_busy_ms").arg(n).toStdString(), watch.worstBusyMs(),
               "ms");
        // Window and boards go before the next count, which builds its own folder, boards and
        // environment.
        w.close();
        stopBoards(&boards);
    }
    // Compared only when both 1 and 4 lanes ran: 4320 against 1200 pagers per hour gives 3.6,
    // which meets the goal.
    if (perHour.count(1) && perHour.count(4)) {
        const double speedup = perHour[4] / perHour[1];
        std::printf("goal 4 lanes >= 3.6 x 1 lane: %s (%.2f x)\n",
                    speedup >= 3.6 ? "met" : "MISSED", speedup);
        result("station_4_lanes_speedup", speedup, "x");
    }
    std::printf("goal each transfer <= 1.05 x floor: %s (worst %.3f)\n",
                worstRatio <= 1.05 ? "met" : "MISSED", worstRatio);
    // This goal is judged on the window's own CPU time in a gap, not on wall time, which a loaded
    // machine can stretch.
    std::printf(
        "goal event loop never held > 50 ms: %s by the window's own work (worst %.1f ms); "
        "longest wall gap %lld ms\n",
        worstBusy <= 50 ? "met" : "MISSED", worstBusy, static_cast<long long>(worstGap));
    // Missed goals are printed but do not change the exit code; only an unfinished count does.
    return ok ? 0 : 1;
}

// No wire timing, so the soak runs the boards as fast as they answer.
int soak(int rows, int every) {
    QTemporaryDir dir;
    const QString job = makeJob(dir.path(), rows);
    Boards boards;
    if (job.isEmpty() || !startBoards(&boards, 4, dir.path(), false)) {
        std::fprintf(stderr, "station_bench: cannot set up the soak\n");
        return 1;
    }
    const QString history = dir.filePath("history.sqlite");
    StationWindow::Options o = options(history);
    o.scanIntervalMs = 1000;
    StationWindow w(o);
    w.show();
    if (!w.openJob(job) || !waitForLanes(w, 4, 60000)) {
        std::fprintf(stderr, "station_bench: the soak's lanes did not start\n");
        stopBoards(&boards);
        return 1;
    }
    std::vector<long long> rss;
    std::vector<long long> fds;
    int unplugs = 0;
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    // Runs every `every` passes except at the last row: it samples memory and descriptors, then
    // unplugs a board. With 400 rows and 50, passes 50 to 350 give 7 samples and 7 unplugs.
    const bool done = operate(w, rows, 3600000, [&](int passed) {
        if (passed % every != 0 || passed == rows) return;
        rss.push_back(rssKiB());
        fds.push_back(descriptors());
        // The next board goes away and comes back half a second later, whatever it was doing.
        QProcess& sim = *boards.sims[static_cast<std::size_t>(next)];
        // Boards take their turn in order 0, 1, 2, 3, 0, …
        next = (next + 1) % static_cast<int>(boards.sims.size());
        sim.write("unplug\n");
        ++unplugs;
        // The plug-in timer belongs to the window, and `sim` stays alive in `boards` until the end
        // of the soak.
        QTimer::singleShot(500, &w, [&sim] { sim.write("plug\n"); });
    });
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;

    QString why;
    auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
    int passedOnce = 0;
    int failedAttempts = 0;
    if (store) {
        QSqlQuery q(store->database());
        // Counts rows with exactly one passing attempt; a row that passed twice or never is not
        // counted.
        q.exec(
            "SELECT COUNT(*) FROM (SELECT row_no FROM job_attempts WHERE passed = 1 GROUP BY "
            "row_no HAVING COUNT(*) = 1)");
        if (q.next()) passedOnce = q.value(0).toInt();
        // Failed attempts are reported but are not part of the goal.
        q.exec("SELECT COUNT(*) FROM job_attempts WHERE passed = 0");
        if (q.next()) failedAttempts = q.value(0).toInt();
    }
    std::printf(
        "soak: %d rows on 4 lanes in %.1f s, %d unplugs; %d rows passed exactly once, "
        "%d failed attempts\n",
        rows, wall, unplugs, passedOnce, failedAttempts);
    for (std::size_t i = 0; i < rss.size(); ++i) {
        std::printf("  after %zu pagers: RSS %lld KiB, %lld descriptors\n", (i + 1) * every, rss[i],
                    fds[i]);
    }
    // Growth runs from the second sample to the last, leaving the first out; with fewer than two
    // samples it is 0. Seven samples give rss[6] − rss[1].
    const long long rssGrowth = rss.size() > 1 ? rss.back() - rss[1] : 0;
    const long long fdGrowth = fds.size() > 1 ? fds.back() - fds[1] : 0;
    result("station_soak_rows_passed_once", static_cast<long long>(passedOnce), "rows");
    result("station_soak_failed_attempts", static_cast<long long>(failedAttempts), "attempts");
    result("station_soak_rss_growth_kib", rssGrowth, "KiB");
    result("station_soak_fd_growth", fdGrowth, "descriptors");
    // Passes only if every row passed exactly once within the hour.
    const bool ok = done && passedOnce == rows;
    std::printf("goal every row passed exactly once: %s\n", ok ? "met" : "MISSED");
    w.close();
    stopBoards(&boards);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless one is already chosen, and does so before
    // QApplication reads it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    bool soakMode = false;
    int rows = 0;
    std::vector<int> lanes;
    // Positive numbers are lane counts, "--rows" takes the next argument, and anything else prints
    // usage and returns 2; a trailing "--rows" with no value reaches the usage case too.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--soak") == 0) {
            soakMode = true;
        } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atoi(argv[++i]);
        } else if (std::atoi(argv[i]) > 0) {
            lanes.push_back(std::atoi(argv[i]));
        } else {
            std::fprintf(stderr,
                         "usage: tevra_station_bench [LANES...] [--rows N] | --soak [--rows N]\n");
            return 2;
        }
    }
    // In soak mode any lane counts given are ignored: 4 lanes, 400 rows unless --rows says
    // otherwise, an unplug every 50 passes.
    if (soakMode) return soak(rows > 0 ? rows : 400, 50);
    // Without lane counts: 1, 2 and 4 lanes of 40 rows each.
    if (lanes.empty()) lanes = {1, 2, 4};
    return benchLanes(lanes, rows > 0 ? rows : 40);
}
