// A depot's history on a PostgreSQL server (a private one, started as the tests start theirs).
// First what claiming a row and recording its pager add per pager: `job run --yes` against
// tevra-board-sim without wire timing, the time from the end of one pager's transfer to the
// start of the next taken from the recorded events, on the server and on a history file
// beside it. Then 8 lanes of 2 stations on one job: 4 `job run --yes` processes a station,
// each on its own wire-timed board; each lane's pagers against the wire floor.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "result_line.h"
#include "support/pg_server.h"
#include "support/tree_path.h"
#include "wire_floor.h"

namespace {

using tevra::bench::median;
using tevra::bench::result;
using tevra::test::PgServer;

struct Event {
    qint64 at = 0;
    qint64 duration = 0;
};

// The job's pagers, oldest first, by station and port (one lane each).
using Lanes = std::map<std::pair<QString, QString>, std::vector<Event>>;

QString cliProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + "/tevra-cli";
    return QFileInfo::exists(beside) ? beside : tevra::testing::treeFile(TEVRA_CLI_PATH);
}

QProcessEnvironment envFor(const QString& history, const QString& station, const QString& data) {
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert("TEVRA_HISTORY", history);
    e.insert("TEVRA_STATION", station);
    e.insert("XDG_DATA_HOME", data);
    return e;
}

bool runCli(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cliProgram(), args);
    const bool ok =
        p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "tevra-cli %s: %s", qPrintable(args.join(' ')),
                     p.readAllStandardError().right(2000).constData());
    return ok;
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

struct Boards {
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList devices;

    bool start(int n, const QString& dir, bool wire) {
        for (int i = 0; i < n; ++i) {
            const QString pagers = QString("%1/pagers-%2").arg(dir).arg(i);
            QDir().mkpath(pagers);
            QStringList args{"--pagers", pagers};
            if (wire) args << "--wire-timing";
            auto sim = std::make_unique<QProcess>();
            sim->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            const std::string device = tevra::bench::startBoardSim(*sim, args);
            if (device.empty()) return false;
            devices << QString::fromStdString(device);
            sims.push_back(std::move(sim));
        }
        return true;
    }
    ~Boards() {
        for (auto& sim : sims) tevra::bench::stopBoardSim(*sim);
    }
};

// The passed pagers' events of the history at `where` (a URL of the private server's
// `database`, or a file).
Lanes events(const QString& database, const QString& file) {
    Lanes lanes;
    const QString name = "depot-bench";
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(database.isEmpty() ? "QSQLITE" : "QPSQL", name);
        if (database.isEmpty()) {
            d.setDatabaseName(file);
        } else {
            d.setHostName(QString::fromStdString(PgServer::shared().folder()));
            d.setDatabaseName(database);
            d.setUserName("tevra");
        }
        if (d.open()) {
            QSqlQuery q(d);
            q.exec(
                "SELECT e.station, e.port, e.at_ms, e.duration_ms FROM job_attempts a JOIN events "
                "e ON e.id = a.event_id WHERE a.passed = 1 ORDER BY e.at_ms");
            while (q.next()) {
                lanes[{q.value(0).toString(), q.value(1).toString()}].push_back(
                    {q.value(2).toLongLong(), q.value(3).toLongLong()});
            }
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return lanes;
}

// From the end of one pager's transfer to the start of the next on the same lane.
std::vector<double> gaps(const Lanes& lanes) {
    std::vector<double> out;
    for (const auto& [lane, list] : lanes) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            out.push_back(
                static_cast<double>(list[i].at - (list[i - 1].at + list[i - 1].duration)));
        }
    }
    return out;
}

QString job(const QString& dir, const char* name, int rows, int first) {
    QString path = QString("%1/%2.job").arg(dir, name);
    writeFile(path, QString("name = %1\ntemplate = t.tbl\nfirst_capcode = %2\ncount = %3\n")
                        .arg(name)
                        .arg(first)
                        .arg(rows)
                        .toUtf8());
    return path;
}

// `job run` of `rows` pagers on one board without wire timing: the gaps between pagers.
bool overhead(const QString& dir, const QString& history, const QString& database, int rows,
              std::vector<double>* out) {
    Boards board;
    if (!board.start(1, dir + (database.isEmpty() ? "/file" : "/server"), false)) return false;
    const QString j = job(dir, database.isEmpty() ? "file" : "server", rows, 1100000);
    if (!runCli({"job", "run", j, "--port", board.devices.first(), "--yes"},
                envFor(history, "bench", dir))) {
        return false;
    }
    *out = gaps(events(database, history));
    return static_cast<int>(out->size()) == rows - 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The boards without wire timing still pause before each read: 20 pagers take a minute.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20;
    const int laneRows = argc > 2 ? std::atoi(argv[2]) : 40;
    if (rows < 2 || laneRows < 8) {
        std::fprintf(stderr, "usage: tevra_depot_bench [PAGERS [LANE_ROWS]] (20 40; 2+, 8+)\n");
        return 2;
    }
    PgServer& server = PgServer::shared();
    if (!server.ok()) {
        std::fprintf(stderr, "depot_bench: %s\n", server.skipLine().c_str());
        return 1;
    }
    QTemporaryDir dir;
    const auto plain = envFor(dir.filePath("none.sqlite"), "bench", dir.path());
    if (!runCli({"factory", dir.filePath("t.tbl")}, plain)) return 1;

    // Claim and record: on the server and on a file.
    const QString database = server.freshDatabase();
    const QString url = server.url(database);
    if (database.isEmpty() || !runCli({"history", "init", "--history", url}, plain)) return 1;
    std::vector<double> onServer;
    std::vector<double> onFile;
    if (!overhead(dir.path(), url, database, rows, &onServer) ||
        !overhead(dir.path(), dir.filePath("history.sqlite"), {}, rows, &onFile)) {
        std::fprintf(stderr, "depot_bench: the runs without wire timing failed\n");
        return 1;
    }
    const double serverMs = median(onServer);
    const double worstMs = *std::max_element(onServer.begin(), onServer.end());
    std::printf(
        "claim and record between two pagers, %d pagers: server median %.1f ms (worst %.1f ms), "
        "history file median %.1f ms\n",
        rows, serverMs, worstMs, median(onFile));
    std::printf("goal claim and record <= 30 ms a pager (median): %s (%.1f ms)\n",
                serverMs <= 30 ? "met" : "MISSED", serverMs);
    result("depot_claim_record_ms", serverMs, "ms");
    result("depot_claim_record_worst_ms", worstMs, "ms");
    result("depot_claim_record_file_ms", median(onFile), "ms");

    // 8 lanes, 2 stations, one job, wire-timed boards.
    const QString shared = server.freshDatabase();
    const QString sharedUrl = server.url(shared);
    if (shared.isEmpty() || !runCli({"history", "init", "--history", sharedUrl}, plain)) return 1;
    Boards boards;
    if (!boards.start(8, dir.filePath("lanes"), true)) {
        std::fprintf(stderr, "depot_bench: the 8 boards did not start\n");
        return 1;
    }
    const QString j = job(dir.path(), "lanes", laneRows, 1200000);
    std::vector<std::unique_ptr<QProcess>> runs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 8; ++i) {
        const QString station = i < 4 ? "station-a" : "station-b";
        auto p = std::make_unique<QProcess>();
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->setProcessEnvironment(envFor(sharedUrl, station, dir.filePath(station)));
        p->start(cliProgram(), {"job", "run", j, "--port", boards.devices[i], "--yes"});
        runs.push_back(std::move(p));
    }
    bool allEnded = true;
    for (auto& p : runs) {
        allEnded = p->waitForFinished(1800000) && p->exitStatus() == QProcess::NormalExit &&
                   p->exitCode() == 0 && allEnded;
    }
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    const Lanes lanes = events(shared, {});
    const double floor = tevra::bench::transferFloor().total();
    int pagers = 0;
    double worstTransfer = 0;
    double worstLane = 0;
    for (const auto& [lane, list] : lanes) {
        pagers += static_cast<int>(list.size());
        double longest = 0;
        for (const Event& e : list) {
            longest = std::max(longest, static_cast<double>(e.duration) / 1000.0);
        }
        // Start of the lane's first transfer to the end of its last, against that many floors.
        const double span =
            static_cast<double>(list.back().at + list.back().duration - list.front().at) / 1000.0;
        const double laneRatio = span / (static_cast<double>(list.size()) * floor);
        worstTransfer = std::max(worstTransfer, longest / floor);
        worstLane = std::max(worstLane, laneRatio);
        std::printf("  %s %s: %zu pagers in %.2f s = %.3f x floor; slowest transfer %.3f x\n",
                    qPrintable(lane.first), qPrintable(lane.second), list.size(), span, laneRatio,
                    longest / floor);
    }
    std::printf(
        "8 lanes of 2 stations: %d of %d pagers passed in %.1f s; wire floor %.3f s; worst lane "
        "%.3f x floor (claims and records included), slowest transfer %.3f x\n",
        pagers, laneRows, wall, floor, worstLane, worstTransfer);
    const bool ok = allEnded && pagers == laneRows && lanes.size() == 8;
    std::printf("goal each of 8 lanes <= 1.05 x its wire floor: %s (worst %.3f)\n",
                ok && worstLane <= 1.05 ? "met" : "MISSED", worstLane);
    result("depot_8_lanes_worst_lane_ratio", worstLane, "x");
    result("depot_8_lanes_worst_transfer_ratio", worstTransfer, "x");
    return ok ? 0 : 1;
}
