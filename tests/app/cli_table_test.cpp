#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/cli_runner.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::runCli;

QByteArray factoryBytes() {
    const PagerTable t = factoryImage();
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class CliTable : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

TEST_F(CliTable, FactoryWritesTheExactImage) {
    const QString file = path("f.tbl");
    const auto r = runCli({"factory", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, factoryBytes());
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0x04);
    // Nothing else left behind (no temporary file).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.tbl"});
}

TEST_F(CliTable, FactoryReplacesAnExistingFile) {
    const QString file = path("f.tbl");
    writeFile(file, QByteArray(2000, 'x'));
    ASSERT_EQ(runCli({"factory", file}).exitCode, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), factoryBytes());
}

TEST_F(CliTable, FactoryToAnUnwritablePathFails) {
    const QString targets[] = {path("no/such/dir/f.tbl"), dir.path()};
    for (const auto& target : targets) {
        const auto r = runCli({"factory", target});
        EXPECT_FALSE(r.crashed);
        EXPECT_NE(r.exitCode, 0) << target.toStdString();
        EXPECT_TRUE(r.err.startsWith("tevra-cli: cannot write")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

TEST_F(CliTable, DumpShowsRegionsAndFields) {
    const QString file = path("f.tbl");
    writeFile(file, factoryBytes());
    const auto r = runCli({"dump", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    const QString out = QString::fromLatin1(r.out);
    EXPECT_TRUE(out.contains("config.000: FF FF FF FF 00 02 36 A2 00 00 28 01 00 04 19 05\n"));
    EXPECT_TRUE(out.contains("prompt.256: 05 08 5A 45 4E 54 52 41 20 20"));
    EXPECT_TRUE(out.contains("tail.900: FF FF FF FF FF FF FF FF 0F 0F 0F 00\n"));
    EXPECT_TRUE(out.contains("slot.00.enabled: on\n"));
    EXPECT_TRUE(out.contains("slot.01.enabled: off\n"));
    EXPECT_TRUE(out.contains("reminder_duration: 2 minutes\n"));
    EXPECT_TRUE(out.contains("music_type: World Wild Music \n"));
    EXPECT_TRUE(out.contains("logo_font: Large Font\n"));
    EXPECT_TRUE(
        out.contains("\nband: 928-932MHz\nfrequency: 9310125\nbase_frequency: 9280125\n"
                     "pll_r: 2801\npll_n: 236A2\nincd: 4\nchannel: 25KHz\n"));
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.contains(": ")) << line.toStdString();
    }
}

TEST_F(CliTable, DumpOfAShortFileSaysWhatIsMissing) {
    const QString file = path("short.tbl");
    writeFile(file, factoryBytes().left(100));
    const auto r = runCli({"dump", file});
    EXPECT_FALSE(r.crashed);
    EXPECT_NE(r.exitCode, 0);
    const QString out = QString::fromLatin1(r.out);
    EXPECT_TRUE(out.contains("config.096: 11 80 02 06 -- -- --")) << out.left(800).toStdString();
    EXPECT_TRUE(out.contains("frequency_modification: on\n"));  // byte 54 is there
    EXPECT_FALSE(out.contains("slot.00.enabled"));              // byte 115 is not
    EXPECT_TRUE(r.err.contains("100 bytes long")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("bytes 100 to 911 are missing")) << r.err.toStdString();
}

TEST_F(CliTable, DumpErrors) {
    struct Case {
        QStringList args;
        const char* errorPart;
    };
    const QString longFile = path("long.tbl");
    writeFile(longFile, factoryBytes() + QByteArray(10, '\0'));
    const QString emptyFile = path("empty.tbl");
    writeFile(emptyFile, {});
    const Case cases[] = {
        {{"dump", path("missing.tbl")}, "no such file"},
        {{"dump", dir.path()}, "is a directory"},
        {{"dump", emptyFile}, "bytes 0 to 911 are missing"},
        {{"dump", longFile}, "922 bytes long"},
        {{"dump"}, "expected one FILE"},
        {{"dump", "a", "b"}, "expected one FILE"},
        {{"dump", "--bogus", "a"}, "Unknown option"},
    };
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_FALSE(r.crashed) << c.args.join(' ').toStdString();
        EXPECT_NE(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << r.err.toStdString();
    }
}

TEST_F(CliTable, UnknownCommandAndUsage) {
    EXPECT_EQ(runCli({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(runCli({}).exitCode, 2);
    const auto help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("factory FILE"));
}

}  // namespace
}  // namespace tevra
