#pragma once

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
#include "settings/capcode.h"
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

// A plain connection to a history file, beside the store, for what the store does not show.
class RawDatabase {
  public:
    explicit RawDatabase(const QString& path) {
        static std::atomic<int> n{0};
        name_ = QString("raw-%1").arg(++n);
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", name_);
        d.setDatabaseName(path);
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
    QString name_;
};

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
