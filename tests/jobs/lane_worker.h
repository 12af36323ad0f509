#pragma once

// A station's lane worker (tevra-cli job lane) driven as the station drives it: commands on
// its stdin, its JSON lines read back one at a time.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>
#include <vector>

#include "app/cli_runner.h"
#include "jobs/lane_message.h"
#include "support/child_process.h"

namespace tevra::test {

class LaneWorker {
  public:
    LaneWorker(const QStringList& args, const QProcessEnvironment& env) {
        process_.setProcessEnvironment(env);
        process_.start(cliPath(), args);
        process_.waitForStarted(30000);
    }
    ~LaneWorker() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    LaneWorker(const LaneWorker&) = delete;
    LaneWorker& operator=(const LaneWorker&) = delete;

    void send(const QByteArray& line) {
        process_.write(line);
        process_.waitForBytesWritten(30000);
    }
    void send(jobs::LaneCommand c) { send(jobs::encodeCommand(c)); }

    // The next line it writes, decoded; nullopt when none comes within 30 s or it is no
    // message (`raw` then holds what came).
    std::optional<jobs::LaneMessage> next() {
        (void)QTest::qWaitFor([this] { return process_.canReadLine() || ended(); }, 30000);
        if (!process_.canReadLine()) {
            raw = process_.readAll();
            return std::nullopt;
        }
        raw = process_.readLine();
        QString why;
        auto m = jobs::decodeMessage(raw, &why);
        if (!m) raw += " (" + why.toUtf8() + ")";
        return m;
    }
    // The next message that is no progress; the progress on the way is kept in `progress`.
    std::optional<jobs::LaneMessage> nextOutcome() {
        for (;;) {
            auto m = next();
            if (!m || m->kind != jobs::LaneMessage::Kind::Progress) return m;
            progress.push_back(*m);
        }
    }
    // Its exit code once it has ended (30 s at most), else -1.
    int exitCode() {
        (void)QTest::qWaitFor([this] { return ended(); }, 30000);
        return ended() && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QByteArray errors() { return process_.readAllStandardError(); }
    qint64 pid() const { return process_.processId(); }
    bool ended() const { return process_.state() == QProcess::NotRunning; }
    void closeInput() { process_.closeWriteChannel(); }

    QByteArray raw;
    std::vector<jobs::LaneMessage> progress;

  private:
    ChildProcess process_;
};

}  // namespace tevra::test
