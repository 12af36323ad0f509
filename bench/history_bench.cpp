// The pager history: what recording adds to a transfer, what a capcode question costs in a
// large history, and how fast the file grows.
//   tevra_history_bench [EVENTS] [--dir FOLDER]
// EVENTS (1,000,000) events go into the large history, in transactions of 10,000; one in ten
// events leaves a table of its own (the others read or verify a table already there), so the
// file stays near 300 MB.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "result_line.h"
#include "settings/capcode.h"
#include "table/factory.h"

namespace {

using tevra::HistoryEvent;
using tevra::HistoryOperation;
using tevra::PagerTable;

// The table of pager n of a batch: its own capcode in slot 0, a group capcode in slot 2.
PagerTable pagerTable(std::int64_t n) {
    PagerTable t = tevra::factoryImage();
    bool rangeError = false;
    tevra::encodeCapcode(t, 0, static_cast<double>(100000 + n % 1900000), tevra::PairType::Short,
                         rangeError);
    tevra::encodeCapcode(t, 2, 2000000.0, tevra::PairType::Short, rangeError);
    tevra::setSlotEnabled(t, 2, true);
    // Prompts differ from pager to pager too.
    for (std::size_t i = 0; i < 8; ++i)
        t[300 + i] = static_cast<std::uint8_t>('A' + (n >> (3 * i)) % 8);
    return t;
}

HistoryEvent event(std::int64_t n, const PagerTable& table) {
    HistoryEvent e;
    e.uuid = QString("bench-%1").arg(n);
    e.atMs = 1700000000000 + n * 1000;
    e.durationMs = 4800;
    e.station = "bench-station";
    e.operatorName = "bench";
    e.program = "tevra_history_bench";
    e.linkKind = "usb";
    e.port = "/dev/ttyUSB0";
    e.operation = HistoryOperation::Batch;
    e.success = true;
    e.message = "Verify Success!";
    e.after = table;
    return e;
}

double msSince(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long long events = 1000000;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            events = std::atoll(argv[i]);
        }
    }
    QTemporaryDir scratch(folder.isEmpty() ? QDir::tempPath() + "/tevra-history-bench-XXXXXX"
                                           : folder + "/tevra-history-bench-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }

    // Recording as a program does it after each transfer: open, record, close.
    const QString small = scratch.filePath("recording.sqlite");
    tevra::HistoryRecorder recorder("tevra_history_bench", tevra::historyLocationFrom(small));
    std::vector<double> recordMs;
    constexpr int kRecordings = 200;
    for (int i = 0; i < kRecordings; ++i) {
        HistoryEvent e = event(i, pagerTable(i));
        e.uuid.clear();
        QElapsedTimer t;
        t.start();
        if (const auto why = recorder.record(e)) {
            std::fprintf(stderr, "recording failed: %s\n", qPrintable(*why));
            return 1;
        }
        recordMs.push_back(msSince(t));
    }
    // Growth: every one of those events left a table of its own, the worst case. The last
    // program to close the file has moved its journal in.
    const qint64 smallSize = QFileInfo(small).size() + QFileInfo(small + "-wal").size();
    const double bytesPerEvent = static_cast<double>(smallSize) / static_cast<double>(kRecordings);
    std::printf("recording one event (open, record, close), %d events: median %.2f ms\n",
                kRecordings, tevra::bench::median(recordMs));
    std::printf("file after %d events with a table each: %lld bytes\n", kRecordings,
                static_cast<long long>(smallSize));

    // The large history.
    const QString large = scratch.filePath("large.sqlite");
    QString why;
    auto store = tevra::HistoryStore::openFile(large, &why);
    if (!store) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(large), qPrintable(why));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    constexpr long long kChunk = 10000;
    for (long long first = 0; first < events; first += kChunk) {
        std::vector<HistoryEvent> chunk;
        for (long long n = first; n < std::min(events, first + kChunk); ++n) {
            // Ten events per pager: one table each, capcodes found ten times.
            chunk.push_back(event(n, pagerTable(n / 10)));
        }
        if (!store->recordAll(chunk, &why)) {
            std::fprintf(stderr, "filling failed: %s\n", qPrintable(why));
            return 1;
        }
    }
    std::printf("%lld events recorded in %.1f s; file %lld bytes\n", events,
                msSince(filling) / 1000, static_cast<long long>(QFileInfo(large).size()));
    store.reset();

    std::vector<double> queryMs;
    std::size_t found = 0;
    store = tevra::HistoryStore::openFile(large, &why);
    for (int i = 0; i < 50; ++i) {
        tevra::HistoryQuery q;
        q.capcode = 100000 + (static_cast<long long>(i) * 7919 % (events / 10));
        QElapsedTimer t;
        t.start();
        const auto hits = store->query(q, &why);
        queryMs.push_back(msSince(t));
        if (!hits) {
            std::fprintf(stderr, "query failed: %s\n", qPrintable(why));
            return 1;
        }
        found += hits->size();
    }
    store.reset();
    std::printf("--capcode in the store: median %.2f ms, %.1f events found a question\n",
                tevra::bench::median(queryMs), static_cast<double>(found) / 50);

    // The command a technician types, process start included.
    const QString cli = QCoreApplication::applicationDirPath() + "/tevra-cli";
    std::vector<double> cliMs;
    if (QFileInfo::exists(cli)) {
        for (int i = 0; i < 20; ++i) {
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start(cli, {"history", "--history", large, "--capcode",
                          QString::number(100000 + 7919LL * i % (events / 10))});
            p.waitForFinished(60000);
            cliMs.push_back(msSince(t));
            if (p.exitCode() != 0 || p.readAllStandardOutput().count('\n') == 0) {
                std::fprintf(stderr, "tevra-cli history failed: %s\n",
                             p.readAllStandardError().constData());
                return 1;
            }
        }
        std::printf("tevra-cli history --capcode N: median %.1f ms\n", tevra::bench::median(cliMs));
    }

    tevra::bench::result("history_record_ms", tevra::bench::median(recordMs), "ms");
    tevra::bench::result("history_capcode_query_ms", tevra::bench::median(queryMs), "ms");
    if (!cliMs.empty()) {
        tevra::bench::result("history_cli_capcode_ms", tevra::bench::median(cliMs), "ms");
    }
    tevra::bench::result("history_events", events, "events");
    tevra::bench::result("history_bytes_per_event", bytesPerEvent, "bytes");
    return 0;
}
