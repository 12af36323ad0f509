// dump and edit speak the same language: a technician dumps a table, changes a few lines and
// applies them with edit --from.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "app/cli_runner.h"
#include "support/child_process.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::runCli;

// Each test starts from a fresh f.tbl holding the factory image and runs tevra-cli through runCli.
class CliKeys : public test::ScratchDirTest {
  protected:
    QString file;

    void SetUp() override {
        file = path("f.tbl");
        const PagerTable t = factoryImage();
        // The first 912 bytes of the image are written as the table file.
        writeFile(file, QByteArray(reinterpret_cast<const char*>(t.data()), 912));
    }
    // Fails the test unless dump exits 0, but still returns whatever stdout held.
    QByteArray dump(const QString& path) {
        const auto r = runCli({"dump", path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }
    // `text` with the line of `key` given `value`.
    static QByteArray withLine(QByteArray text, const QByteArray& key, const QByteArray& value) {
        // Searching for newline, key and ": " matches the key only at the start of a line, so a
        // search for capcode does not hit slot.04.capcode, and a key on the very first line is
        // never found. For key band and text "...\nband: 928-932MHz\nfrequency...", at is the
        // newline before band and end is the newline after its value. The result keeps everything
        // but that value, which is replaced by the new one.
        const qsizetype at = text.indexOf("\n" + key + ": ");
        EXPECT_GE(at, 0) << key.toStdString();
        const qsizetype end = text.indexOf('\n', at + 1);
        return text.left(at + 1) + key + ": " + value + text.mid(end);
    }
    // Applies `edits` to a copy of the factory file with edit; returns the copy's path.
    QString edited(const QString& name, const QStringList& edits) {
        const QString out = path(name);
        // The -o path receives the result; edit must exit 0 for the copy to count.
        const auto r = runCli(QStringList{"edit", file, "-o", out} + edits);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }
};

// A dump read back with edit --from must leave the file byte for byte as it was. This is checked
// both for the factory table and for one with many settings changed from it.
TEST_F(CliKeys, ADumpAppliedToItsOwnFileChangesNoByte) {
    const QString tables[] = {
        file,
        edited("a.tbl", {"pair.0=long", "capcode.0=3000000000", "band=400-499MHz",
                         "frequency=4500125", "mail_alert=on", "slot.03.mail_alert=1 sec",
                         "paging_display=Direct", "direct_show_lamp=on"}),
    };
    for (const QString& t : tables) {
        const QString d = path("d.txt");
        writeFile(d, dump(t));
        const QByteArray before = readFile(t);
        // Applied in place, onto the very file the dump came from.
        const auto r = runCli({"edit", t, "--from", d});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(readFile(t), before);
    }
}

// Seven lines of a dump are changed and applied. The dump afterwards must show them, along with
// lines that follow from them: pll_n, which nothing sets, and slot.05.capcode, expected to show -
// once slot.04 pairs Long.
TEST_F(CliKeys, ChangedLinesOfADumpAreApplied) {
    QByteArray d = dump(file);
    d = withLine(d, "band", "130-180MHz");
    d = withLine(d, "frequency", "1520125");
    d = withLine(d, "slot.04.pair", "Long");
    d = withLine(d, "slot.04.capcode", "3000000000");
    d = withLine(d, "slot.02.enabled", "on");
    d = withLine(d, "music_type", "Taiwan Music");
    d = withLine(d, "logo_font", "Small Font");
    const QString dumpFile = path("d.txt");
    writeFile(dumpFile, d);
    const auto r = runCli({"edit", file, "--from", dumpFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QByteArray after = dump(file);
    for (const char* line :
         {"band: 130-180MHz\n", "frequency: 1520125\n", "pll_n: 9084\n", "slot.04.pair: Long\n",
          "slot.04.capcode: 3000000000\n", "slot.05.capcode: -\n", "slot.02.enabled: on\n",
          "music_type: Taiwan Music\n", "logo_font: Small Font\n"}) {
        EXPECT_TRUE(after.contains(line)) << line;
    }
}

// The dump of one pager brings another to the same settings; the same lines on stdin.
TEST_F(CliKeys, TheSettingsOfOneTableCarryOverToAnother) {
    // Edits a.tbl, then feeds its dump on stdin to edit --from - for the factory file. Both the
    // resulting dump and every byte must then match a.tbl.
    const QString a = edited(
        "a.tbl", {"pair.1=long", "capcode.2=123456789", "mail_alert=on",
                  "slot.05.mail_alert=16 sec", "paging_display=Direct", "direct_show_lamp=on",
                  "band=130-180MHz", "frequency=1370000", "read_time_out=30 sec"});
    const QByteArray want = dump(a);
    tevra::test::ChildProcess p;
    p.start(tevra::testing::treeFile(TEVRA_CLI_PATH), {"edit", file, "--from", "-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write(want);
    // Closing the write channel gives edit the end of input it needs before it can finish.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(dump(file), want);
    EXPECT_EQ(readFile(file), readFile(a));
}

// Each refused key must exit 1 with exactly the given stderr line and leave the file unchanged, so
// every case starts from the factory table. For frequency=9320001 no band is given, so the quoted
// range is that of the factory band, 928-932MHz.
TEST_F(CliKeys, FrequencyKeysRefuseAsTheWindowDoes) {
    struct Case {
        QStringList keys;
        const char* stderrLine;
    } cases[] = {
        {{"frequency=9320001"},
         "tevra-cli: frequency=9320001: Frequency setting error(9280000 < = Frequency < "
         "=9320000 )\n"},
        {{"band=130-180MHz", "frequency=1800001"},
         "tevra-cli: frequency=1800001: Frequency setting error(1300000 < = Frequency < "
         "=1800000 )\n"},
        {{"band=130-180MHz", "frequency=1520025"},
         "tevra-cli: frequency=1520025: Channel Spacing Error!\n"},
        {{"frequency=9280000"}, "tevra-cli: frequency=9280000: Channel Spacing Error!\n"},
        {{"frequency=4.5e"}, "tevra-cli: frequency=4.5e: Please insert a decimal numeric!\n"},
        // Keys apply in order: the frequency is tested against the band still selected.
        {{"frequency=4500125", "band=400-499MHz"},
         "tevra-cli: frequency=4500125: Frequency setting error(9280000 < = Frequency < "
         "=9320000 )\n"},
        {{"band=400"},
         "tevra-cli: band=400: '400' is no item of band: 130-180MHz, 400-499MHz, "
         "928-932MHz\n"},
    };
    const QByteArray original = readFile(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(' ').toStdString());
        const auto r = runCli(QStringList{"edit", file} + c.keys);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.stderrLine);
        EXPECT_EQ(readFile(file), original);
    }
    // Band first, then frequency, is accepted, and the dump shows base_frequency following the
    // frequency.
    const auto ok = runCli({"edit", file, "band=400-499MHz", "frequency=4500125"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(dump(file).contains("\nfrequency: 4500125\nbase_frequency: 4500125\n"));
}

// An error in a --from file names the file and line, yields a single stderr line, and leaves the
// table unchanged whatever the status. The last case is 2 << 20 = 2097152 bytes of '#', which
// would all be note lines, so only its size can refuse it.
TEST_F(CliKeys, FromErrorsWriteNothing) {
    struct Case {
        QByteArray lines;
        const char* part;
        int status;  // a line that is no setting is a usage error, as on the command line
    } cases[] = {
        {"band: 928-932MHz\ncolour: red\n", "d.txt:2: unknown key 'colour'", 2},
        {"# a note\n\nslot.03.enabled on\n", "d.txt:3: 'slot.03.enabled on' is not KEY: VALUE", 2},
        {"slot.03.enabled: on\nfrequency: 9320001\n",
         "d.txt:2: frequency=9320001: Frequency setting error(9280000 < = Frequency < =9320000 )",
         1},
        {"slot.00.type=Mail drop\n",
         "d.txt:1: slot.00.type=Mail drop: the window does not offer slot.00.type", 1},
        {QByteArray(2 << 20, '#'), "larger than", 1},
    };
    const QByteArray original = readFile(file);
    const QString d = path("d.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        writeFile(d, c.lines);
        const auto r = runCli({"edit", file, "--from", d});
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.contains(c.part)) << r.err.toStdString();
        // A count of one newline means exactly one message line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(readFile(file), original);
    }
    // A --from file that does not exist is a failure (1), not a usage error.
    const auto missing = runCli({"edit", file, "--from", path("none.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("cannot read")) << missing.err.toStdString();

    // Command-line keys come after the lines of --from, and a key dump only shows is refused.
    writeFile(d, "slot.03.enabled: on\r\n");
    // The CRLF line is read like any other, and slot.03.enabled=off on the command line overrides
    // the on from the file.
    EXPECT_EQ(runCli({"edit", file, "--from", d, "slot.03.enabled=off"}).exitCode, 0);
    EXPECT_TRUE(dump(file).contains("slot.03.enabled: off\n"));
    // pll_n appears in the dump but cannot be set, so giving it is refused with status 2.
    const auto shownOnly = runCli({"edit", file, "pll_n=236A2"});
    EXPECT_EQ(shownOnly.exitCode, 2)
        << "a key on the command line that nothing sets is a usage error";
    EXPECT_TRUE(shownOnly.err.contains("pll_n is shown by dump only")) << shownOnly.err.data();
}

TEST_F(CliKeys, EditHelpListsEveryKeyDumpPrintsThatCanBeSet) {
    const auto help = runCli({"edit", "--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Every settable key must appear in edit's help with its values. The music_type part ends in a
    // newline, so its value list must stop there.
    for (const char* part : {"band=130-180MHz|400-499MHz|928-932MHz",
                             "frequency=NNNNNNN",
                             "slot.NN.capcode=NUMBER",
                             "also capcode.N",
                             "slot.NN.pair=Short|Long",
                             "pair.K",
                             "slot.NN.enabled=on|off",
                             "slot.NN.mail_alert=Beep|1 sec|16 sec",
                             "mail_alert=on|off",
                             "music_type=Taiwan Music|World Wild Music\n",
                             "logo_font=Large Font|Small Font",
                             "manual_write=on|off",
                             "--from",
                             "base_frequency",
                             "language=English|Spainish|French|Portuguese",
                             "logo=\"TEXT\"",
                             "prompt.NN=\"TEXT\"",
                             "logo_align=left|center|right",
                             "prompt.NN.align=left|center|right",
                             "personal_alert=continuous|2 second|8 second|16 second|32 second",
                             "lockout=disable|",
                             "lockout_period=30 seconds|",
                             "contrast=1..8",
                             "password=NNNN"}) {
        EXPECT_TRUE(help.out.contains(part)) << part;
    }
}

}  // namespace
}  // namespace tevra
