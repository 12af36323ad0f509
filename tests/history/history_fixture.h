#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/mount.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdint>

#include "history/history_event.h"
#include "history/history_store.h"
#include "settings/capcode.h"
#include "support/pg_server.h"
#include "table/factory.h"

namespace tevra::test {

// The factory table with `capcode` in slot 0 and, when given, a second enabled capcode in
// slot 2.
inline PagerTable tableWithCapcodes(std::int64_t capcode, std::int64_t second = 0) {
    PagerTable t = factoryImage();
    bool rangeError = false;
    encodeCapcode(t, 0, static_cast<double>(capcode), PairType::Short, rangeError);
    if (second != 0) {
        encodeCapcode(t, 2, static_cast<double>(second), PairType::Short, rangeError);
        setSlotEnabled(t, 2, true);
    }
    return t;
}

inline HistoryEvent makeEvent(HistoryOperation op, std::int64_t atMs, bool success,
                              std::optional<PagerTable> after = std::nullopt,
                              std::optional<PagerTable> before = std::nullopt) {
    static std::atomic<int> n{0};
    HistoryEvent e;
    e.uuid = QString("test-event-%1-%2").arg(atMs).arg(++n);
    e.atMs = atMs;
    e.durationMs = 1234;
    e.station = "bench-1";
    e.operatorName = "tech";
    e.program = "history-test";
    e.linkKind = "usb";
    e.port = "/dev/ttyUSB0";
    e.operation = op;
    e.success = success;
    e.message = success ? "Verify Success!" : "Verify Error!";
    e.after = after;
    e.before = before;
    return e;
}

// A plain connection to a history file or server, beside the store, for what the store does
// not show.
class RawDatabase {
  public:
    explicit RawDatabase(const QString& path) {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", newName());
        d.setDatabaseName(path);
        d.open();
    }
    explicit RawDatabase(const HistoryLocation& where) {
        if (!where.server) {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", newName());
            d.setDatabaseName(where.path);
            d.open();
            return;
        }
        QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", newName());
        d.setHostName(where.server->host);
        d.setDatabaseName(where.server->database);
        d.setUserName(where.server->user);
        d.open();
    }
    ~RawDatabase() {
        {
            QSqlDatabase d = QSqlDatabase::database(name_, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    bool exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql);
    }
    // The first column of the first row, as text; "error: ..." when the query fails.
    QString value(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql)) return "error: " + q.lastError().text();
        if (!q.next()) return "no row";
        return q.value(0).toString();
    }

  private:
    QString newName() {
        static std::atomic<int> n{0};
        name_ = QString("raw-%1").arg(++n);
        return name_;
    }

    QString name_;
};

enum class Backend : std::uint8_t { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh, empty history of one back end for each test: a file in a scratch folder, or a new
// database on the program's private server (the test skips when there is none).
class BackendFixture : public ::testing::TestWithParam<Backend> {
  protected:
    QTemporaryDir dir;
    HistoryLocation where;

    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            where = historyLocationFrom(dir.filePath("history.sqlite"));
            return;
        }
        PgServer& server = PgServer::shared();
        if (!server.ok()) GTEST_SKIP() << server.skipLine();
        const QString database = server.freshDatabase();
        ASSERT_FALSE(database.isEmpty());
        where = historyLocationFrom(server.url(database));
        ASSERT_TRUE(where.server) << where.problem.toStdString();
        QString why;
        ASSERT_NE(HistoryStore::open(where, &why, HistoryStore::Open::Initialise), nullptr)
            << why.toStdString();
    }

    bool server() const { return GetParam() == Backend::Postgres; }

    std::unique_ptr<HistoryStore> open(
        HistoryStore::Open mode = HistoryStore::Open::CreateIfMissing) {
        QString why;
        auto store = HistoryStore::open(where, &why, mode);
        EXPECT_NE(store, nullptr) << why.toStdString();
        return store;
    }
};

#define TEVRA_ON_BOTH_BACKENDS(fixture)         \
    INSTANTIATE_TEST_SUITE_P(Backends, fixture, \
                             ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName)

// A file system of `kib` KiB (tmpfs) mounted on `folder` for one test, to fill up: a full disk
// without filling the machine's. Mounting needs root; ok() says whether it worked.
class SmallDisk {
  public:
    SmallDisk(const QString& folder, int kib) : folder_(folder) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        mounted_ = ::mount("tevra-test", QFile::encodeName(folder).constData(), "tmpfs", 0,
                           options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    // Takes every byte left with one file.
    void fill() const {
        QFile f(folder_ + "/filler");
        if (!f.open(QIODevice::WriteOnly)) return;
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }

  private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace tevra::test
