// The window and tevra-cli edit change a table the same way for the keys beyond the capcode
// entries: the band list and frequency entry, the row boxes and lists, the option controls.
// Each step is done to the real window's control and given to tevra-cli as KEY=VALUE.
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/cli_runner.h"
#include "settings/bound_controls.h"
#include "support/qt_test_support.h"
#include "table/factory.h"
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

}  // namespace
}  // namespace tevra::test
