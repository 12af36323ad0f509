/*
 * Checks Form1 as it opens. A freshly opened form holds the factory image, and its caption and
 * message line depend on the board kind. The tests also check the factory values shown in the
 * controls, the binding tags behind the design geometry, panel switching and the presence of every
 * spec's control. Tool tips, captions, list entries and menu actions are compared with their exact
 * wording and spacing. Every test reads the form the fixture opened; open(kind) reopens it for
 * another port kind.
 */
#include <QAction>
#include <QPushButton>
#include <QRadioButton>

#include "table/factory.h"
#include "table/field_tag.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

using Form1Startup = Form1Fixture;

TEST_F(Form1Startup, TableIsTheFactoryImage) {
    EXPECT_EQ(form->table(), factoryImage());
}

TEST_F(Form1Startup, CaptionAndMessageLinePerBoardKind) {
    struct Case {
        PortKind kind;
        const char* caption;
        bool lineShown;
    };
    const Case cases[] = {{PortKind::Usb, "Kestrelvox USB Tevra V1.00", true},
                          {PortKind::Lpt, "Kestrelvox Tevra V1.00", false}};
    for (const auto& c : cases) {
        open(c.kind);
        EXPECT_EQ(form->windowTitle(), c.caption);
        // USB boards show the message line and LPT boards hide it, but its caption is "Message:"
        // for both, and the table is still the factory image.
        EXPECT_EQ(!form->control("lblMsg")->isHidden(), c.lineShown);
        EXPECT_EQ(text("lblMsg"), "Message:");
        EXPECT_EQ(form->table(), factoryImage());
    }
}

TEST_F(Form1Startup, WindowShowsTheFactorySettings) {
    // In each of the 16 capcode slots the address is 1234567. Of chkCtl(10..25) only the first is
    // checked, and chkCtl(50..65) are all unchecked. Of cboCtl(7..22) the first reads "Personal"
    // and the rest "Mail drop".
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(form->txtAddr(s)->text(), "1234567") << s;
        EXPECT_EQ(form->chkCtl(10 + s)->isChecked(), s == 0) << s;
        EXPECT_FALSE(form->chkCtl(50 + s)->isChecked()) << s;
        EXPECT_EQ(form->cboCtl(7 + s)->currentText(), s == 0 ? "Personal" : "Mail drop") << s;
        // arg(s + 1, 2, 10, '0') pads the slot number to two digits, giving "cap #01" to "cap
        // #16".
        EXPECT_EQ(text(QStringLiteral("Label1(%1)").arg(s)),
                  QStringLiteral("cap #%1").arg(s + 1, 2, 10, QChar('0')));
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(text(QStringLiteral("cboCapLen(%1)").arg(k)), "Short");
    // cboCtl(7) holds a value but is hidden.
    EXPECT_TRUE(form->control("cboCtl(7)")->isHidden());
    EXPECT_EQ(text("lblValue"), "4");
    EXPECT_EQ(text("cboPersonAlert"), "8 second");
    EXPECT_EQ(text("cboLng"), "English");
    EXPECT_EQ(text("cbologo"), "Large Font");
    EXPECT_EQ(text("cboDft"), "928-932MHz");
    EXPECT_EQ(text("txtFreq"), "9310125");
    EXPECT_EQ(text("lblFrame"), "0100");
    EXPECT_EQ(text("lblPLLR"), "2801");
    EXPECT_EQ(text("lblPLLN"), "236A2");
    EXPECT_EQ(text("lblBfreq"), "9280125");
    EXPECT_EQ(text("lblINCD"), "4");
    EXPECT_EQ(text("lblCHANNEL"), "25KHz");
    EXPECT_EQ(text("cboSLC"), "disable");
    // At startup the logo box shows its row with the set's trailing blanks.
    EXPECT_EQ(text("txtPrompt(0)"), "    ZENTRA  ");
    EXPECT_EQ(text("txtPrompt(14)"), "  SLEEP");
    const auto& t = form->table();
    // The password is the decimal values of bytes 879, 878, 877 and 876, highest address first; a
    // length of 4 means each of those bytes is a single digit.
    const QString pass = QStringLiteral("%1%2%3%4").arg(t[879]).arg(t[878]).arg(t[877]).arg(t[876]);
    EXPECT_EQ(text("txtPass"), pass);
    EXPECT_EQ(pass.size(), 4);
    // Page Count hides "Direct Show Lamp On".
    EXPECT_TRUE(form->chkCtl(8)->isHidden());
    EXPECT_TRUE(form->ctl<QRadioButton>("ModifyOpt")->isChecked());
    EXPECT_TRUE(form->control("EMoptCode")->isHidden());
    EXPECT_FALSE(form->control("EMoptStatus")->isHidden());
}

TEST_F(Form1Startup, TagsKeepTheirBindingBehindTheDesignGeometry) {
    // The tag's binding part is parsed: &H73 is hexadecimal for address 115, of kind Chk. The part
    // after '#' holds the design geometry.
    const QString tag = form->control("chkCtl(10)")->property("tag").toString();
    EXPECT_TRUE(tag.startsWith("&H73,0,1,chk,#")) << tag.toStdString();
    const auto bound = parseFieldTag(tag.toStdString());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->address, 115);
    EXPECT_EQ(bound->kindValue(), TagKind::Chk);
    // A tag that starts with a comma has no binding, so parseFieldTag yields nothing for it.
    const QString plain = form->control("lblMsg")->property("tag").toString();
    EXPECT_TRUE(plain.startsWith(",#276#6300#8940#255#")) << plain.toStdString();
    EXPECT_FALSE(parseFieldTag(plain.toStdString()));
}

TEST_F(Form1Startup, PanelSwitch) {
    auto* status = form->ctl<QPushButton>("EMoptStatus");
    // click() runs the button's handler directly, without a mouse event.
    status->click();
    EXPECT_TRUE(status->isHidden());
    EXPECT_FALSE(form->control("EMoptCode")->isHidden());
    EXPECT_FALSE(form->control("EMoptPrompts")->isHidden());
    // Processing events lets the focus move to the first control of the panel now in front.
    QApplication::processEvents();
    // The focus goes to the panel's first control; the panels behind are hidden.
    EXPECT_EQ(QApplication::focusWidget(), form->control("chkCtl(6)"));
    EXPECT_TRUE(form->control("picSet")->isHidden());
    EXPECT_TRUE(form->control("picSet5")->isHidden());
    // The panel in front is the last child raised among the three.
    auto front = [&] {
        const auto kids = form->control("picTabBack")->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            const QString n = (*it)->objectName();
            if (n == "picSet" || n == "picSet2" || n == "picSet5") return n;
        }
        return QString();
    };
    EXPECT_EQ(front(), "picSet2");
    form->ctl<QPushButton>("EMoptCode")->click();
    EXPECT_EQ(front(), "picSet");
    EXPECT_TRUE(form->control("EMoptCode")->isHidden());
    EXPECT_FALSE(form->control("EMoptStatus")->isHidden());
}

TEST_F(Form1Startup, EveryControlOfTheTableExists) {
    int count = 0;
    for (const auto& s : form->controlSpecs()) {
        ASSERT_NE(form->control(s.name()), nullptr) << s.name().toStdString();
        ++count;
    }
    // More than 300 specs each have a widget, and cboCtl(2) has none.
    EXPECT_GT(count, 300);
    for (const char* name :
         {"txtAddr(15)", "cboCtl(22)", "chkCtl(65)", "cboCapSht(7)", "txtPrompt(28)",
          "optDefault(0)", "optLeft(1)", "Slider1", "lblCHANNEL", "VScroll1"}) {
        EXPECT_NE(form->control(name), nullptr) << name;
    }
    EXPECT_EQ(form->control("cboCtl(2)"), nullptr);
}

}  // namespace
}  // namespace tevra::test

namespace tevra::test {
namespace {

TEST_F(Form1Startup, ToolTipsWordForWord) {
    const struct {
        const char* control;
        const char* tip;
    } cases[] = {
        {"Label1(0)", "Please input Capcode( 7 Dec digits between 1 and 2031615 )."},
        {"Label1(15)", "Please input Capcode( 7 Dec digits between 1 and 2031615 )."},
        {"chkCtl(10)", "Enable or disable the Capcode( address )"},
        {"chkCtl(65)", "Priority Alert Control"},
        {"lblAlert(3)", "Mail drop alert length."},
        {"lblRange", "\"You can select the range of frequency."},
        {"lblFreqOfPager", "The frequency on which the pager operates."},
        {"optAuto1", "1st capcode always increments by one after writed."},
        {"chkCtl(6)",
         "The pager emits an alert when it enters a low-battery contion for the selected time."},
        {"chkCtl(26)", "Alert cadence for first 4 capcode as POCSAG 4 tone alerts ."},
        {"chkCtl(7)",
         "When out of range for the time selected,the Out-of-Range indicator displays on the "
         "pager LCD and an alert is generated."},
        {"lblMusic", "Music type of pager."},
        {"lblReminder",
         "When page is not read within the selected time cause the pager to generate a reminder "
         "alert."},
        {"lblPassword", "The password may be required for writed or manual writed."},
        {"lblPagingDisplay",
         "When received message it can display on counter mode or direct show mode."},
        {"lblReadTimeOut",
         "When received message it can display on counter mode or direct show mode."},
        {"cboSLC",
         "The pager ignores duplicate transmissions that occur within the selected time period."},
        {"lblContrastCap", "Screen contrast level."},
        {"lblPrompt(0)", "Power up prompt."},
        {"optLeft(1)", "Align Left"},
        {"optCenter(1)", "Align Center"},
        {"optRight(1)", "Align Right"},
        {"lblDate",
         "If DD/MM is selected,the date format is day and month.If  MM/DD is selected,the date "
         "format is month and day."},
    };
    for (const auto& c : cases) {
        const QWidget* w = form->control(c.control);
        ASSERT_NE(w, nullptr) << c.control;
        // The tip is built with fromLatin1 and compared in full, spelling and spacing included.
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(c.tip)) << c.control;
    }
}

TEST_F(Form1Startup, CaptionsAndListsWordForWord) {
    EXPECT_EQ(form->ctl<QCheckBox>("chkCtl(27)")->text(), "Password Modification Enable ");
    EXPECT_EQ(form->ctl<QCheckBox>("chkCtl(7)")->text(), "Out-of Service Control");
    EXPECT_EQ(text("lblReminder"), "Reminder Duartion Control");
    EXPECT_EQ(text("lblPrompt(13)"), "TONY ONLY ------>");
    EXPECT_EQ(text("lblPrompt(19)"), "TIME  SET -------->");
    // Collects a list's entries in their order, so each list is compared entry by entry.
    auto items = [&](const char* name) {
        QStringList l;
        const auto* c = form->ctl<QComboBox>(name);
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    };
    EXPECT_EQ(items("cboLng"), (QStringList{"English", "Spainish", "French", "Portuguese"}));
    EXPECT_EQ(items("cboCtl(3)"), (QStringList{"Taiwan Music", "World Wild Music "}));
    EXPECT_EQ(items("cboMailAlert(1)"), (QStringList{"Beep", "1 sec", "16 sec"}));
    EXPECT_EQ(items("cboSLC"),
              (QStringList{"disable", "30 seconds", "60 seconds", "120 seconds", "175 seconds"}));
    // The menu action's text and its F9 and Ctrl+E shortcuts are compared exactly.
    EXPECT_EQ(form->action("mnuVerify")->text(), "Verfy");
    EXPECT_EQ(form->action("mnuVerify")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(form->action("mnuExit")->shortcut(), QKeySequence("Ctrl+E"));
}

}  // namespace
}  // namespace tevra::test
