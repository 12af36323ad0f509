#pragma once

// The job tests' bench: a scratch folder with a history file, a ward template (band,
// frequency, a group capcode in slot 2) and a job of N pagers from capcode 1234501 on.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSqlQuery>
#include <QString>

#include "app/cli_runner.h"
#include "history/history_store.h"
#include "support/scratch_fixture.h"

namespace tevra::test {

// The one number the history file `history` answers to `sql`; -1 when the file cannot be
// opened, -2 when the query fails.
inline int countIn(const QString& history, const QString& sql) {
    QString why;
    auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
    if (!store) return -1;
    QSqlQuery q(store->database());
    if (!q.exec(sql) || !q.next()) return -2;
    return q.value(0).toInt();
}

class WardJobTest : public ScratchDirTest {
  protected:
    QString history = path("history.sqlite");

    void SetUp() override {
        ASSERT_EQ(runCli({"factory", path("t.tbl")}).exitCode, 0);
        const auto r =
            runCli(QStringList{"edit", path("t.tbl"), "band=130-180MHz", "frequency=1520125",
                               "slot.02.capcode=1500000", "slot.02.enabled=on"} +
                   moreTemplateEdits());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // What a fixture adds to the ward template (KEY=VALUE as edit takes it).
    virtual QStringList moreTemplateEdits() const { return {}; }
    // A job of `rows` pagers, capcodes 1234501 on, and `extra` lines after them in its
    // manifest; the job file's path.
    QString job(int rows, const QByteArray& extra = {}) const {
        QByteArray csv = "slot.00.capcode\n";
        for (int i = 0; i < rows; ++i) csv += QByteArray::number(1234501 + i) + "\n";
        csv += extra;
        writeFile(path("ward.csv"), csv);
        writeFile(path("ward.job"), "name = Ward 3\ntemplate = t.tbl\nmanifest = ward.csv\n");
        return path("ward.job");
    }
    int count(const QString& sql) const { return countIn(history, sql); }
};

}  // namespace tevra::test
