#pragma once

// A test with a scratch folder for its tables, pager images, logs and databases, its files
// named with Qt.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "support/scratch_dir.h"

namespace tevra::test {

// The folder and its files; a fixture that derives from another one takes this beside it.
class ScratchFiles {
  public:
    QString folder() const { return QString::fromStdString(scratch_.path()); }
    QString path(const QString& name) const { return folder() + '/' + name; }

    static void writeFile(const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size()) << p.toStdString();
    }
    // Empty when the file cannot be read.
    static QByteArray readFile(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    ScratchDir scratch_;
};

class ScratchDirTest : public ::testing::Test, public ScratchFiles {};

}  // namespace tevra::test
