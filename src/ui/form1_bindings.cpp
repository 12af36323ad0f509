// Form1's generic editing rules: the wiring of every handler, loading every control from the
// table, and the change handlers of the tagged check boxes and lists. The rules of each
// concern are in form1_capcodes.cpp, form1_frequency.cpp, form1_prompts.cpp and
// form1_status.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include "settings/alerts.h"
#include "settings/load_rules.h"
#include "table/field_tag.h"
#include "ui/form1.h"

namespace tevra {

namespace {

// Reads the field tag from the widget's "tag" property; the design geometry appended after ",#"
// lies past the field items, and an empty result means the control maps to no table field.
std::optional<FieldTag> tagOf(const QWidget* w) {
    return parseFieldTag(w->property("tag").toString().toStdString());
}

}  // namespace

// The static casts rely on the control table: every "chkCtl" entry is a check box, every "cboCtl"
// a drop-down list and every tab button a push button.
void Form1::wireHandlers() {
    for (const auto& s : form1Controls()) {
        QWidget* w = control(s.name());
        if (s.array == "chkCtl") {
            // Captured by value so each handler reports its own array index.
            const int index = s.index;
            connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this,
                    [this, index] { chkCtlChanged(index); });
        } else if (s.array == "cboCtl") {
            const int index = s.index;
            connect(static_cast<QComboBox*>(w), &QComboBox::currentIndexChanged, this,
                    [this, index] { cboCtlChanged(index); });
        } else if (s.array == "EMoptCode" || s.array == "EMoptStatus" ||
                   s.array == "EMoptPrompts") {
            const QString name = s.array;
            connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this,
                    [this, name] { switchPanel(name); });
        }
    }
    wireCapcodes();
    wireFrequency();
    wirePrompts();
    wireStatus();

    connect(ctl<QCheckBox>("optAuto1"), &QCheckBox::toggled, this,
            [this](bool on) { AutoIncrement = on; });
    // Both radio buttons emit toggled on a switch; only the one turned on acts, so applyModeRule
    // runs once per change.
    connect(ctl<QRadioButton>("ModifyOpt"), &QRadioButton::toggled, this, [this](bool on) {
        if (on) applyModeRule(true);
    });
    connect(ctl<QRadioButton>("WriteOpt"), &QRadioButton::toggled, this, [this](bool on) {
        if (on) applyModeRule(false);
    });
}

void Form1::setComboIndexQuietly(QComboBox* box, int index) {
    // Blocking the signals keeps cboCtlChanged from writing the new index back into the table; the
    // blocker releases on return.
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

void Form1::chkCtlChanged(int index) {
    QCheckBox* box = chkCtl(index);
    const auto tag = tagOf(box);
    if (!tag) return;
    const bool checked = box->isChecked();
    table_.SetField(tag->address, tag->bit, checkBoxFieldValue(tag->kindValue(), checked),
                    tag->length);

    // Check boxes 10–25 are the capcode slots' enables and 50–65 their priorities, so chkCtl(12)
    // is slot 2.
    if (index >= 10 && index <= 25) capcodeEnableChanged(index - 10);
    if (index >= 50 && index <= 65) capcodePriorityChanged(index - 50, checked);
}

void Form1::cboCtlChanged(int index) {
    QComboBox* box = cboCtl(index);
    const auto tag = tagOf(box);
    if (!tag) return;
    const int li = box->currentIndex();
    // An index of -1 (nothing selected) or one the field's bits cannot hold is ignored: a 2-bit
    // field takes only 0 to 3.
    if (li < 0 || li >= (1 << tag->length)) return;
    table_.SetField(tag->address, tag->bit, static_cast<std::uint8_t>(li), tag->length);

    // Lists 7–22 are the slots' type selectors, so cboCtl(9) sets slot 2's type.
    if (index >= 7 && index <= 22) capcodeTypeChanged(index - 7, li);
    if (index == 0) pagingDisplayChanged(li);
}

void Form1::reloadWindow() {
    sync_band();
    read_CapLen();
    init_ctl();
}

void Form1::init_ctl() {
    // Taken before applyLoadRules, which may clamp the stored contrast.
    const int contrastLoaded = contrastToLoad(table_);  // its grey is taken before the clamp
    syncCapcodeEntries();
    applyLoadRules(table_, *capcodes_);
    showCapcodeEntries();
    ChkCapLen();
    // What the boxes showed before is no reason to change the table again.
    const QScopedValueRollback<bool> showing(showingTable_, true);

    // The rollback flag stays set until init_ctl returns, so the load and read routines below run
    // with it as well.
    for (const auto& s : form1Controls()) {
        if (s.tag.isEmpty()) continue;
        QWidget* w = control(s.name());
        const auto tag = tagOf(w);
        if (!tag) continue;
        const std::uint8_t f = table_.GetField(tag->address, tag->bit, tag->length);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // A kind that gives no checked state leaves the box as it was.
            if (const auto checked = checkBoxShows(tag->kindValue(), f)) box->setChecked(*checked);
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            // A stored value beyond the list's items leaves the selection unchanged.
            if (tag->kindValue() == TagKind::Cbo && f < box->count()) box->setCurrentIndex(f);
        }
    }

    loadLockout();
    loadLogoFont();
    loadLanguage();
    loadContrast(contrastLoaded);
    loadPersonalAlert();
    loadMailAlertOption();

    read_BaseFreq();
    read_freq();
    read_prompt();
    set_frame();
    read_MailAlert();
    read_pass();
}

}  // namespace tevra
