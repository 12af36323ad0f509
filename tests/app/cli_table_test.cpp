/*
 * Runs the command-line program end to end on its table commands through runCli and runCliBytes,
 * with each test working in its own scratch folder. Each test prepares files in that folder, runs
 * factory, dump, edit, write or verify, and checks the exit status, stdout, stderr and what is
 * left on disk. Expected contents come from factoryBytes, which is built from factoryImage. The
 * output and input tests build symlinks, FIFOs, device nodes and read-only files, and require a
 * one-line refusal that leaves each of them as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/cli_runner.h"
#include "support/qt_test_support.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::runCli;
using test::runCliBytes;

// Copies the factory PagerTable into a QByteArray so it can be compared with file contents or
// written with writeFile.
QByteArray factoryBytes() {
    const PagerTable t = factoryImage();
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
}

using CliTable = test::ScratchDirTest;

TEST_F(CliTable, FactoryWritesTheExactImage) {
    const QString file = path("f.tbl");
    const auto r = runCli({"factory", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, factoryBytes());
    // One byte is also pinned to a literal, because comparing with factoryBytes alone would still
    // pass if factoryImage itself changed.
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0x04);
    // Nothing else left behind (no temporary file).
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"f.tbl"});
}

TEST_F(CliTable, FactoryReplacesAnExistingFile) {
    const QString file = path("f.tbl");
    // The 2000-byte filler is longer than the image. An in-place overwrite would leave a stale
    // tail, so an exact match proves the file was replaced.
    writeFile(file, QByteArray(2000, 'x'));
    ASSERT_EQ(runCli({"factory", file}).exitCode, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), factoryBytes());
}

TEST_F(CliTable, FactoryToAnUnwritablePathFails) {
    // Two failures are tried: a parent directory that does not exist, and a target that is itself
    // a directory.
    const QString targets[] = {path("no/such/dir/f.tbl"), folder()};
    for (const auto& target : targets) {
        const auto r = runCli({"factory", target});
        EXPECT_FALSE(r.crashed);
        EXPECT_NE(r.exitCode, 0) << target.toStdString();
        EXPECT_TRUE(r.err.startsWith("tevra-cli: cannot write")) << r.err.toStdString();
        // The refusal must fit on exactly one line.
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
    // Regions print as name.offset rows. Here tail.900 holds 12 bytes, 900 to 911, so it ends on
    // the last byte of the 912-byte image.
    EXPECT_TRUE(out.contains("tail.900: FF FF FF FF FF FF FF FF 0F 0F 0F 00\n"));
    EXPECT_TRUE(out.contains("slot.00.enabled: on\n"));
    EXPECT_TRUE(out.contains("slot.01.enabled: off\n"));
    EXPECT_TRUE(out.contains("reminder_duration: 2 minutes\n"));
    EXPECT_TRUE(out.contains("music_type: World Wild Music \n"));
    EXPECT_TRUE(out.contains("logo_font: Large Font\n"));
    // The decoded frequency fields must appear consecutively and in this order, not merely
    // somewhere in the output.
    EXPECT_TRUE(
        out.contains("\nband: 928-932MHz\nfrequency: 9310125\nbase_frequency: 9280125\n"
                     "pll_r: 2801\npll_n: 236A2\nincd: 4\nchannel: 25KHz\n"));
    // Every non-empty line is "key: value", so the output can be parsed line by line.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.contains(": ")) << line.toStdString();
    }
}

TEST_F(CliTable, DumpOfAShortFileSaysWhatIsMissing) {
    const QString file = path("short.tbl");
    // Keeping 100 bytes cuts the config.096 row after bytes 96 to 99. That row therefore shows
    // four values and then "--" for each byte that is absent.
    writeFile(file, factoryBytes().left(100));
    const auto r = runCli({"dump", file});
    EXPECT_FALSE(r.crashed);
    EXPECT_NE(r.exitCode, 0);
    const QString out = QString::fromLatin1(r.out);
    EXPECT_TRUE(out.contains("config.096: 11 80 02 06 -- -- --")) << out.left(800).toStdString();
    EXPECT_TRUE(out.contains("frequency_modification: on\n"));  // byte 54 is there
    EXPECT_FALSE(out.contains("slot.00.enabled"));              // byte 115 is not
    // Dump still prints what it can, but reports the size and the missing range and exits
    // non-zero.
    EXPECT_TRUE(r.err.contains("100 bytes long")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("bytes 100 to 911 are missing")) << r.err.toStdString();
}

TEST_F(CliTable, DumpErrors) {
    struct Case {
        QStringList args;
        const char* errorPart;
    };
    const QString longFile = path("long.tbl");
    // 912 bytes plus 10 gives 922, which must be rejected as too long.
    writeFile(longFile, factoryBytes() + QByteArray(10, '\0'));
    const QString emptyFile = path("empty.tbl");
    // An empty file is reported as missing the whole range, 0 to 911.
    writeFile(emptyFile, {});
    const Case cases[] = {
        {{"dump", path("missing.tbl")}, "no such file"},
        {{"dump", folder()}, "is a directory"},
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

// lstat does not follow symlinks, so the checks see the link itself. Its result is ignored, so a
// missing path yields a zeroed struct with st_mode 0.
struct stat lstatOf(const QString& path) {
    struct stat st {};
    ::lstat(path.toLocal8Bit().constData(), &st);
    return st;
}

// Saving goes to a regular file or to none: a symlink is followed, anything else is refused
// with one line and status 1, and the thing at the path stays what it was.
TEST_F(CliTable, OutputPathsOfEveryKind) {
    // make runs after the folder has been emptied, builds the target and returns its path. check
    // runs after the command.
    struct Case {
        const char* what;
        std::function<QString()> make;  // the output path
        const char* error;              // nullptr: saved
        std::function<void()> check;
        // Creating a character device needs privileges, so this case is skipped for non-root
        // users.
        bool needsRoot = false;
    };
    const QByteArray old(912, '\x11');
    const Case cases[] = {
        {"a new file", [&] { return path("new.tbl"); }, nullptr,
         [&] { EXPECT_EQ(lstatOf(path("new.tbl")).st_mode & 07777, 0600u); }},
        {"a 0600 file",
         [&] {
             writeFile(path("t.tbl"), old);
             QFile::setPermissions(path("t.tbl"), QFile::ReadOwner | QFile::WriteOwner);
             return path("t.tbl");
         },
         nullptr, [&] { EXPECT_EQ(lstatOf(path("t.tbl")).st_mode & 07777, 0600u); }},
        {"a symlink to a table",
         [&] {
             writeFile(path("real.tbl"), old);
             // The link target is relative, so it resolves inside the scratch folder.
             QFile::link("real.tbl", path("link.tbl"));
             return path("link.tbl");
         },
         nullptr,
         [&] {
             EXPECT_TRUE(S_ISLNK(lstatOf(path("link.tbl")).st_mode));
             // Saving through the link must write the target and leave the link a link.
             EXPECT_EQ(readFile(path("real.tbl")), factoryBytes());
         }},
        {"a dangling symlink",
         [&] {
             // The target does not exist, so saving must create absent.tbl through the link.
             QFile::link("absent.tbl", path("link.tbl"));
             return path("link.tbl");
         },
         nullptr,
         [&] {
             EXPECT_TRUE(S_ISLNK(lstatOf(path("link.tbl")).st_mode));
             EXPECT_EQ(readFile(path("absent.tbl")), factoryBytes());
         }},
        {"a character device",
         [&] {
             // A /dev/null of our own: were it replaced, nothing else would be.
             ::mknod(path("null").toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3));
             return path("null");
         },
         "is not a regular file (a character device)",
         [&] { EXPECT_TRUE(S_ISCHR(lstatOf(path("null")).st_mode)); }, true},
        {"a FIFO",
         [&] {
             ::mkfifo(path("fifo").toLocal8Bit().constData(), 0644);
             return path("fifo");
         },
         "is not a regular file (a FIFO)",
         [&] { EXPECT_TRUE(S_ISFIFO(lstatOf(path("fifo")).st_mode)); }},
        {"a read-only file",
         [&] {
             writeFile(path("ro.tbl"), old);
             // Owner and others may read but nobody may write. The case expects "is read-only" and
             // the old contents kept.
             QFile::setPermissions(path("ro.tbl"), QFile::ReadOwner | QFile::ReadOther);
             return path("ro.tbl");
         },
         "is read-only", [&] { EXPECT_EQ(readFile(path("ro.tbl")), old); }},
    };
    // Every case runs once for factory and once for edit, so both commands' saving is held to the
    // same rules.
    for (const char* command : {"factory", "edit"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command) + " to " + c.what);
            if (c.needsRoot && ::geteuid() != 0) continue;
            // Hidden and system entries are removed too: FIFOs, devices, links and leftover
            // dot-files. QFile::link would fail if the previous case's link were still there.
            for (const QString& name : QDir(folder()).entryList(
                     QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden)) {
                QFile::remove(path(name));
            }
            // edit needs a valid input table on every round, because the folder was just emptied.
            writeFile(path("in.tbl"), factoryBytes());
            const QString out = c.make();
            const auto r = std::string(command) == "factory"
                               ? runCli({"factory", out})
                               : runCli({"edit", path("in.tbl"), "-o", out, "capcode.0=1234567"});
            EXPECT_FALSE(r.crashed);
            if (c.error) {
                EXPECT_EQ(r.exitCode, 1);
                // The message is matched exactly: the program name, the output path and the
                // reason, on one line.
                EXPECT_EQ(
                    r.err.toStdString(),
                    QString("tevra-cli: cannot write %1: %2\n").arg(out, c.error).toStdString());
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            }
            c.check();
            // No hidden ".*.tmp" may remain, whether the save succeeded or was refused.
            EXPECT_TRUE(QDir(folder()).entryList({".*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

// Every command that reads a FILE takes only a regular file, and never waits on one.
TEST_F(CliTable, InputsThatAreNoRegularFiles) {
    ::mkfifo(path("fifo").toLocal8Bit().constData(), 0644);
    // The link leads to the FIFO, so a reader that follows links must still refuse the FIFO.
    QFile::link("fifo", path("fifolink"));
    const bool root = ::geteuid() == 0;
    // As root, a private character device node is made. Otherwise the system's /dev/zero takes its
    // place.
    if (root) ::mknod(path("zero").toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 5));
    writeFile(path("t.tbl"), factoryBytes());
    const struct {
        QString path;
        const char* error;
    } inputs[] = {
        {path("fifo"), "is not a regular file (a FIFO)"},
        {path("fifolink"), "is not a regular file (a FIFO)"},
        {root ? path("zero") : QString("/dev/zero"), "is not a regular file (a character device)"},
        {"/proc/self/status", "is not a regular file (its contents do not match its size)"},
        {folder(), "is a directory"},
    };
    for (const auto& in : inputs) {
        // Each refused input is tried in every reading position, including the second file taken
        // by edit --from.
        for (const QStringList& args :
             {QStringList{"dump", in.path}, QStringList{"edit", in.path, "capcode.0=5"},
              QStringList{"write", in.path}, QStringList{"verify", in.path},
              QStringList{"edit", path("t.tbl"), "--from", in.path}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            // The time limit makes a command that blocks on the FIFO or reads an endless device
            // end as crashed, instead of stalling the suite.
            const auto r = runCli(args, 10000);
            EXPECT_FALSE(r.crashed) << "it hung or crashed";
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(
                r.err.toStdString(),
                QString("tevra-cli: cannot read %1: %2\n").arg(in.path, in.error).toStdString());
            // The refusal must come before any output, so nothing partial reaches stdout.
            EXPECT_TRUE(r.out.isEmpty()) << "nothing is printed before the refusal";
        }
    }
    // After every attempt the FIFO is still a FIFO and t.tbl is untouched, even by edit --from.
    EXPECT_TRUE(S_ISFIFO(lstatOf(path("fifo")).st_mode));
    EXPECT_EQ(readFile(path("t.tbl")), factoryBytes());
}

// A file name is the bytes the system gave, whether or not they are UTF-8.
TEST_F(CliTable, FileNamesThatAreNotUtf8) {
    // runCliBytes passes std::string arguments as raw bytes, so names need not be valid UTF-8.
    const std::string base = folder().toStdString() + "/";
    const std::string name = "nf\xff.tbl";
    // This name holds byte sequences that do not form valid UTF-8.
    const std::string other = "caf\xe9-\xc3(.tbl";
    const auto made = runCliBytes({"factory", base + name});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const auto dumped = runCliBytes({"dump", base + name});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    EXPECT_TRUE(dumped.out.contains("config.000: FF FF FF FF"));
    const auto edited = runCliBytes({"edit", base + name, "-o", base + other, "capcode.0=16"});
    EXPECT_EQ(edited.exitCode, 0) << edited.err.toStdString();
    // A missing file whose name contains a non-UTF-8 byte checks how the error message shows that
    // byte.
    const auto missing = runCliBytes({"dump", base + "gone\xff.tbl"});
    EXPECT_EQ(missing.exitCode, 1);
    // In a message the byte that is no UTF-8 is shown, not sent to the terminal.
    EXPECT_EQ(missing.err.toStdString(),
              "tevra-cli: cannot read " + base + "gone\\xFF.tbl: no such file\n");

    std::vector<std::string> names;
    // std::filesystem gives native byte names, so the comparison does not depend on Qt's decoding.
    for (const auto& e : std::filesystem::directory_iterator(base)) {
        names.push_back(e.path().filename().native());
    }
    std::sort(names.begin(), names.end());
    // Exactly the two created files must exist, with their names byte for byte. Sorted, "c" comes
    // before "n".
    EXPECT_EQ(names, (std::vector<std::string>{other, name}));
}

TEST_F(CliTable, UnknownCommandAndUsage) {
    // Usage errors exit with 2, apart from the 1 used for file errors.
    EXPECT_EQ(runCli({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(runCli({}).exitCode, 2);
    const auto help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("factory FILE"));
}

// --commands is where the man page and the package check take the commands from: it lists each
// command the usage shows, and each answers its own --help.
TEST_F(CliTable, CommandsListsEveryCommandOfTheUsage) {
    const auto listed = runCli({"--commands"});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.err, "");
    const QStringList commands = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts);
    QStringList usage;
    const QString help = QString::fromUtf8(runCli({"--help"}).out);
    // Takes the text after "Commands:\n" up to the first blank line.
    const QString section = help.section("Commands:\n", 1).section("\n\n", 0, 0);
    for (const QString& line : section.split('\n')) {
        // "  NAME ARGS": a command (again for its subcommands); deeper lines go on with it.
        if (!line.startsWith("  ") || line.startsWith("   ")) continue;
        const QString name = line.mid(2).section(' ', 0, 0);
        // Only consecutive repeats are merged, so a command that spans several usage lines is
        // counted once.
        if (usage.isEmpty() || usage.last() != name) usage << name;
    }
    // The list must match the usage in both content and order.
    EXPECT_EQ(commands, usage);
    EXPECT_TRUE(commands.contains("verify"));
    for (const QString& c : commands) {
        const auto r = runCli({c, "--help"});
        EXPECT_EQ(r.exitCode, 0) << c.toStdString();
        // Each command's own help must begin with its usage line.
        EXPECT_TRUE(r.out.startsWith("Usage: tevra-cli " + c.toUtf8())) << c.toStdString();
    }
}

}  // namespace
}  // namespace tevra
