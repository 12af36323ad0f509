// Several processes on one history file: writers side by side, and a writer killed at any
// moment.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "history/history_fixture.h"
#include "history/history_store.h"
#include "support/child_process.h"
#include "support/tree_path.h"

namespace tevra::test {
namespace {

// The uuids a writer said it recorded, and whether it said anything else.
struct WriterOutput {
    // Kept as a set, so a uuid printed twice counts once and the whole set can be compared with
    // what the file holds.
    std::set<QString> recorded;
    QStringList other;
};

// Splits the writer's standard output into lines and skips empty ones. A line starting with
// "recorded " (9 characters, hence mid(9)) adds the rest of the line as a uuid; any other line
// goes to `other`, which the tests print when an exit code or expectation fails.
WriterOutput parse(const QByteArray& out) {
    WriterOutput w;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        if (line.startsWith("recorded ")) {
            w.recorded.insert(QString::fromUtf8(line.mid(9)));
        } else {
            w.other << QString::fromUtf8(line);
        }
    }
    return w;
}

// Runs the writer program from the build tree with the history file, the number of events to
// record and a name as its arguments. A failed ASSERT here ends only this helper, though it still
// marks the test failed.
void startWriter(ChildProcess& p, const QString& file, int count, const QString& name) {
    p.start(tevra::testing::treeFile(TEVRA_HISTORY_WRITER_PATH),
            {file, QString::number(count), name});
    ASSERT_TRUE(p.waitForStarted(10000));
}

// Opens with ExistingOnly, so a file the writers never made is reported instead of being created
// empty. An empty query lists every event. On any failure it records the failure and returns what
// it has, possibly an empty set.
std::set<QString> storedUuids(const QString& file) {
    QString why;
    const auto store = HistoryStore::openFile(file, &why, HistoryStore::Open::ExistingOnly);
    EXPECT_NE(store, nullptr) << why.toStdString();
    std::set<QString> uuids;
    if (!store) return uuids;
    const auto events = store->query({}, &why);
    EXPECT_TRUE(events) << why.toStdString();
    if (events) {
        for (const auto& e : *events) uuids.insert(e.uuid);
    }
    return uuids;
}

// Both writers start before either is waited for, so their 150 records each interleave on the same
// new file.
TEST(HistoryProcesses, TwoWritersAtOnceBothRecordEverything) {
    QTemporaryDir dir;
    const QString file = dir.filePath("history.sqlite");
    constexpr int kEach = 150;
    ChildProcess a;
    ChildProcess b;
    startWriter(a, file, kEach, "a");
    startWriter(b, file, kEach, "b");
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    const WriterOutput wa = parse(a.readAllStandardOutput());
    const WriterOutput wb = parse(b.readAllStandardOutput());
    EXPECT_EQ(a.exitCode(), 0) << wa.other.join('\n').toStdString();
    EXPECT_EQ(b.exitCode(), 0) << wb.other.join('\n').toStdString();
    EXPECT_EQ(wa.recorded.size(), static_cast<std::size_t>(kEach));
    EXPECT_EQ(wb.recorded.size(), static_cast<std::size_t>(kEach));
    std::set<QString> both = wa.recorded;
    both.insert(wb.recorded.begin(), wb.recorded.end());
    // Equality with the union means no reported event is missing and no unreported event is
    // stored.
    EXPECT_EQ(storedUuids(file), both);
    RawDatabase raw(file);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
}

TEST(HistoryProcesses, WriterKilledWhileRecordingLosesNothingItReported) {
    QTemporaryDir dir;
    const QString file = dir.filePath("history.sqlite");
    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> afterMs(5, 120);
    std::set<QString> reported;
    constexpr int kKills = 25;
    // Every round writes to the same file, so each new writer opens what the previous killed
    // writer left behind.
    for (int round = 0; round < kKills; ++round) {
        ChildProcess p;
        // 100000 records are far more than can be written before the kill, so the writer is always
        // still recording when it dies.
        startWriter(p, file, 100000, QString("round%1").arg(round));
        // Wait for the first record, so each kill lands in the middle of the recording loop.
        for (int i = 0; i < 1000 && p.bytesAvailable() == 0; ++i) p.waitForReadyRead(100);
        // Between 5 and 120 ms after the first output line, so kills fall at different points of a
        // record.
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs(random)));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(30000));
        const WriterOutput w = parse(p.readAllStandardOutput());
        // SIGKILL gives the writer no chance to print an error, so any other output would come
        // from before the kill.
        EXPECT_TRUE(w.other.isEmpty()) << w.other.join('\n').toStdString();
        EXPECT_FALSE(w.recorded.empty()) << "round " << round;
        reported.insert(w.recorded.begin(), w.recorded.end());
        RawDatabase raw(file);
        // ASSERT stops the rounds at the first damaged file, since later rounds would only build
        // on it.
        ASSERT_EQ(raw.value("PRAGMA integrity_check"), "ok") << "round " << round;
    }
    const std::set<QString> stored = storedUuids(file);
    for (const QString& uuid : reported) {
        EXPECT_TRUE(stored.count(uuid)) << uuid.toStdString() << " was reported and is lost";
    }
    // At most the one being recorded at each kill got in without being reported.
    EXPECT_LE(stored.size(), reported.size() + kKills);
}

}  // namespace
}  // namespace tevra::test
