// The window and tevra-cli edit change a table the same way: the same inputs, typed into the
// real window's entries and picked in its pair selectors, given to the capcode editor step by
// step, and given to the tevra-cli program, end in the same table bytes.
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "app/cli_runner.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_entry.h"
#include "support/qt_test_support.h"
#include "ui/form1_capcodes.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

PagerTable factory() {
    return factoryImage();
}

// Slot 2 a mail drop with priority and a 16 sec alert, slot 3 personal with a 1 sec alert,
// "Mail Alert" on: a pair change copies slot 2's settings to slot 3.
PagerTable mixedRows() {
    PagerTable t = factoryImage();
    t[52] &= 0xFB;  // "Pri" of slot 2
    t[56] = static_cast<std::uint8_t>((t[56] | 0x04) & 0xF7);
    t[59] |= 0x40;
    t[115] |= 0x04;
    t[885] = 16;
    t[886] = 1;
    return t;
}

// Slots 0..7 usable and enabled.
PagerTable eightUsable() {
    PagerTable t = factoryImage();
    t.SetField(62, 4, 7, 4);
    t[115] = 0xFF;
    return t;
}

// The alert byte of slot 2 selects no entry: the selector keeps what it showed before.
PagerTable oddAlert() {
    PagerTable t = factoryImage();
    t[59] |= 0x40;
    t[885] = 5;
    t[886] = 1;
    return t;
}

PagerTable allLong() {
    PagerTable t = factoryImage();
    for (int k = 0; k < 8; ++k) t = withLongPair(k, t);
    return t;
}

struct Case {
    const char* what;
    PagerTable (*start)();
    QStringList steps;  // tevra-cli edit's KEY=VALUE
};

const Case kCases[] = {
    {"short entries and a long last pair",
     factory,
     {"capcode.0=16", "capcode.5=2031614", "capcode.15=1.5", "pair.7=long",
      "capcode.14=4291000000"}},
    {"long pair back to short", [] { return withLongPair(1); }, {"pair.1=short", "capcode.3=77"}},
    {"pair rules copy the first row's settings",
     mixedRows,
     {"pair.1=long", "capcode.2=123456789", "pair.1=short", "capcode.3=9"}},
    {"last usable slot 7", eightUsable, {"capcode.6=100", "pair.3=long", "capcode.6=3223326721"}},
    {"alert byte that selects nothing", oddAlert, {"pair.1=long", "pair.1=short"}},
    {"every pair long, then some short",
     allLong,
     {"capcode.4=1075843073", "pair.2=short", "pair.0=short", "capcode.1=32768"}},
    {"short number in a long pair", factory, {"pair.2=long", "capcode.4=1500000", "pair.2=short"}},
    {"refusals, each followed by a good number",
     factory,
     {"capcode.0=abc", "capcode.0=7", "capcode.1=2031615", "capcode.1=8", "capcode.2=0",
      "capcode.2=2031614.4", "pair.0=long", "capcode.0=2101248", "capcode.0=2101249"}},
};

struct Step {
    bool pair = false;
    int index = 0;
    QString value;
};

Step parse(const QString& arg) {
    const QString key = arg.section('=', 0, 0);
    return {key.startsWith("pair"), key.section('.', 1).toInt(), arg.section('=', 1)};
}

using CapcodeEquivalence = Form1Fixture;

TEST_F(CapcodeEquivalence, WindowEditorAndCliEndInTheSameBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        open(PortKind::Usb);
        loadTable(c.start());
        // The load itself tidies a few bytes (frame mask, manual write bit); a table the
        // window has written is where both start.
        const PagerTable start = form->table();
        PagerTable edited = start;
        CapcodeEditor editor(edited);
        bool refused = false;

        for (const QString& arg : c.steps) {
            SCOPED_TRACE(arg.toStdString());
            const Step s = parse(arg);
            if (s.pair) {
                const PairType to = s.value == "long" ? PairType::Long : PairType::Short;
                form->ctl<QComboBox>(QStringLiteral("cboCapLen(%1)").arg(s.index))
                    ->setCurrentIndex(to == PairType::Long ? 1 : 0);
                editor.selectPairType(s.index, to);
            } else {
                ASSERT_EQ(editor.entryAccess(s.index), CapcodeEditor::EntryAccess::Editable);
                enterCapcode(s.index, s.value);
                refused |= !editor.enterCapcode(s.index, s.value.toStdString()).accepted();
                EXPECT_EQ(form->ValidationFailed, editor.validationFailed());
            }
            ASSERT_EQ(form->table(), edited);
            ASSERT_EQ(pairTypes(*form), editor.pairs());
        }
        EXPECT_EQ(boxes.shown.empty(), !refused);

        const QString file = dir.filePath("t.tbl");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytesOf(start));
        }
        const CliResult r = runCli(QStringList{"edit", file} + c.steps);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // tevra-cli stops at the first refusal and writes nothing.
        EXPECT_EQ(r.exitCode, refused ? 1 : 0) << r.err.toStdString();
        EXPECT_EQ(f.readAll(), bytesOf(refused ? start : form->table()));
    }
}

}  // namespace
}  // namespace tevra::test
