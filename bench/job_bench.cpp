// Jobs: checking a 200-row manifest job against a large history, and what a run adds to each
// pager beyond its write and verify.
//   tevra_job_bench [EVENTS [PAGERS]] [--dir FOLDER]
// EVENTS (100,000) events go into the history first; `job check` of the 200-row job is timed
// as the process it is (median of 5). Then `job run --yes` writes the first PAGERS (20) rows
// against tevra-board-sim without wire timing, a fixture that swaps the pagers; the overhead of
// a pager is the time from the end of one pager's transfer to the start of the next, taken from
// the events the run recorded.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "history/history_store.h"
#include "result_line.h"
#include "settings/capcode.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace {

using tevra::HistoryEvent;
using tevra::PagerTable;

// Builds the factory table with a capcode of 100000 plus n modulo 1,000,000 in slot 0 and eight
// prompt bytes at 300 to 307, each 'A' plus one 3-bit digit of n; for n = 9 the first two bytes
// are 'B' and the rest 'A'. rangeError is not read.
PagerTable pagerTable(std::int64_t n) {
    PagerTable t = tevra::factoryImage();
    bool rangeError = false;
    tevra::encodeCapcode(t, 0, static_cast<double>(100000 + n % 1000000), tevra::PairType::Short,
                         rangeError);
    for (std::size_t i = 0; i < 8; ++i)
        t[300 + i] = static_cast<std::uint8_t>('A' + (n >> (3 * i)) % 8);
    return t;
}

// Writes events into the history file in chunks of 5000, one recordAll call per chunk, with start
// times one second apart; returns false with a message on stderr if the file cannot be opened or a
// chunk fails.
bool fillHistory(const QString& file, int events) {
    QString why;
    auto store = tevra::HistoryStore::openFile(file, &why);
    if (!store) {
        std::fprintf(stderr, "history: %s\n", qPrintable(why));
        return false;
    }
    constexpr int kChunk = 5000;
    for (int start = 0; start < events; start += kChunk) {
        std::vector<HistoryEvent> chunk;
        for (int n = start; n < events && n < start + kChunk; ++n) {
            HistoryEvent e;
            e.uuid = QString("bench-%1").arg(n);
            // The 1000LL makes the product 64-bit, so large EVENTS counts do not overflow int.
            e.atMs = 1700000000000 + n * 1000LL;
            e.durationMs = 4800;
            e.station = "bench-station";
            e.operatorName = "bench";
            e.program = "tevra_job_bench";
            e.linkKind = "usb";
            e.port = "/dev/ttyUSB0";
            e.operation = tevra::HistoryOperation::Batch;
            e.success = true;
            e.message = "Verify Success!";
            // One table in ten is new, as in a depot's history.
            e.after = pagerTable(n - n % 10 + (n % 10 == 0 ? 0 : 1));
            chunk.push_back(std::move(e));
        }
        if (!store->recordAll(chunk, &why)) {
            std::fprintf(stderr, "history: %s\n", qPrintable(why));
            return false;
        }
    }
    return true;
}

// On failure it ends the whole program with status 1 rather than returning.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Waits with no time limit; returns -1 when the wait fails or the process crashes, otherwise its
// exit code. err is filled only once the process has finished.
int runCli(const QStringList& args, const QProcessEnvironment& env, QByteArray* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tevra::testing::treeFile(TEVRA_CLI_PATH), args);
    if (!p.waitForFinished(-1)) return -1;
    if (err) *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

// Bare arguments are numbers in order: EVENTS first, then PAGERS clamped to 1 to 200; --dir sets
// the folder the scratch folder goes in.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int events = 100000;
    int pagers = 20;
    QString dirArg;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dirArg = argv[++i];
        } else {
            // atoi turns a non-number into 0, so a stray word sets EVENTS to 0.
            numbers.push_back(std::atoi(argv[i]));
        }
    }
    if (!numbers.empty()) events = numbers[0];
    if (numbers.size() > 1) pagers = std::max(1, std::min(200, numbers[1]));
    QTemporaryDir scratch(dirArg.isEmpty() ? QDir::tempPath() + "/tevra-job-bench-XXXXXX"
                                           : dirArg + "/tevra-job-bench-XXXXXX");
    const QString dir = scratch.path();
    const QString history = dir + "/history.sqlite";
    // Every tevra-cli run inherits these, so all of them use the same history file and station
    // name.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRA_HISTORY", history);
    env.insert("TEVRA_STATION", "bench-station");

    QElapsedTimer t;
    t.start();
    if (!fillHistory(history, events)) return 1;
    std::printf("%d events in the history in %.1f s\n", events,
                static_cast<double>(t.elapsed()) / 1000.0);

    // The job: the factory table with a group capcode, 200 rows with a capcode, a second
    // capcode and a password each.
    if (runCli({"factory", dir + "/t.tbl"}, env) != 0 ||
        runCli({"edit", dir + "/t.tbl", "slot.02.capcode=2000000", "slot.02.enabled=on"}, env) !=
            0) {
        std::fprintf(stderr, "cannot make the template\n");
        return 1;
    }
    // Row i gets capcode 1300000+i, slot 3 capcode 1400000+i and password 1000+i; row 0 reads
    // 1300000,1400000,on,1000,"  PAGER 1". History capcodes lie in 100,000 to 1,099,999, so none
    // of these appear there.
    auto manifest = [](int rows) {
        QByteArray csv = "slot.00.capcode,slot.03.capcode,slot.03.enabled,password,prompt.01\n";
        for (int i = 0; i < rows; ++i) {
            csv += QByteArray::number(1300000 + i) + "," + QByteArray::number(1400000 + i) +
                   ",on," + QByteArray::number(1000 + i) + ",\"  PAGER " +
                   QByteArray::number(i + 1) + "\"\n";
        }
        return csv;
    };
    writeFile(dir + "/m200.csv", manifest(200));
    writeFile(dir + "/j200.job", "template = t.tbl\nmanifest = m200.csv\n");
    std::vector<double> checks;
    // Each check is a whole process, start included; five timings give the median, and any nonzero
    // status stops the bench.
    for (int i = 0; i < 5; ++i) {
        t.restart();
        QByteArray err;
        const int status = runCli({"job", "check", dir + "/j200.job"}, env, &err);
        checks.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (status != 0) {
            std::fprintf(stderr, "job check failed (%d): %s\n", status, err.constData());
            return 1;
        }
    }
    std::printf("job check of 200 rows over %d events: %.0f ms (median of 5)\n", events,
                tevra::bench::median(checks));

    // The run: PAGERS rows of the same kind.
    writeFile(dir + "/mrun.csv", manifest(pagers));
    writeFile(dir + "/jrun.job", "template = t.tbl\nmanifest = mrun.csv\n");
    QDir().mkpath(dir + "/pagers");
    QProcess sim;
    // Started without wire timing, so transfers take only the simulator's own pace; its first line
    // is the device path.
    sim.start(tevra::testing::treeFile(TEVRA_BOARD_SIM_PATH), {"--pagers", dir + "/pagers"});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "tevra-board-sim did not start\n");
        return 1;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    t.restart();
    QByteArray err;
    // Timed from just before the process starts to its exit, so wallMs includes process start and
    // end.
    const int status =
        runCli({"job", "run", dir + "/jrun.job", "--port", device, "--yes"}, env, &err);
    const double wallMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // The simulator is stopped before the status is checked, so it ends even when the run failed.
    sim.write("quit\n");
    sim.waitForFinished(10000);
    if (status != 0) {
        std::fprintf(stderr, "job run failed (%d): %s\n", status, err.right(2000).constData());
        return 1;
    }
    // The run's own events, in order.
    std::vector<double> gaps;
    double transferMs = 0;
    {
        QString why;
        auto store = tevra::HistoryStore::openFile(history, &why);
        QSqlQuery q(store->database());
        // Every attempt of the job is counted, passed or not, oldest first.
        q.exec(
            "SELECT e.at_ms, e.duration_ms FROM job_attempts a JOIN events e ON e.id = "
            "a.event_id ORDER BY e.at_ms");
        // -1 means no earlier transfer; a transfer at 1000 lasting 4800 ends at 5800, and the next
        // starting at 5830 adds a gap of 30 ms.
        std::int64_t lastEnd = -1;
        while (q.next()) {
            const std::int64_t at = q.value(0).toLongLong();
            const std::int64_t duration = q.value(1).toLongLong();
            transferMs += static_cast<double>(duration);
            if (lastEnd >= 0) gaps.push_back(static_cast<double>(at - lastEnd));
            lastEnd = at + duration;
        }
    }
    // With one pager there are no gaps, so mean and worst stay 0.
    double mean = 0;
    double worst = 0;
    for (const double g : gaps) {
        mean += g / static_cast<double>(gaps.size());
        worst = std::max(worst, g);
    }
    std::printf("job run of %d pagers: %.1f s in all, %.1f s of it in the transfers\n", pagers,
                wallMs / 1000.0, transferMs / 1000.0);
    std::printf(
        "between two pagers (recording, taking the next row): mean %.1f ms, median "
        "%.1f ms, worst %.1f ms\n",
        mean, tevra::bench::median(gaps), worst);

    tevra::bench::result("job_check_ms", tevra::bench::median(checks), "ms");
    tevra::bench::result("job_run_overhead_ms", mean, "ms");
    tevra::bench::result("job_run_overhead_worst_ms", worst, "ms");
    // What is left once transfers and gaps are taken away: with wall 60,000 ms, transfers 57,000
    // ms and 19 gaps of mean 50 ms, 2,050 ms.
    tevra::bench::result("job_run_start_and_end_ms",
                         wallMs - transferMs - mean * static_cast<double>(gaps.size()), "ms");
    return 0;
}
