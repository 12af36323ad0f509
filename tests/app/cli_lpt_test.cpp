// tevra-cli with the parallel-port board on the virtual parallel port: the real ppdev code,
// preloaded with libtevra-vparport, and the real bit delay.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/cli_runner.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"

namespace tevra {
namespace {

using test::runCli;
using test::tableBytes;

// The search tries /dev/parport0..2 first; tests that search leave real ports alone.
bool machineHasParallelPorts() {
    // One existing device node among the three is enough; the tests that search then skip, so the
    // search never touches a real port.
    for (int n = 0; n < 3; ++n) {
        if (QFileInfo::exists(QString("/dev/parport%1").arg(n))) return true;
    }
    return false;
}

// Each test runs in its own scratch folder, where an empty file named parport0 is the port; env()
// points the preloaded library and the port search at it.
class CliLpt : public test::ScratchDirTest {
  protected:
    QString device() const { return path("parport0"); }
    // The device path has to exist before any run, because both --lpt and the port list name it.
    void SetUp() override { writeFile(device(), {}); }

    // The virtual port on device() with the pager image eeprom.bin, and `options`.
    QProcessEnvironment env(const QString& options = {}) {
        // Starts from the full environment so PATH and the rest still reach tevra-cli.
        auto e = QProcessEnvironment::systemEnvironment();
        // The preloaded library takes tevra-cli's ppdev calls and answers them from the image
        // named below.
        e.insert("LD_PRELOAD", tevra::testing::treeFile(TEVRA_VPARPORT_PATH));
        // A sanitizer build would otherwise refuse to start, since the preloaded library comes
        // before the sanitizer runtime.
        e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        e.insert("TEVRA_VPARPORT_DEVICE", device());
        e.insert("TEVRA_VPARPORT_IMAGE", path("eeprom.bin"));
        e.insert("TEVRA_VPARPORT_OPTIONS", options);
        // A path that does not exist comes first, so a search reports one port it could not open
        // before it tries device().
        e.insert("TEVRA_PARALLEL_PORTS", path("missing") + ":" + device());
        // Keeps serial ports from the calling shell out of the search and the port list.
        e.remove("TEVRA_SERIAL_PORTS");
        return e;
    }
};

TEST_F(CliLpt, WritesThenVerifiesReadsAndFindsADifference) {
    // The factory image with every third byte from 256 on changed by seed 5.
    const QByteArray table = tableBytes(5, 3);
    writeFile(path("t.tbl"), table);
    // 120 s, because each bit waits out the real delay.
    auto r = runCli({"write", path("t.tbl"), "--lpt", device()}, 120000, env());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.endsWith("Verify Success!\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Writing Now......."));
    // Only the first 912 bytes, the pager table, are compared with the image file.
    EXPECT_EQ(readFile(path("eeprom.bin")).left(912), table);

    r = runCli({"read", "--lpt", device(), path("r.tbl")}, 120000, env());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.endsWith("Read success!\n")) << r.err.toStdString();
    EXPECT_EQ(readFile(path("r.tbl")), table);

    // The "--lpt=DEVICE" spelling; flip-bit-at=700 makes the board return one altered byte, so
    // verify ends with status 3 and names byte 700.
    r = runCli({"verify", path("t.tbl"), "--lpt=" + device()}, 120000, env("flip-bit-at=700"));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("Verify Error!\n")) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("first difference at byte 700 (prompt row 22, character 3): "))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n1 byte differs\nprompt.")) << r.out.toStdString();
}

TEST_F(CliLpt, SearchWithoutABoardSaysSoAndNamesThePortsItCouldNotUse) {
    if (machineHasParallelPorts()) GTEST_SKIP() << "this machine has parallel ports";
    writeFile(path("eeprom.bin"), tableBytes(1, 3));
    // A bare --lpt starts the search over TEVRA_PARALLEL_PORTS; "absent" makes no board answer on
    // the virtual port.
    const auto r = runCli({"read", path("r.tbl"), "--lpt"}, 60000, env("absent"));
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    const QString err = QString::fromLocal8Bit(r.err);
    EXPECT_TRUE(err.contains(path("missing") + ": cannot open: No such file or directory"))
        << r.err.toStdString();
    EXPECT_TRUE(err.contains(device() + ": no board answers")) << r.err.toStdString();
    EXPECT_TRUE(err.contains("The Board is not responding!\n")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("r.tbl")));
}

TEST_F(CliLpt, PortsTellsWhetherTheBoardAnswersOrWhyThePortCannotBeUsed) {
    if (machineHasParallelPorts()) GTEST_SKIP() << "this machine has parallel ports";
    // Without an answering board anywhere the status says so too.
    const struct {
        const char* options;
        const char* state;
        int status;
    } cases[] = {
        {"", "board answers", 0},
        {"absent", "no board", 4},
        {"deny",
         "cannot open: Permission denied (add yourself to the lp group: sudo usermod -aG lp "
         "$USER, then log in again)",
         4},
    };
    // A denied port is told to join the device's group: the port device as the system makes
    // it, root's and the group lp's.
    const group* lp = ::getgrnam("lp");
    // Only a root run can hand the file to root and group lp with mode 0660; when root or lp is
    // missing, && stops before chown and chmod run.
    const bool asSystemPort =
        ::geteuid() == 0 && lp != nullptr &&
        ::chown(QFile::encodeName(device()).constData(), 0, lp->gr_gid) == 0 &&
        ::chmod(QFile::encodeName(device()).constData(), 0660) == 0;
    for (const auto& c : cases) {
        // Without such a device the lp hint is not the expected text, so the deny row is dropped.
        if (QByteArray(c.options) == "deny" && !asSystemPort) continue;
        const auto r = runCli({"ports"}, 60000, env(c.options));
        // An ASSERT, so the first wrong status ends the whole test instead of checking rows
        // against a wrong output.
        ASSERT_EQ(r.exitCode, c.status) << r.err.toStdString();
        const QString out = QString::fromLocal8Bit(r.out);
        QStringList lpt;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            // Keeps only the parallel-port rows and collapses their padding, so column widths do
            // not matter.
            if (line.startsWith(" LPT")) lpt << line.simplified();
        }
        // The missing path is not listed.
        EXPECT_EQ(lpt, QStringList{"LPT " + device() + " " + c.state}) << out.toStdString();
    }
}

}  // namespace
}  // namespace tevra
