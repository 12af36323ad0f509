// The window and tevra-cli edit change a table the same way for the keys beyond the capcode
// entries: the band list and frequency entry, the row boxes and lists, the option controls.
// Each step is done to the real window's control and given to tevra-cli as KEY=VALUE.
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_runner.h"
#include "settings/bound_controls.h"
#include "settings/capcode.h"
#include "settings/capcode_list.h"
#include "support/qt_test_support.h"
#include "table/factory.h"
#include "table/table_map.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

class SettingsEquivalence : public Form1Fixture {
  protected:
    void selectItem(const QString& name, const QString& item) {
        auto* box = form->ctl<QComboBox>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        const int i = box->findText(item);
        ASSERT_GE(i, 0) << item.toStdString();
        box->setCurrentIndex(i);
    }
    void check(const QString& name, bool on) {
        auto* box = form->ctl<QCheckBox>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        box->setChecked(on);
    }

    // Does KEY=VALUE to the control the technician would use.
    void inWindow(const QString& step) {
        const QString key = step.section('=', 0, 0);
        const QString value = step.section('=', 1);
        if (key == "band") return selectItem("cboDft", value);
        if (key == "frequency") {
            QLineEdit* e = form->ctl<QLineEdit>("txtFreq");
            e->setFocus(Qt::MouseFocusReason);
            QApplication::processEvents();
            QTest::keyClicks(e, value);
            QTest::keyClick(e, Qt::Key_Return);
            return;
        }
        if (key == "mail_alert") return check("chkMailAlert", value == "on");
        if (key == "contrast") {
            // By the keys: Home, then to the right.
            form->ctl<QPushButton>("EMoptStatus")->click();
            QWidget* slider = form->control("Slider1");
            slider->setFocus(Qt::TabFocusReason);
            QTest::keyClick(slider, Qt::Key_Home);
            for (int v = 1; v < value.toInt(); ++v) QTest::keyClick(slider, Qt::Key_Right);
            return;
        }
        if (key.startsWith("pair.")) {
            return selectItem(QStringLiteral("cboCapLen(%1)").arg(key.section('.', 1)),
                              value == "long" ? "Long" : "Short");
        }
        if (key.startsWith("slot.")) {
            const int slot = key.section('.', 1, 1).toInt();
            const QString what = key.section('.', 2);
            if (what == "enabled")
                return check(QStringLiteral("chkCtl(%1)").arg(10 + slot), value == "on");
            if (what == "priority")
                return check(QStringLiteral("chkCtl(%1)").arg(50 + slot), value == "on");
            if (what == "type")
                return selectItem(QStringLiteral("cboCtl(%1)").arg(7 + slot), value);
            if (what == "mail_alert") {
                return selectItem(QStringLiteral("cboMailAlert(%1)").arg(slot), value);
            }
        }
        for (const BoundControl& c : boundControls()) {
            if (QString::fromStdString(c.key) != key) continue;
            const QString name = QString::fromStdString(c.name());
            if (c.kind == BoundKind::CheckBox) return check(name, value == "on");
            return selectItem(name, value);
        }
        FAIL() << "no control for " << step.toStdString();
    }
};

TEST_F(SettingsEquivalence, WindowAndCliEndInTheSameBytes) {
    const struct {
        const char* what;
        QStringList steps;
        bool refused;
    } cases[] = {
        {"bands and frequencies",
         {"band=130-180MHz", "frequency=1520125", "frequency=1300000", "band=400-499MHz",
          "frequency=4500125", "frequency=4500050", "band=928-932MHz", "frequency=9295625"},
         false},
        {"a band picked after Manual Write was cleared",
         {"manual_write=off", "band=130-180MHz"},
         false},
        {"options and row controls",
         {"paging_display=Direct", "direct_show_lamp=on", "read_time_out=30 sec",
          "logo_font=Small Font", "mail_alert=on", "slot.03.type=Mail drop",
          "slot.03.mail_alert=16 sec", "slot.03.enabled=on", "slot.02.priority=on",
          "music_type=Taiwan Music", "frequency_modification=off", "reminder_duration=Disable"},
         false},
        {"the first row of a Long pair",
         {"pair.1=long", "mail_alert=on", "slot.02.enabled=on", "slot.02.type=Personal",
          "slot.02.priority=on", "slot.02.type=Mail drop", "slot.02.mail_alert=1 sec"},
         false},
        {"a refused frequency", {"band=130-180MHz", "frequency=1800001"}, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(PortKind::Usb);
        // The window's load tidies a few bytes; both start from the table it holds then.
        const PagerTable start = form->table();
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            inWindow(step);
            QApplication::processEvents();
        }
        EXPECT_EQ(boxes.shown.empty(), !c.refused);

        const QString file = dir.filePath("t.tbl");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytesOf(start));
        }
        const CliResult r = runCli(QStringList{"edit", file} + c.steps);
        EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << r.err.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytesOf(c.refused ? start : form->table()));
    }
}

// A table the window's load changes (a contrast the slider cannot show, the manual write bit
// of a mixed Short/Long layout): opened by the window and by tevra-cli, the same bytes come
// out, and dump shows what the window shows.
TEST_F(SettingsEquivalence, TablesTheLoadChangesGiveTheSameBytes) {
    PagerTable contrast0 = factoryImage();
    contrast0[873] = 0;
    PagerTable contrast200 = factoryImage();
    contrast200[873] = 200;
    PagerTable mixed = withLongPair(1);
    mixed[61] = static_cast<std::uint8_t>(mixed[61] & ~0x10);  // "Manual Write Enable" on
    const struct {
        const char* what;
        PagerTable table;
        QStringList steps;
        const char* dumped;  // a line dump prints for the table as opened
    } cases[] = {
        {"contrast 0, the slider put at 1", contrast0, {"contrast=1"}, "contrast: 1"},
        {"contrast 200, another setting", contrast200, {"read_time_out=20 sec"}, "contrast: 4"},
        {"mixed pairs, another setting", mixed, {"read_time_out=30 sec"}, "manual_write: off"},
        {"mixed pairs, another band", mixed, {"band=130-180MHz"}, "manual_write: off"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath("t.tbl");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytesOf(c.table));
        }
        const CliResult dump = runCli({"dump", file});
        EXPECT_TRUE(dump.out.split('\n').contains(QByteArray(c.dumped))) << dump.out.toStdString();

        open(PortKind::Usb);
        loadTable(c.table);
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            inWindow(step);
            QApplication::processEvents();
        }
        EXPECT_TRUE(boxes.shown.empty());
        const CliResult r = runCli(QStringList{"edit", file} + c.steps);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytesOf(form->table()));
    }
}

// The bytes of every line dump prints in hex, at their table addresses.
PagerTable dumpedBytes(const QByteArray& dump) {
    PagerTable t = factoryImage();
    for (const QByteArray& line : dump.split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        const qsizetype dot = line.indexOf('.');
        if (colon < 0 || dot < 0 || dot > colon) continue;
        bool ok = false;
        const int at = line.mid(dot + 1, colon - dot - 1).toInt(&ok);
        if (!ok) continue;
        const QList<QByteArray> hex = line.mid(colon + 2).split(' ');
        for (qsizetype i = 0; i < hex.size(); ++i) {
            const int b = hex[i].toInt(&ok, 16);
            if (!ok || hex[i].size() != 2) break;
            t[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(b);
        }
    }
    return t;
}

// The addresses where `b` differs from `a`, with both bytes.
std::string differences(const PagerTable& a, const PagerTable& b) {
    std::string out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%zu: %02X/%02X ", i, a[i], b[i]);
        out += buf;
    }
    return out;
}

PagerTable tableOf(const QByteArray& bytes) {
    PagerTable t;
    std::copy_n(bytes.constData(), std::min<std::size_t>(t.size(), bytes.size()), t.data());
    return t;
}

// A Long pair whose two slots disagree in a setting only the first slot's row shows: the
// window shows the table the same way, and holds the same bytes, whatever it showed before,
// and tevra-cli dump and edit work on those bytes.
TEST_F(SettingsEquivalence, OpeningATableGivesBytesOfThatTableAlone) {
    // A setting of one slot, on or off.
    struct Setting {
        void (*set)(PagerTable&, int slot, bool on);
        bool (*on)(const PagerTable&, int slot);
    };
    const Setting priority = {
        [](PagerTable& t, int s, bool on) { applyPriorityRule(t, s, {}, on); },
        [](const PagerTable& t, int s) { return slotPriority(t, s); }};
    const Setting personal = {[](PagerTable& t, int s, bool on) { applyTypeRule(t, s, {}, !on); },
                              [](const PagerTable& t, int s) { return slotType(t, s) == 0; }};
    const Setting longAlert = {
        [](PagerTable& t, int s, bool on) { applyMailAlertRule(t, s, {}, on ? 2 : 0); },
        [](const PagerTable& t, int s) { return mailAlertIndex(t, s) == 2; }};
    const Setting enabled = {[](PagerTable& t, int s, bool on) { setSlotEnabled(t, s, on); },
                             [](const PagerTable& t, int s) { return slotEnabled(t, s); }};
    const struct {
        const char* what;
        Setting setting;
        int pair;     // Long, in a factory table
        bool first;   // the setting of its first slot, whose row the window shows
        bool second;  // that of its second slot, hidden behind it
        bool mailAlertOn;
        bool secondOpened;             // the second slot's setting once the table is opened
        bool wordsFitNoRange = false;  // the first word of the pair fits no long capcode
    } cases[] = {
        {"Pri on the first slot only", priority, 1, true, false, false, true},
        {"Pri on the second slot only", priority, 1, false, true, false, false},
        {"Pri on slot 0 only", priority, 0, true, false, false, true},
        {"Personal on the first slot only", personal, 1, true, false, false, true},
        {"Personal on the second slot only", personal, 1, false, true, false, false},
        {"16 sec on the first slot only", longAlert, 1, true, false, true, true},
        {"16 sec on the second slot only", longAlert, 1, false, true, true, false},
        {"16 sec on the first slot only, Mail Alert off", longAlert, 1, true, false, false, true},
        // En is the first slot's to give: an enabled first slot enables its second.
        {"En on the first slot only", enabled, 1, true, false, false, true},
        {"En on the second slot only", enabled, 1, false, true, false, true},
        // Opening shows the words as they are: it encodes nothing.
        {"En on the first slot only, words that fit no range", enabled, 1, true, false, false, true,
         true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("t.tbl");
    auto writeFile = [&](const PagerTable& t) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytesOf(t));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int first = 2 * c.pair;
        PagerTable table = withLongPair(c.pair);
        if (c.wordsFitNoRange) setSlotWord(table, first, 0x100000, true);
        setMailAlertOn(table, c.mailAlertOn);
        c.setting.set(table, first, c.first);
        c.setting.set(table, first + 1, c.second);
        // The window showed the pair's first row the other way round before.
        PagerTable other = table;
        c.setting.set(other, first, !c.first);
        c.setting.set(other, first + 1, !c.first);
        const struct {
            const char* what;
            std::vector<PagerTable> shown;
        } histories[] = {
            {"a new window", {}},
            {"after the table itself", {table}},
            {"after the first slot the other way", {other}},
        };
        writeFile(table);
        const CliResult dump = runCli({"dump", file});
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        const QStringList steps = {"read_time_out=20 sec"};
        const CliResult edit = runCli(QStringList{"edit", file} + steps);
        ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray edited = f.readAll();

        for (const auto& h : histories) {
            SCOPED_TRACE(h.what);
            open(PortKind::Usb);
            for (const PagerTable& t : h.shown) loadTable(t);
            loadTable(table);
            EXPECT_EQ(c.setting.on(form->table(), first), c.first);
            EXPECT_EQ(c.setting.on(form->table(), first + 1), c.secondOpened);
            EXPECT_EQ(differences(dumpedBytes(dump.out), form->table()), "") << "dump / window";
            for (const QString& step : steps) inWindow(step);
            EXPECT_EQ(differences(tableOf(edited), form->table()), "") << "edit / window";
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

}  // namespace
}  // namespace tevra::test
