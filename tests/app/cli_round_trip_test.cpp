// tevra-cli dump FILE | tevra-cli edit OTHER --from - gives OTHER the settings of FILE, byte for
// byte: from the factory table to one with every setting changed, and back.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <QThread>

#include <algorithm>

#include "app/cli_runner.h"
#include "keys/setting_keys.h"
#include "support/child_process.h"
#include "support/qt_test_support.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace tevra {
namespace {

using keys::EditSession;
using keys::SettingKey;
using keys::settingKeys;

// Values worth trying for key `k`: the items its help line lists, or for a key that takes a
// number or a text, values of that kind.
std::vector<std::string> candidates(const SettingKey& k) {
    const std::string& n = k.name;
    auto endsWith = [&n](std::string_view s) {
        return n.size() >= s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".capcode")) return {"0100016", "3000000000"};
    if (n == "frequency") return {"9295625", "4500125", "1520125"};
    if (n == "logo") return {"  NEW LOGO  "};
    if (n.rfind("prompt.", 0) == 0 && !endsWith(".align")) return {" CHANGED " + n.substr(7)};
    if (n == "password") return {"2580"};
    if (n == "contrast") return {"6"};
    const std::string line = k.help.substr(0, k.help.find('\n'));
    const auto eq = line.find('=');
    std::vector<std::string> items;
    if (eq == std::string::npos) return items;
    std::string rest = line.substr(eq + 1);
    for (std::size_t at = 0; at <= rest.size();) {
        const auto bar = std::min(rest.find('|', at), rest.size());
        items.push_back(rest.substr(at, bar - at));
        at = bar + 1;
    }
    return items;
}

// The factory table with each key in turn given the first value that the window's rules take
// and that changes what the key shows. `unchanged` gets the keys no value changed.
PagerTable everySettingChanged(std::vector<std::string>* unchanged) {
    PagerTable changed = factoryImage();
    for (const SettingKey& k : settingKeys().all()) {
        if (!k.apply) continue;
        PagerTable now = changed;
        const std::string before = k.show(EditSession(now));
        bool done = false;
        for (const std::string& v : candidates(k)) {
            PagerTable trial = changed;
            EditSession s(trial);
            if (!k.apply(s, v).empty() || k.show(s) == before) continue;
            changed = trial;
            done = true;
            break;
        }
        if (!done) unchanged->push_back(k.name);
    }
    return changed;
}

using test::bytesOf;

class CliRoundTrip : public test::ScratchDirTest {
  protected:
    QString write(const QString& name, const PagerTable& t) {
        const QString file = path(name);
        writeFile(file, bytesOf(t));
        return file;
    }

    // dump FILE | edit OTHER --from -, through a pipe between the two programs, OTHER a new
    // file holding `onto`; returns OTHER.
    QString pipeOnto(const QString& file, const PagerTable& onto) {
        QString other = write("other.tbl", onto);
        tevra::test::ChildProcess dump;
        tevra::test::ChildProcess edit;
        dump.setStandardOutputProcess(&edit);
        dump.start(tevra::testing::treeFile(TEVRA_CLI_PATH), {"dump", file});
        edit.start(tevra::testing::treeFile(TEVRA_CLI_PATH), {"edit", other, "--from", "-"});
        EXPECT_TRUE(dump.waitForFinished(60000));
        EXPECT_TRUE(edit.waitForFinished(60000));
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        EXPECT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
        return other;
    }
};

TEST_F(CliRoundTrip, EverySettingCarriesOverBothWays) {
    std::vector<std::string> unchanged;
    const PagerTable changed = everySettingChanged(&unchanged);
    // Keys no value can change in a table where the others have changed: the hidden second
    // slot of a Long pair, an alert length of a slot that is no mail drop, options the layout
    // takes away. The rest must all have changed.
    for (const std::string& k : unchanged) {
        const bool hidden = k.rfind("slot.", 0) == 0 || k == "manual_write";
        EXPECT_TRUE(hidden) << k << " kept its factory value";
    }
    for (const char* k :
         {"language", "logo", "logo_align", "prompt.01", "prompt.28", "prompt.14.align",
          "personal_alert", "lockout", "lockout_period", "contrast", "password", "logo_font",
          "date_display", "band", "frequency"}) {
        EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), k), 0) << k;
    }

    const PagerTable factory = factoryImage();
    const struct {
        const char* name;
        const PagerTable& from;
        const PagerTable& to;
    } trips[] = {{"changed onto factory", changed, factory},
                 {"factory onto changed", factory, changed},
                 {"changed onto changed", changed, changed}};
    for (const auto& t : trips) {
        SCOPED_TRACE(t.name);
        const QString file = write("file.tbl", t.from);
        const QString other = pipeOnto(file, t.to);
        const QByteArray want = bytesOf(t.from);
        const QByteArray got = readFile(other);
        ASSERT_EQ(got.size(), 912);
        for (int i = 0; i < 912; ++i) {
            EXPECT_EQ(static_cast<std::uint8_t>(got[i]), static_cast<std::uint8_t>(want[i]))
                << "byte " << i;
        }
        EXPECT_EQ(test::runCli({"dump", other}).out, test::runCli({"dump", file}).out);
    }
}

// A dump that reaches stdin in pieces, as a pipe hands it over, is read to its end.
TEST_F(CliRoundTrip, StdinArrivingInPiecesIsReadWhole) {
    const PagerTable factory = factoryImage();
    const QString file = write("file.tbl", factory);
    const QString edited = write("edited.tbl", factory);
    ASSERT_EQ(test::runCli({"edit", edited, "prompt.28=LAST ROW", "password=0042"}).exitCode, 0);
    const QByteArray lines = test::runCli({"dump", edited}).out;
    ASSERT_GT(lines.size(), 4000);
    tevra::test::ChildProcess edit;
    edit.start(tevra::testing::treeFile(TEVRA_CLI_PATH), {"edit", file, "--from", "-"});
    ASSERT_TRUE(edit.waitForStarted());
    const qsizetype half = lines.size() / 2;
    edit.write(lines.left(half));
    ASSERT_TRUE(edit.waitForBytesWritten());
    QThread::msleep(300);
    edit.write(lines.mid(half));
    edit.closeWriteChannel();
    ASSERT_TRUE(edit.waitForFinished(60000));
    EXPECT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(file), readFile(edited));
}

// A value the window refuses ends the edit with the window's message and status 1; the file
// keeps every byte, also when the refused line comes through --from after accepted ones.
TEST_F(CliRoundTrip, PromptAndStatusRefusalsWriteNothing) {
    const QString file = write("file.tbl", factoryImage());
    const QByteArray original = readFile(file);
    const struct {
        QStringList args;
        QByteArray stdinText;
        const char* stderrLine;
    } cases[] = {
        {{"password=12a"}, {}, "tevra-cli: password=12a: Please insert a decimal numeric!\n"},
        {{"password=10000"},
         {},
         "tevra-cli: password=10000: Please insert a number between 0000 to 9999\n"},
        {{"contrast=9"},
         {},
         "tevra-cli: contrast=9: '9' is no contrast: the slider runs from 1 to 8\n"},
        {{"prompt.3=\xE2\x82\xAC"},
         {},
         "tevra-cli: prompt.3=\xE2\x82\xAC: Please insert Latin-1 characters only!\n"},
        {{"logo=SIXTEEN CHARS..."},
         {},
         "tevra-cli: logo=SIXTEEN CHARS...: logo takes at most 15 characters\n"},
        {{"language=Spanish", "lockout=never"},
         {},
         "tevra-cli: lockout=never: 'never' is no item of lockout: disable, 30 seconds, 60 "
         "seconds, 120 seconds, 175 seconds\n"},
        {{"--from", "-"},
         "language: French\nprompt.01: \"X\"\npassword: -1\n",
         "tevra-cli: stdin:3: password=-1: Please insert a number between 0000 to 9999\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        tevra::test::ChildProcess edit;
        edit.start(tevra::testing::treeFile(TEVRA_CLI_PATH), QStringList{"edit", file} + c.args);
        ASSERT_TRUE(edit.waitForStarted());
        edit.write(c.stdinText);
        edit.closeWriteChannel();
        ASSERT_TRUE(edit.waitForFinished(60000));
        EXPECT_EQ(edit.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(edit.exitCode(), 1);
        EXPECT_EQ(edit.readAllStandardError(), c.stderrLine);
        EXPECT_EQ(readFile(file), original);
    }
}

}  // namespace
}  // namespace tevra
