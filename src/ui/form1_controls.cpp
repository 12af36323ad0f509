// The main window as data: every control with its designed geometry (twips), captions,
// list items, field tags, tool tips, fonts and colours. Form1 builds itself from this.
#include <QApplication>
#include <QPalette>

#include <algorithm>

#include "board/latin1.h"
#include "settings/alerts.h"
#include "settings/bound_controls.h"
#include "settings/capcode_list.h"
#include "settings/frequency.h"
#include "settings/prompts.h"
#include "ui/control_spec.h"
#include "ui/form1_texts.h"

namespace tevra {

namespace {

// Shared colours: grey fills the background of frames, labels, check boxes and panels (see add),
// teal backs the mode strip, and the darker grey backs read-only value labels.
const QColor kPanelGrey(0xE0, 0xE0, 0xE0);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kValueGrey(0x80, 0x80, 0x80);

// Fonts and the tab width (twips) shared by the three tab labels and the buttons placed over them.
const FontSpec kTabFont{"Arial", 9, true};
constexpr int kTabWidth = 1880;
const FontSpec kFrameFont{"Courier New", 9, true};
// Width of the groups of the "Code and Features" panel.
constexpr int kFrameWidth = 8760;
const FontSpec kMsgFont{"Tahoma", 8.25, false};

// Tag and caption of a bound control, from the table side's list.
const BoundControl* bound(const char* array, int index) {
    for (const auto& b : boundControls()) {
        if (b.array == array && b.index == index) return &b;
    }
    return nullptr;
}

// Converts any range whose elements convert to std::string_view into a QStringList, passing each
// item through fromLatin1.
template <typename Items>
QStringList toList(const Items& items) {
    QStringList l;
    for (std::string_view s : items) l << fromLatin1(s);
    return l;
}

// Collects control rows in the order they are added. The reference that add and the helpers return
// stays valid only until the next add, because push_back may reallocate the vector, so each caller
// finishes with one control before adding the next.
class Builder {
  public:
    std::vector<ControlSpec> controls;

    // One row of the control table; each argument is one of its columns.
    // NOLINTNEXTLINE(readability-function-size)
    ControlSpec& add(ControlKind kind, const QString& array, int index, const QString& container,
                     int left, int top, int width, int height, const QString& caption = {}) {
        // Fills in the columns every kind shares; kind-specific defaults follow, and callers set
        // the rest through the returned reference.
        ControlSpec c;
        c.kind = kind;
        c.array = array;
        c.index = index;
        c.container = container;
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = height;
        c.caption = caption;
        // Frames get both the frame font and the panel grey. Labels, check boxes and panels get
        // only the grey. Every other kind keeps the ControlSpec defaults.
        if (kind == ControlKind::Frame) {
            c.font = kFrameFont;
            c.background = kPanelGrey;
        }
        if (kind == ControlKind::Label || kind == ControlKind::CheckBox ||
            kind == ControlKind::Panel) {
            c.background = kPanelGrey;
        }
        controls.push_back(c);
        return controls.back();
    }

    ControlSpec& label(const QString& name, const QString& container, int left, int top, int width,
                       const QString& caption, const QString& tip = {}) {
        // Labels are always 255 twips high and start with index -1; callers that need an indexed
        // label set index afterwards (Label2, lblAlert, lblPrompt).
        auto& c = add(ControlKind::Label, name, -1, container, left, top, width, 255, caption);
        c.toolTip = tip;
        return c;
    }

    // A check box or combo box of the table side's bound list.
    ControlSpec& boundCheck(int index, const QString& container, int left, int top, int width,
                            const QString& tip = {}) {
        // Caption and tag come from the bound list's chkCtl entry with this index, so the same
        // index must exist there.
        const BoundControl* b = bound("chkCtl", index);
        auto& c = add(ControlKind::CheckBox, "chkCtl", index, container, left, top, width, 255,
                      fromLatin1(b->caption));
        c.tag = fromLatin1(b->tag);
        c.toolTip = tip;
        return c;
    }

    ControlSpec& boundCombo(const char* array, int index, const QString& container, int left,
                            int top, int width, const QString& tip = {}) {
        // Items and tag come from the bound list; combo boxes are always 315 twips high.
        const BoundControl* b = bound(array, index);
        auto& c = add(ControlKind::ComboBox, array, index, container, left, top, width, 315);
        c.items = toList(b->items);
        c.tag = fromLatin1(b->tag);
        c.toolTip = tip;
        return c;
    }

    ControlSpec& combo(const QString& name, int index, const QString& container, int left, int top,
                       int width, const QStringList& items, const QString& tip = {}) {
        auto& c = add(ControlKind::ComboBox, name, index, container, left, top, width, 315);
        c.items = items;
        c.toolTip = tip;
        return c;
    }
};

void buildTop(Builder& b) {
    // The root of the whole tree: its container is empty, and every other control hangs below it
    // through its container name.
    auto& back = b.add(ControlKind::Panel, "picTabBack", -1, {}, -12, 0, 9600, 6735);
    // An invalid QColor leaves the fill unset.
    back.background = QColor();  // tiled texture

    // Tab labels take their colours from the running application's palette, not from the fixed
    // colours above.
    const QColor shadow = QApplication::palette().color(QPalette::Dark);
    const QColor highlightText = QApplication::palette().color(QPalette::HighlightedText);
    const struct {
        const char* button;
        const char* label;
        int left;
        const char* caption;
    } tabs[] = {{"EMoptCode", "Label14", 288, "Code and Features"},
                {"EMoptStatus", "Label15", 2180, "Alerts and Status"},
                {"EMoptPrompts", "lblPEdit", 4072, "Prompts Edit"}};
    // Labels first, so the buttons lie on top of them.
    for (const auto& t : tabs) {
        auto& l = b.add(ControlKind::Label, t.label, -1, "picTabBack", t.left, 192, kTabWidth, 252,
                        t.caption);
        l.font = kTabFont;
        l.centred = true;
        l.border = true;
        l.background = shadow;
        l.foreground = highlightText;
    }
    for (const auto& t : tabs) {
        auto& btn = b.add(ControlKind::Button, t.button, -1, "picTabBack", t.left, 192, kTabWidth,
                          252, t.caption);
        btn.font = kTabFont;
        // Only the code tab's button starts hidden, so its label shows in its place while the
        // other two tabs show buttons.
        btn.visible = std::string_view(t.button) != "EMoptCode";
    }
    // Runs after both loops, when the controls vector holds only the root, the labels and the
    // buttons: each tab label is marked covered by the button of the same tab.
    for (auto& c : b.controls) {
        for (const auto& t : tabs) {
            if (c.array == t.label) c.coveredBy = {t.button};
        }
    }

    // The teal strip stands level with the tab buttons, above the panels and within their width.
    for (const auto& [name, left, width, caption] :
         {std::tuple{"ModifyOpt", 5990, 1640, "Modify Mode"},
          std::tuple{"WriteOpt", 7650, 1566, "Write Mode"}}) {
        auto& o = b.add(ControlKind::OptionButton, name, -1, "picTabBack", left, 192, width, 252,
                        caption);
        // Only the bold flag is given; the family is empty and the size is 0.
        o.font = FontSpec{{}, 0, true};
        o.foreground = Qt::white;
        o.background = kTeal;
    }

    // All three panels share one geometry; each lists the other two in coveredBy.
    const QStringList panels = {"picSet", "picSet2", "picSet5"};
    for (const QString& panel : panels) {
        // One panel at a time is in front of the other two.
        auto& p = b.add(ControlKind::Panel, panel, -1, "picTabBack", 276, 456, 8940, 5796);
        for (const QString& other : panels) {
            if (other != panel) p.coveredBy << other;
        }
    }

    auto& msg =
        b.add(ControlKind::Label, "lblMsg", -1, "picTabBack", 276, 6300, 8940, 255, "Message:");
    msg.border = true;
    msg.font = kMsgFont;
}

void buildCodePanel(Builder& b) {
    // Frequency
    b.add(ControlKind::Frame, "Frame2", -1, "picSet", 105, 84, kFrameWidth, 720, "Frequency");
    b.label("lblRange", "Frame2", 150, 320, 2000, "Range Of Frequency",
            "\"You can select the range of frequency.");
    b.combo("cboDft", -1, "Frame2", 2200, 280, 1600, toList(kBandItems));
    b.label("lblFreqOfPager", "Frame2", 3950, 320, 2000, "Frequency Of Pager",
            "The frequency on which the pager operates.");
    // Seven characters at most; the "00Hz" label after it stands for the digits the entry leaves
    // off.
    b.add(ControlKind::TextBox, "txtFreq", -1, "Frame2", 6000, 280, 1100, 315).maxLength = 7;
    b.label("lbl00Hz", "Frame2", 7140, 320, 600, "00Hz");

    // Capcode list
    b.add(ControlKind::Frame, "Frame1", 0, "picSet", 105, 1014, kFrameWidth, 3420,
          "Capcode Address");
    // Viewport 8655 wide (kFrameWidth - 105); the inner panel is 8400 wide (kFrameWidth - 360) and
    // the scroll bar starts at 8400 with width 255, so the two end exactly at the viewport's right
    // edge. ChkCapLen resizes the inner panel's height later.
    b.add(ControlKind::Panel, "Picture1", -1, "Frame1(0)", 60, 270, kFrameWidth - 105, 3060);
    b.add(ControlKind::Panel, "Picture2", -1, "Picture1", 0, 0, kFrameWidth - 360, 6300);
    b.add(ControlKind::ScrollBar, "VScroll1", -1, "Picture1", kFrameWidth - 360, 0, 255, 3060);

    b.add(ControlKind::CheckBox, "chkMailAlert", -1, "Frame1(0)", 6900, 0, 1500, 255, "Mail Alert");

    // Row s starts at 50 + 370·s twips: slot 15 starts at 5600, and its 315-high entry ends at
    // 5915, inside the inner panel's 6300.
    constexpr int kRow0 = 50;
    constexpr int kPitch = 370;
    // In a Long pair the second slot's Pri box, entry frame and alert controls stand at the
    // first row's place: the first slot's lie on top, so what a click reaches is what the pair
    // rules copy from. Entries lie on top of their frames. Row labels and boxes leave their
    // background to the inner panel: the list moves them on every layout, and a moved widget
    // that fills its own background is repainted by Qt without regard to a panel in front.
    auto name = [](const QString& array, int index) {
        return QStringLiteral("%1(%2)").arg(array).arg(index);
    };
    // The Pri box and alert controls of a slot: the first slot's on top, the second's covered.
    auto pairSide = [&name](ControlSpec& c, int s) {
        // An odd slot's control is covered by the even slot's control of the same array one index
        // lower, e.g. cboMailAlert(5) by cboMailAlert(4).
        if (s % 2 == 1) {
            c.coveredBy = {name(c.array, c.index - 1)};
        } else {
            c.stacking = Stacking::OnTop;
        }
    };
    for (int s = 0; s < 16; ++s) {
        const int top = kRow0 + s * kPitch;
        // Initial caption "Cap #01" to "Cap #16"; the list layout renumbers the shown labels.
        auto& l1 = b.add(ControlKind::Label, "Label1", s, "Picture2", 40, top + 30, 800, 255,
                         QStringLiteral("Cap #%1").arg(s + 1, 2, 10, QChar('0')));
        l1.toolTip = fromLatin1(kTipCapcodeShort);
        l1.transparent = true;
        auto& frame =
            b.add(ControlKind::TextBox, "Text1", s, "Picture2", 850, top - 50, 1320, 415, "E");
        frame.readOnly = true;
        frame.stacking = Stacking::Beneath;
        frame.coveredBy = {name("txtAddr", s)};
        // An odd slot's frame may stand at the even slot's row, so that entry covers it as well.
        if (s % 2 == 1) frame.coveredBy << name("txtAddr", s - 1);
        // A frame reaches a little into the next row, whose frame lies beneath it; in a Long
        // pair the rows above this one may stand at one place.
        for (int above = std::max(0, s - 3); above < s; ++above)
            frame.coveredBy << name("Text1", above);
        // Each capcode entry holds at most ten characters. The enable box is chkCtl(10+s), the Pri
        // box chkCtl(50+s) and the type combo cboCtl(7+s); the list code relies on these offsets.
        b.add(ControlKind::TextBox, "txtAddr", s, "Picture2", 895, top, 1230, 315).maxLength = 10;
        b.boundCheck(10 + s, "Picture2", 2190, top + 30, 660,
                     "Enable or disable the Capcode( address )")
            .transparent = true;
        auto& pri = b.boundCheck(50 + s, "Picture2", 2870, top + 30, 750, "Priority Alert Control");
        pri.transparent = true;
        pairSide(pri, s);
        auto& type = b.label("Label2", "Picture2", 3630, top + 30, 480, "Type");
        type.index = s;
        type.transparent = true;
        // Slot 0's type combo is hidden and a fixed grey label with the personal type takes its
        // place, so slot 0's type cannot be chosen.
        b.boundCombo("cboCtl", 7 + s, "Picture2", 4120, top, 1460).visible = s != 0;
        if (s == 0) {
            auto& personal =
                b.label("Label25", "Picture2", 4120, top + 30, 1460, fromLatin1(kTypePersonal));
            personal.foreground = Qt::white;
            personal.background = kValueGrey;
        }
        auto& alert = b.label("lblAlert", "Picture2", 5590, top + 30, 570, "Alert",
                              "Mail drop alert length.");
        alert.index = s;
        // Alert label and combo start hidden for every slot.
        alert.visible = false;
        alert.transparent = true;
        pairSide(alert, s);
        auto& mail =
            b.combo("cboMailAlert", s, "Picture2", 6170, top, 1140, toList(kMailAlertItems));
        mail.visible = false;
        pairSide(mail, s);
        // Even slots carry the pair's type selector cboCapLen(s/2); odd slots carry a one-item
        // cboCapSht((s-1)/2) at the same place, e.g. slot 6 gets cboCapLen(3) and slot 7 gets
        // cboCapSht(3).
        if (s % 2 == 0) {
            b.combo("cboCapLen", s / 2, "Picture2", 7320, top, 1020, toList(kPairItems));
        } else {
            b.combo("cboCapSht", (s - 1) / 2, "Picture2", 7320, top, 1020,
                    {fromLatin1(kPairShort)});
        }
    }

    // Batch writing
    b.add(ControlKind::Frame, "Frame5", -1, "picSet", 105, 4644, kFrameWidth, 648,
          "Auto Increase 1 After Write");
    auto& autoInc = b.add(ControlKind::CheckBox, "optAuto1", -1, "Frame5", 240, 300, 3600, 255,
                          "1st Capcode Auto Increase");
    autoInc.toolTip = "1st capcode always increments by one after writed.";

    // Synthesizer strip
    auto& pll = b.add(ControlKind::Panel, "picPLL", -1, "picSet", 72, 5376, kFrameWidth + 24, 336);
    pll.background = kPanelGrey;
    const struct {
        const char* cap;
        const char* value;
        int left, capWidth, valueWidth;
        const char* caption;
    } strip[] = {{"lblPLLRCap", "lblPLLR", 60, 720, 600, "PLL-R:"},
                 {"lblPLLNCap", "lblPLLN", 1420, 720, 760, "PLL-N:"},
                 {"lblFrameCap", "lblFrame", 2940, 720, 600, "Frame:"},
                 {"lblBfreqCap", "lblBfreq", 4300, 720, 900, "BFreq:"},
                 {"lblINCDCap", "lblINCD", 5960, 600, 400, "INCD:"},
                 {"lblCHANNELCap", "lblCHANNEL", 7000, 920, 760, "Channel:"}};
    // Each value label starts where its caption ends: PLL-R's caption spans 60..780 and its value
    // 780..1380.
    for (const auto& s : strip) {
        b.label(s.cap, "picPLL", s.left, 40, s.capWidth, s.caption);
        auto& v = b.label(s.value, "picPLL", s.left + s.capWidth, 40, s.valueWidth, {});
        v.foreground = Qt::white;
        v.background = kValueGrey;
    }
}

void buildStatusPanel(Builder& b) {
    // Alerts
    b.add(ControlKind::Frame, "Frame3", -1, "picSet2", 210, 0, 8496, 1800, "Alerts");
    // The numbers are indices into the bound list, which supplies each caption and tag.
    b.boundCheck(6, "Frame3", 240, 300, 2900,
                 "The pager emits an alert when it enters a low-battery contion for the selected "
                 "time.");
    b.boundCheck(4, "Frame3", 240, 570, 2900);
    b.boundCheck(26, "Frame3", 240, 840, 2900,
                 "Alert cadence for first 4 capcode as POCSAG 4 tone alerts .");
    b.boundCheck(2, "Frame3", 240, 1110, 2900);
    b.boundCheck(7, "Frame3", 240, 1380, 2900,
                 "When out of range for the time selected,the Out-of-Range indicator displays on "
                 "the pager LCD and an alert is generated.");
    b.label("lblMusic", "Frame3", 3200, 340, 2750, "Music Type Select", "Music type of pager.");
    b.boundCombo("cboCtl", 3, "Frame3", 6000, 300, 2380);
    b.label("lblReminder", "Frame3", 3200, 760, 2750, "Reminder Duartion Control",
            "When page is not read within the selected time cause the pager to generate a "
            "reminder alert.");
    b.boundCombo("cboCtl", 4, "Frame3", 6000, 720, 2380);
    b.label("lblPersonAlert", "Frame3", 3200, 1180, 2750, "Personal Alert Length");
    b.combo("cboPersonAlert", -1, "Frame3", 6000, 1140, 2380, toList(kPersonalAlertItems));

    // Manual write
    b.add(ControlKind::Frame, "Frame4", -1, "picSet2", 210, 1805, 8496, 990, "Manual Write");
    b.boundCheck(9, "Frame4", 240, 300, 2900);
    b.boundCheck(28, "Frame4", 240, 620, 2900);
    b.boundCheck(27, "Frame4", 3180, 300, 3560);
    b.boundCheck(3, "Frame4", 3180, 620, 3560);
    // One tip serves both the password label and its box; the box takes four characters.
    const char* passTip = "The password may be required for writed or manual writed.";
    b.label("lblPassword", "Frame4", 6780, 300, 1680, "Password(4 Dec)", passTip);
    auto& pass = b.add(ControlKind::TextBox, "txtPass", -1, "Frame4", 6780, 580, 800, 315);
    pass.maxLength = 4;
    pass.toolTip = passTip;

    // Status
    b.add(ControlKind::Frame, "Frame6", -1, "picSet2", 210, 2800, 8496, 1800, "Status");
    // The same tip is shown on both the paging display label and the read time out label.
    const char* displayTip =
        "When received message it can display on counter mode or direct show mode.";
    b.label("lblPagingDisplay", "Frame6", 200, 340, 2200, "Paging Display Mode", displayTip);
    b.boundCombo("cboCtl", 0, "Frame6", 2450, 300, 1560);
    b.boundCheck(8, "Frame6", 200, 700, 3600);
    b.label("lblReadTimeOut", "Frame6", 200, 1060, 2200, "Read Time Out", displayTip);
    b.boundCombo("cboCtl", 1, "Frame6", 2450, 1020, 1560);
    b.label("lblNumeric", "Frame6", 200, 1440, 2200, "Numeric Display Mode");
    b.boundCombo("cboCtl", 5, "Frame6", 2450, 1400, 1560);

    const char* slcTip =
        "The pager ignores duplicate transmissions that occur within the selected time period.";
    b.label("lblSLC", "Frame6", 4100, 340, 2000, "Sequential Lockout", slcTip);
    b.combo("cboSLC", -1, "Frame6", 6180, 300, 1700, toList(kLockoutItems), slcTip);
    b.label("lblContrastCap", "Frame6", 4100, 640, 2000, "Screen Contrast",
            "Screen contrast level.");
    auto& slider = b.add(ControlKind::Slider, "Slider1", -1, "Frame6", 6180, 684, 1155, 135);
    slider.toolTip = "Screen contrast level.";
    // Initial text of the value label beside the contrast slider.
    b.label("lblValue", "Frame6", 7400, 630, 300, "4");
    auto& sample = b.label("lblContrast", "Frame6", 7740, 630, 700, "Screen");
    sample.font = FontSpec{"Arial", 9, true};
    sample.transparent = true;
    b.boundCheck(0, "Frame6", 4100, 980, 3000);
    b.boundCheck(1, "Frame6", 4100, 1250, 3000);
    b.boundCheck(5, "Frame6", 4100, 1520, 3000);

    // Logo and language
    b.add(ControlKind::Frame, "Frame7", -1, "picSet2", 210, 4605, 8496, 1080, "Prompts");
    // Index 0 of lblPrompt and txtPrompt is the power-up logo; the prompts panel uses indices 1 to
    // 28 of the same arrays.
    b.label("lblPrompt", "Frame7", 240, 340, 1500, "Power Up Logo", "Power up prompt.").index = 0;
    auto& logo = b.add(ControlKind::TextBox, "txtPrompt", 0, "Frame7", 1760, 300, 1900, 315);
    logo.maxLength = kLogoLimitLarge;
    logo.font = FontSpec{{}, 0, true};
    logo.toolTip = fromLatin1(kPromptCutTip);
    b.label("lblAlign", "Frame7", 3740, 340, 700, "Align:");
    const struct {
        const char* name;
        int left;
        const char* caption;
        const char* tip;
    } align[] = {{"optLeft", 4440, "L", "Align Left"},
                 {"optCenter", 4860, "C", "Align Center"},
                 {"optRight", 5280, "R", "Align Right"}};
    for (const auto& a : align) {
        // These alignment buttons use index 1; the prompts panel's buttons of the same names use
        // index 0, so the index tells the two sets apart.
        b.add(ControlKind::Button, a.name, 1, "Frame7", a.left, 300, 400, 315, a.caption).toolTip =
            a.tip;
    }
    b.label("lblLogoFont", "Frame7", 5760, 340, 1040, "Logo Font");
    b.boundCombo("cbologo", -1, "Frame7", 6860, 300, 1580);
    b.label("lblLanguage", "Frame7", 240, 720, 2200, "Prompt Language Type");
    b.combo("cboLng", -1, "Frame7", 2470, 680, 1600, toList(languageItems()));
    b.label("lblDate", "Frame7", 4170, 720, 2100, "Date Display Method",
            "If DD/MM is selected,the date format is day and month.If  MM/DD is selected,the "
            "date format is month and day.");
    b.boundCombo("cboCtl", 6, "Frame7", 6300, 680, 1400);
    // Hidden and transparent, at the logo entry's left and width, one row lower.
    auto& measure = b.label("lblLogo", "Frame7", 1760, 760, 1900, {});
    measure.transparent = true;
    measure.visible = false;
}

void buildPromptsPanel(Builder& b) {
    constexpr int kTop = 150;
    constexpr int kPitch = 350;
    // 28 prompts in two columns of 14. Prompt r=15 gives row 0 at x 4500, with its box at top 150
    // and its label at 190; r=14 gives row 13 at x 60 and top 4700. A left box spans 2140..4440,
    // ending before the right column at 4500.
    for (int r = 1; r <= 28; ++r) {
        const bool right = r > 14;
        const int row = (r - 1) % 14;
        const int x = right ? 4500 : 60;
        b.label("lblPrompt", "picSet5", x, kTop + row * kPitch + 40, 2080,
                fromLatin1(kPromptCaptions[r]))
            .index = r;
        auto& box = b.add(ControlKind::TextBox, "txtPrompt", r, "picSet5", x + 2080,
                          kTop + row * kPitch, 2300, 315);
        box.maxLength = kPromptLimit;
        box.toolTip = fromLatin1(kPromptCutTip);
    }
    const struct {
        const char* name;
        int left;
        const char* caption;
    } buttons[] = {{"optLeft", 1500, "Left"},
                   {"optCenter", 2900, "Center"},
                   {"optRight", 4300, "Right"},
                   {"optDefault", 5700, "Default"}};
    for (const auto& btn : buttons) {
        // The button row at 5200 lies below the last prompt row, which ends at 4700+315=5015.
        b.add(ControlKind::Button, btn.name, 0, "picSet5", btn.left, 5200, 1200, 375, btn.caption);
    }
}

// The top is built first: its coveredBy pass sees only the tab controls because the panels'
// contents are added after it.
std::vector<ControlSpec> build() {
    Builder b;
    buildTop(b);
    buildCodePanel(b);
    buildStatusPanel(b);
    buildPromptsPanel(b);
    return std::move(b.controls);
}

}  // namespace

const std::vector<ControlSpec>& form1Controls() {
    // Built once on the first call (static local initialisation); every caller gets a reference to
    // the same vector for the rest of the program.
    static const std::vector<ControlSpec> controls = build();
    return controls;
}

}  // namespace tevra
