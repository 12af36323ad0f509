// The batch log file: its lines, its header, and places it must not write to or wait on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include "transfer/batch_log.h"

namespace tevra::test {
namespace {

using Result = BatchLog::Result;

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

TEST(BatchLog, LineHasTheTimeWithItsOffsetTheCapcodeAndTheResult) {
    const QDateTime t(QDate(2026, 12, 13), QTime(20, 30, 5), QTimeZone(3600));
    const struct {
        const char* capcode;
        Result result;
        const char* line;
    } cases[] = {
        {"1234567", Result::WrittenAndVerified,
         "2026-12-13T20:30:05+01:00,1234567,written and verified"},
        {"4291000000", Result::WriteError, "2026-12-13T20:30:05+01:00,4291000000,write error"},
        {"1234567", Result::VerifyError, "2026-12-13T20:30:05+01:00,1234567,verify error"},
        // Never typed into a capcode entry, but a field must not break the columns.
        {"12,3\"4", Result::WriteError, "2026-12-13T20:30:05+01:00,\"12,3\"\"4\",write error"},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchLog::line(t, c.capcode, c.result), c.line);
    // Local time carries its offset too, so the lines of one day sort across summer time.
    const std::string local = BatchLog::line(QDateTime::currentDateTime(), "1", Result::WriteError);
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(local.substr(0, local.find(','))), Qt::ISODate)
            .isValid())
        << local;
    EXPECT_NE(local.find_first_of("+-Z", 19), std::string::npos) << local;
}

TEST(BatchLog, HeaderOnlyWhenTheFileIsNewOrEmpty) {
    QTemporaryDir dir;
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    const struct {
        const char* name;
        const char* before;  // nullptr: no file
        const char* after;
    } cases[] = {
        {"new", nullptr,
         "time,capcode,result\n2026-01-02T03:04:05Z,1,written and verified\n"
         "2026-01-02T03:04:05Z,2,write error\n"},
        {"empty", "",
         "time,capcode,result\n2026-01-02T03:04:05Z,1,written and verified\n"
         "2026-01-02T03:04:05Z,2,write error\n"},
        {"earlier batch", "time,capcode,result\nold line\n",
         "time,capcode,result\nold line\n2026-01-02T03:04:05Z,1,written and verified\n"
         "2026-01-02T03:04:05Z,2,write error\n"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("sub/%1/batch-log.csv").arg(c.name));
        if (c.before) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        const BatchLog log(path);
        EXPECT_EQ(log.append(t, "1", Result::WrittenAndVerified).value_or("").toStdString(), "")
            << c.name;
        EXPECT_EQ(log.append(t, "2", Result::WriteError).value_or("").toStdString(), "") << c.name;
        EXPECT_EQ(contents(path).toStdString(), c.after) << c.name;
    }
}

TEST(BatchLog, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QDateTime t = QDateTime::currentDateTime();
    // A FIFO nobody reads would block an ordinary open for writing for ever.
    EXPECT_EQ(BatchLog(fifo).append(t, "1", Result::WrittenAndVerified).value_or("").toStdString(),
              "not a regular file");
    EXPECT_TRUE(BatchLog(dir.path()).append(t, "1", Result::WrittenAndVerified).has_value());
    EXPECT_TRUE(BatchLog("").append(t, "1", Result::WrittenAndVerified).has_value());
}

// At the file-size limit the log can take no more lines: like a full disk, a line that does not
// fit is a write error and the program goes on (writing past the limit would end it with
// SIGXFSZ and a cut line). In a child process, which the limit and the signal stay in.
TEST(BatchLog, ALogThatMayNotGrowIsAWriteError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("batch-log.csv");
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    const BatchLog log(path);
    ASSERT_EQ(log.append(t, "1", Result::WrittenAndVerified).value_or("").toStdString(), "");
    const QByteArray before = contents(path);
    const struct {
        const char* name;
        rlim_t limit;
    } cases[] = {
        {"no room at all", static_cast<rlim_t>(before.size())},
        {"room for part of the line", static_cast<rlim_t>(before.size() + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string why =
                log.append(t, "2", Result::WriteError).value_or("written").toStdString();
            if (::write(report[1], why.data(), why.size()) < 0) ::_exit(1);
            ::_exit(0);
        }
        ::close(report[1]);
        char buf[256];
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "File too large");
        EXPECT_EQ(contents(path), before);
    }
}

}  // namespace
}  // namespace tevra::test
