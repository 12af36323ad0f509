// Form1's "Alerts and Status" options with rules of their own: personal alert length,
// sequential lockout, screen contrast, the paging display's lamp option and the password.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "board/latin1.h"
#include "settings/alerts.h"
#include "ui/checked_entry.h"
#include "ui/eb_slider.h"
#include "ui/entry_box.h"
#include "ui/form1.h"

namespace tevra {

namespace {

void setTextGrey(QLabel* label, int g) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(g, g, g));
    label->setPalette(pal);
}

}  // namespace

void Form1::wireStatus() {
    connect(ctl<QComboBox>("cboPersonAlert"), &QComboBox::currentIndexChanged, this,
            [this] { cboPersonAlertChanged(); });
    connect(ctl<QComboBox>("cboSLC"), &QComboBox::currentIndexChanged, this,
            [this] { cboSLCChanged(); });
    connect(ctl<ctlEBSlider>("Slider1"), &ctlEBSlider::Changed, this, [this] { sliderChanged(); });

    // The password follows every key; leaving the box shows the four stored digits.
    EntryRule rule;
    rule.keyClearsValidation = false;
    rule.keyReleased = [this](const std::string& text) {
        return passwordKeyReleased(table_, text);
    };
    rule.focusLost = [](const std::string&) {
        EntryOutcome shown;
        shown.reload = true;
        return shown;
    };
    rule.reload = [this] { read_pass(); };
    entryChecks_->wire(ctl<EntryBox>("txtPass"), std::move(rule));
}

void Form1::cboPersonAlertChanged() {
    setPersonalAlert(table_, ctl<QComboBox>("cboPersonAlert")->currentIndex());
}

void Form1::loadPersonalAlert() {
    if (const auto li = personalAlertIndex(table_)) {
        ctl<QComboBox>("cboPersonAlert")->setCurrentIndex(*li);
    }
}

void Form1::cboSLCChanged() {
    setLockout(table_, ctl<QComboBox>("cboSLC")->currentIndex());
}

void Form1::loadLockout() {
    ctl<QComboBox>("cboSLC")->setCurrentIndex(lockoutIndex(table_));
}

void Form1::sliderChanged() {
    const int v = ctl<ctlEBSlider>("Slider1")->value();
    setContrast(table_, v);
    setTextGrey(ctl<QLabel>("lblContrast"), contrastGrey(v));
    ctl<QLabel>("lblValue")->setText(QString::number(v));
}

void Form1::loadContrast(int e) {
    auto* slider = ctl<ctlEBSlider>("Slider1");
    slider->setValue(e);  // clamps, and its change handler stores the clamped value
    setTextGrey(ctl<QLabel>("lblContrast"), loadedContrastGrey(e));
    ctl<QLabel>("lblValue")->setText(QString::number(slider->value()));
}

void Form1::pagingDisplayChanged(int index) {
    chkCtl(8)->setHidden(!directShowLampShown(index));
}

void Form1::read_pass() {
    ctl<QLineEdit>("txtPass")->setText(fromLatin1(passwordText(table_)));
}

}  // namespace tevra
