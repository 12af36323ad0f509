/*
 * Checks the capcode part of the edit and dump commands. Each test starts from the factory table
 * written to f.tbl and runs the program through runCli. It judges the result by dump's text lines,
 * by the file's bytes, or by the status and stderr line of a refusal. The round-trip test builds
 * its expected bytes by making the same changes through CapcodeEditor on a factory image, so edit
 * must store exactly what the editor's rules store. Refusal tests check that FILE keeps its bytes
 * and that no -o output appears, and they tell a usage error (2) from a refused value or an
 * unusable file (1).
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/cli_runner.h"
#include "settings/capcode.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_entry.h"
#include "support/qt_test_support.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::runCli;

using test::bytesOf;

// Fixture giving each test a fresh factory table and a dump helper.
class CliCapcode : public test::ScratchDirTest {
  protected:
    // Path of f.tbl in the scratch folder. SetUp rewrites it, so no edit carries over from one
    // test to the next.
    QString file;

    void SetUp() override {
        file = path("f.tbl");
        writeFile(file, bytesOf(factoryImage()));
    }
    // Runs dump on path and returns stdout as Latin-1 text. A non-zero status is recorded as a
    // failure, but the text is still returned, so each caller's contains checks then fail with
    // their own line.
    QString dump(const QString& path) {
        const auto r = runCli({"dump", path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromLatin1(r.out);
    }
};

TEST_F(CliCapcode, DumpShowsTheCapcodeRowsOfTheFactoryTable) {
    const QString out = dump(file);
    for (const char* line : {
             "slot.00.capcode: 1234567\n",
             "slot.00.pair: Short\n",
             "slot.00.enabled: on\n",
             "slot.00.priority: off\n",
             "slot.00.type: -\n",
             "slot.01.enabled: off\n",
             "slot.01.type: Mail drop\n",
             "slot.15.capcode: 1234567\n",
             "last_usable_slot: 15\n",
             "frame: 0100\n",
             "frame.stored: 0100\n",
         }) {
        // Each line is matched with its newline, so "slot.00.capcode: 1234567" cannot match a
        // longer value.
        EXPECT_TRUE(out.contains(line)) << line;
    }
}

TEST_F(CliCapcode, DumpShowsTheComputedAndTheStoredFrame) {
    PagerTable t = factoryImage();
    t[147] = 0x00;
    t[146] = 0x80;
    setSlotEnabled(t, 1, true);
    t[177 + 8] |= 0x40;  // pair 1 Long, words fitting no range
    writeFile(file, bytesOf(t));
    const QString out = dump(file);
    // The computed frame is the same 0100 as for the untouched factory table, despite the stored
    // bytes and the changes to slots 1 and 2.
    EXPECT_TRUE(out.contains("frame: 0100\n"));
    // The file held 8000; dump shows the table as the window holds it once opened, and the
    // window's load stores the mask it computes.
    EXPECT_TRUE(out.contains("frame.stored: 0100\n"));
    EXPECT_TRUE(out.contains("config.144: ")) << "the bytes lines are there";
    EXPECT_TRUE(out.contains("slot.01.enabled: on\n"));
    EXPECT_TRUE(out.contains("slot.02.pair: Long\n"));
    EXPECT_TRUE(out.contains("slot.02.capcode: 0001234567\n")) << "carried over from slot 1";
    EXPECT_TRUE(out.contains("slot.03.capcode: -\n"));
}

TEST_F(CliCapcode, EditRoundTripsCapcodesOfEveryRange) {
    // pair.K sets slot 2K's pair, as edit --help says, so pair.1 is slot 2 and pair.6 is slot 12.
    // pair.4's "LONG" shows that the upper-case spelling is accepted. Slots 10, 11 and 14 stay
    // Short.
    const QStringList keys = {
        "pair.0=long", "capcode.0=4291000000",  "pair.1=long",  "capcode.2=2101249",
        "pair.2=long", "capcode.4=1075843073",  "pair.3=long",  "capcode.6=3223326721",
        "pair.4=LONG", "capcode.8=1075843072",  "capcode.10=1", "capcode.11=2031614",
        "pair.6=long", "capcode.12=3223326720", "capcode.14=2",
    };
    const QString out = path("out.tbl");
    const auto r = runCli(QStringList{"edit", file, "-o", out} + keys);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // An accepted edit prints nothing to stderr.
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_EQ(readFile(file), bytesOf(factoryImage())) << "-o leaves FILE alone";

    // The same changes made through the rules directly.
    PagerTable expected = factoryImage();
    {
        CapcodeEditor ed(expected);
        // Pairs are switched first, as the keys do, so the Long capcodes that follow fall in the
        // Long range.
        for (int k : {0, 1, 2, 3, 4, 6}) ed.selectPairType(k, PairType::Long);
        for (const auto& [s, text] :
             std::initializer_list<std::pair<int, const char*>>{{0, "4291000000"},
                                                                {2, "2101249"},
                                                                {4, "1075843073"},
                                                                {6, "3223326721"},
                                                                {8, "1075843072"},
                                                                {10, "1"},
                                                                {11, "2031614"},
                                                                {12, "3223326720"},
                                                                {14, "2"}}) {
            // ASSERT, because a refusal here would make the byte comparison below meaningless.
            ASSERT_TRUE(ed.enterCapcode(s, text).accepted()) << text;
        }
    }
    // Byte for byte: edit stores the same capcodes, pair bits and frame as the editor.
    EXPECT_EQ(readFile(out), bytesOf(expected));

    const QString d = dump(out);
    for (const char* line : {
             "slot.00.capcode: 4291000000\n",
             "slot.00.pair: Long\n",
             "slot.01.capcode: -\n",
             "slot.02.capcode: 0002101249\n",
             "slot.04.capcode: 1075843073\n",
             "slot.06.capcode: 3223326721\n",
             "slot.08.capcode: 1075843072\n",
             "slot.10.capcode: 0000001\n",
             "slot.11.capcode: 2031614\n",
             "slot.12.capcode: 3223326720\n",
             "slot.14.capcode: 0000002\n",
             "slot.14.pair: Short\n",
             "frame: 1000\n",
             "frame.stored: 1000\n",
             "config.176: 80 5F E6 C0 81 5E 7F 47",
         }) {
        // Widths follow the pair. Short capcodes print as 7 digits, so 1 shows as "0000001"; Long
        // ones print as 10, so 2101249 shows as "0002101249". Slot 1 is the hidden second row of
        // Long pair 0, so it shows "-".
        EXPECT_TRUE(d.contains(line)) << line;
    }
}

TEST_F(CliCapcode, EditInPlace) {
    // Without -o the edit goes back into FILE; the frame and its stored copy both follow the new
    // capcode.
    const auto r = runCli({"edit", file, "capcode.0=16"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString d = dump(file);
    EXPECT_TRUE(d.contains("slot.00.capcode: 0000016\n"));
    EXPECT_TRUE(d.contains("frame: 0002\n"));
    EXPECT_TRUE(d.contains("frame.stored: 0002\n"));
}

TEST_F(CliCapcode, RefusedValuesPrintTheWindowsMessageAndWriteNothing) {
    struct Case {
        QStringList keys;
        const char* message;
    } cases[] = {
        {{"capcode.3=abc"}, "Please insert a numeric!"},
        {{"capcode.3="}, "Please insert a numeric!"},
        {{"capcode.3=0"}, "Please insert a number between 1 to 2031615"},
        {{"capcode.0=4291000000"}, "Please insert a number between 1 to 2031615"},
        {{"pair.0=long", "capcode.0=4291000001"}, "Please insert a number between 1 to 4291000000"},
        {{"capcode.3=2031615"}, "Invalid Capcode!"},
        {{"pair.1=long", "capcode.2=2101248"}, "Invalid Capcode!"},
        {{"capcode.0=5", "capcode.3=-1"}, "Please insert a number between 1 to 2031615"},
        // Between two long ranges: nothing would be stored.
        {{"pair.0=long", "capcode.0=1075843072.5"}, "Invalid Capcode!"},
        {{"pair.0=long", "capcode.0=3223326720.5"}, "Invalid Capcode!"},
    };
    const QByteArray original = readFile(file);
    // A Short slot takes 1 to 2031615 and a Long one up to 4291000000. So 4291000000 is refused on
    // Short slot 0 but is the top of the Long range, and 4291000001 is one past it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(' ').toStdString());
        const QString out = path("out.tbl");
        // Every case runs both in place and with -o; neither run may change FILE or create
        // out.tbl.
        for (const bool inPlace : {true, false}) {
            const QStringList args = inPlace ? QStringList{"edit", file} + c.keys
                                             : QStringList{"edit", file, "-o", out} + c.keys;
            const auto r = runCli(args);
            EXPECT_FALSE(r.crashed);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
            // In the case "capcode.0=5 capcode.3=-1" the first key is valid, yet FILE stays
            // unchanged, so one refused key stops the whole edit.
            EXPECT_EQ(readFile(file), original);
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

// Found by fuzzing: slot 1's long flag makes the decode walk skip entry 2, and infinity typed
// there met the frame computation (a sanitizer with float-cast-overflow stops on it).
TEST_F(CliCapcode, InfinityInAnEntryTheDecodeWalkSkips) {
    PagerTable t = factoryImage();
    t[181] |= 0x40;
    t[115] |= 0x04;
    writeFile(file, bytesOf(t));
    // "1e400" is too large for a double and parses as infinity. It must be refused by the range
    // check with status 1 and one line naming the key.
    const auto r = runCli({"edit", file, "capcode.2=1e400"});
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tevra-cli: capcode.2=1e400: Please insert a number between 1 to 2031615\n");
    // FILE keeps the modified bytes written above.
    EXPECT_EQ(readFile(file), bytesOf(t));
}

TEST_F(CliCapcode, KeysAreAppliedInOrder) {
    // Keys are applied left to right. With pair 0 still Short, 3000000000 is past 2031615 and
    // refused, and the refusal leaves FILE unchanged for the next run.
    const auto refused = runCli({"edit", file, "capcode.0=3000000000", "pair.0=long"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains("Please insert a number between 1 to 2031615"));
    // Switching the pair first opens the Long range, so the same capcode is taken.
    const auto accepted = runCli({"edit", file, "pair.0=long", "capcode.0=3000000000"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    EXPECT_TRUE(dump(file).contains("slot.00.capcode: 3000000000\n"));
}

TEST_F(CliCapcode, PairChangeAppliesTheListRules) {
    ASSERT_EQ(runCli({"edit", file, "pair.0=long"}).exitCode, 0);
    QString d = dump(file);
    EXPECT_TRUE(d.contains("slot.00.capcode: 0002101249\n"));
    // The hidden second row shows nothing; its bits follow the first slot.
    EXPECT_TRUE(d.contains("slot.01.enabled: -\n"));
    EXPECT_TRUE(d.contains("slot.01.type: -\n"));
    EXPECT_TRUE(d.contains("config.112: 78 00 00 03 ")) << "slots 0 and 1 enabled";
    EXPECT_TRUE(d.contains("manual_write: off\n")) << "15 rows shown";
    EXPECT_TRUE(d.contains("frame: 0001\n"));
    EXPECT_TRUE(d.contains("frame.stored: 0001\n"));

    // Back to Short: both slots show 1234567 again, and slot 1 is shown as enabled.
    ASSERT_EQ(runCli({"edit", file, "pair.0=short"}).exitCode, 0);
    d = dump(file);
    EXPECT_TRUE(d.contains("slot.00.capcode: 1234567\n"));
    EXPECT_TRUE(d.contains("slot.01.capcode: 1234567\n"));
    EXPECT_TRUE(d.contains("slot.01.enabled: on\n"));
    EXPECT_TRUE(d.contains("manual_write: on\n")) << "16 rows shown";
    EXPECT_TRUE(d.contains("frame: 0100\n"));
}

TEST_F(CliCapcode, EntriesTheWindowDoesNotOffer) {
    PagerTable t = factoryImage();
    // After this change the program reports 7 as the last usable slot, as the second case's
    // message shows.
    t.SetField(62, 4, 7, 4);
    writeFile(file, bytesOf(t));
    const QByteArray original = readFile(file);
    struct Case {
        QStringList keys;
        const char* part;
    } cases[] = {
        {{"pair.0=long", "capcode.1=5"}, "hidden second slot of Long pair 0"},
        {{"capcode.9=5"}, "above the last usable slot 7"},
    };
    // Slot 9 lies above 7, and slot 1 is hidden by Long pair 0. Each refusal names the slot's
    // state in one stderr line and leaves FILE unchanged.
    for (const auto& c : cases) {
        const auto r = runCli(QStringList{"edit", file} + c.keys);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(c.part)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
        EXPECT_EQ(readFile(file), original);
    }
}

TEST_F(CliCapcode, UsageErrorsWriteNothing) {
    const QString shortFile = path("short.tbl");
    // The first 500 bytes of a table: too short, and refused with the length it has.
    writeFile(shortFile, bytesOf(factoryImage()).left(500));
    const QString out = path("out.tbl");
    // A key or argument the command does not know is a usage error (2); a value the
    // window's rules refuse and a file that cannot be used fail the operation (1).
    struct Case {
        QStringList args;
        const char* part;
        int status;
    } cases[] = {
        {{"edit", file, "-o", out, "colour.0=red"}, "unknown key 'colour.0'", 2},
        {{"edit", file, "-o", out, "capcode.16=5"}, "no slot 16", 2},
        {{"edit", file, "-o", out, "capcode.-1=5"}, "unknown key", 2},
        {{"edit", file, "-o", out, "capcode.x=5"}, "unknown key", 2},
        {{"edit", file, "-o", out, "pair.8=long"}, "no pair 8", 2},
        {{"edit", file, "-o", out, "pair.0=medium"}, "'medium' is no pair type", 1},
        {{"edit", file, "-o", out, "capcode.0"}, "is not KEY=VALUE", 2},
        {{"edit", file, "-o", out, "capcode.0=5", "bogus"}, "is not KEY=VALUE", 2},
        {{"edit", file, "-o", out}, "at least one KEY=VALUE", 2},
        {{"edit", path("missing.tbl"), "-o", out, "capcode.0=5"}, "cannot read", 1},
        {{"edit", shortFile, "-o", out, "capcode.0=5"}, "500 bytes long", 1},
        {{"edit", file, "-o", path("no/dir/out.tbl"), "capcode.0=5"}, "cannot write", 1},
    };
    const QByteArray original = readFile(file);
    // Slot 16 and pair 8 are refused as past the last index, and a negative or non-numeric index
    // is an unknown key. 'medium' is a refused value (1), not a usage error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.contains(c.part)) << r.err.toStdString();
        // Each refusal is exactly one stderr line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(readFile(file), original);
        // out.tbl is never created, whatever the failure.
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(CliCapcode, HelpAndUsage) {
    // Help for edit goes to stdout with status 0 and describes both slot.NN.pair and the pair.K
    // shorthand.
    const auto help = runCli({"edit", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("slot.NN.pair=Short|Long"));
    EXPECT_TRUE(help.out.contains("also pair.K for slot.2K.pair"));
    // The top-level help carries edit's full synopsis, the -o and --from options included.
    EXPECT_TRUE(runCli({"--help"}).out.contains("edit FILE [-o OUT] [--from DUMP|-] KEY=VALUE..."));
}

}  // namespace
}  // namespace tevra
