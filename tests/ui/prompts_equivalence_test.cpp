// The window and tevra-cli edit change a table the same way for the prompts, the language, the
// logo and the status options with rules of their own. Each step is done to the real window's
// control (typing, clicking, choosing list entries) and given to tevra-cli as KEY=VALUE.
#include <QAbstractItemView>
#include <QFile>
#include <QTemporaryDir>

#include "app/cli_runner.h"
#include "support/qt_test_support.h"
#include "table/factory.h"
#include "ui/eb_slider.h"
#include "ui/entry_box.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

// Each step is done to the window's control. The same list of steps then goes to tevra-cli, and
// both results must be equal byte for byte.
class PromptsEquivalence : public Form1Fixture {
  protected:
    void click(const QString& name, QPoint at = {}) {
        QWidget* w = form->control(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        QApplication::processEvents();
    }
    void showPanel(const QString& tab) {
        // A tab is only clicked while visible.
        if (form->control(tab)->isVisible()) click(tab);
    }
    // Opens the list with a click and picks `item` with the keys.
    void choose(const QString& name, const QString& item) {
        auto* combo = form->ctl<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name.toStdString();
        const int index = combo->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        click(name);
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible()) << name.toStdString();
        const int from = view->currentIndex().row();
        for (int i = from; i < index; ++i) QTest::keyClick(view, Qt::Key_Down);
        for (int i = from; i > index; --i) QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        QApplication::processEvents();
    }
    // "prompt.14" and "prompt.14.align" both give txtPrompt(14). "logo" and "logo_align" both give
    // txtPrompt(0): for "logo_align" the second dot section is empty and toInt reads it as 0.
    static QString boxName(const QString& key) {
        return QStringLiteral("txtPrompt(%1)")
            .arg(key == "logo" ? 0 : key.section('.', 1, 1).toInt());
    }
    // Ctrl+A then Delete empties the box. Each character goes as its own key event with only text
    // and Key_unknown, so characters such as "é" or "€" arrive without a key code. Return ends the
    // entry.
    void typeInto(EntryBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Does KEY=VALUE to the control the technician would use.
    void inWindow(const QString& step) {
        const QString key = step.section('=', 0, 0);
        // section('=', 1) keeps everything after the first '=', so "prompt.1=" gives an empty
        // value.
        const QString value = step.section('=', 1);
        const bool logo = key.startsWith("logo");
        // Logo keys and all non-prompt keys act on the status panel; "prompt.N" keys act on the
        // prompts panel.
        showPanel(logo || !key.startsWith("prompt.") ? "EMoptStatus" : "EMoptPrompts");
        if (key == "language") return choose("cboLng", value);
        if (key == "logo_font") return choose("cbologo", value);
        if (key == "personal_alert") return choose("cboPersonAlert", value);
        if (key == "lockout") return choose("cboSLC", value);
        if (key == "logo" || (key.startsWith("prompt.") && !key.endsWith(".align"))) {
            return typeInto(form->ctl<EntryBox>(boxName(key)), value);
        }
        if (key.endsWith("align")) {
            // Any value other than "left" or "center" picks the right button.
            const QString button = value == "left"     ? "optLeft"
                                   : value == "center" ? "optCenter"
                                                       : "optRight";
            // The panel's buttons act on the box entered last; the row is stored on leaving it.
            if (!logo) click(boxName(key));
            // The logo's buttons have index 1 and the prompts' buttons index 0.
            click(QStringLiteral("%1(%2)").arg(button).arg(logo ? 1 : 0));
            QTest::keyClick(form->ctl<EntryBox>(boxName(key)), Qt::Key_Return);
            QApplication::processEvents();
            return;
        }
        if (key == "contrast") {
            auto* slider = form->ctl<ctlEBSlider>("Slider1");
            const int thumb = slider->thumbWidthPixels();
            const double step = (slider->width() - thumb) / 7.0;
            // Uses the thumb-centre step layout for contrast 1..8: contrast 7 is 6 steps past the
            // thumb's half-width.
            const int x = static_cast<int>(thumb / 2.0 + (value.toInt() - 1) * step);
            click("Slider1", QPoint(x, slider->height() / 2));
            return;
        }
        if (key == "password") return typeInto(form->ctl<EntryBox>("txtPass"), value);
        // An unknown key fails the case instead of being passed over.
        FAIL() << "no control for " << step.toStdString();
    }
};

TEST_F(PromptsEquivalence, WindowAndCliEndInTheSameBytes) {
    const struct {
        const char* what;
        QStringList steps;
        bool refused;
    } cases[] = {
        {"language, rows and alignment",
         {"language=Spainish", "prompt.7=  SLEEP  ", "prompt.14.align=center", "logo=MY LOGO",
          "logo_align=right", "prompt.28=ABCDEFGHIJKLMNOPQR",
          "prompt.1=", "prompt.2=" + QString(15, ' ') + "X"},
         false},
        {"a French row keeps the bytes after a shorter text",
         {"language=French", "prompt.5=NEW", "prompt.9=caf\u00e9"},
         false},
        {"the language shown picked again", {"prompt.3=EDITED", "language=English"}, false},
        {"the logo across the fonts",
         {"logo_font=Small Font", "logo=  ABCDEFGHIJKLMNOPQR", "logo_align=center",
          "logo_font=Large Font", "logo_align=right", "logo= ZENTRA", "logo_align=center"},
         false},
        {"status options",
         {"personal_alert=32 second", "lockout=120 seconds", "lockout=disable", "contrast=7",
          "contrast=1", "password=0925", "password=7"},
         false},
        {"a prompt character without a Latin-1 byte", {"prompt.4=MEMO \u20ac"}, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a fresh window, so cases do not share a table.
        open(PortKind::Usb);
        // The window's load tidies a few bytes; both start from the table it holds then.
        const PagerTable start = form->table();
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            inWindow(step);
        }
        // The refused entry keeps the focus; leaving the box shows no second message.
        EXPECT_EQ(boxes.shown.size(), c.refused ? 1U : 0U);
        boxes.shown.clear();

        const QString file = dir.filePath("t.tbl");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The CLI edits a file that holds the window's starting table.
            f.write(bytesOf(start));
        }
        const CliResult r = runCli(QStringList{"edit", file} + c.steps);
        // Exit code 1 is expected for the refused case and 0 for the others.
        EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << r.err.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file after the CLI must equal the window's table after the same steps.
        EXPECT_EQ(f.readAll(), bytesOf(form->table()));
        if (c.refused) {
            // The refused case's only step must leave the window's table as it started.
            EXPECT_EQ(form->table(), start);
        }
    }
}

}  // namespace
}  // namespace tevra::test
