// Form1's capcode list: the capcode entries, the pair types, the row layout and scrolling,
// the frame mask display and the mail-drop alert selectors.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

#include "board/latin1.h"
#include "settings/capcode.h"
#include "settings/capcode_editor.h"
#include "settings/capcode_entry.h"
#include "settings/capcode_list.h"
#include "ui/checked_entry.h"
#include "ui/entry_box.h"
#include "ui/form1.h"
#include "ui/form1_capcodes.h"

namespace tevra {

namespace {

// The texts the capcode entries show.
CapcodeEntries shownEntries(const Form1& f) {
    CapcodeEntries e;
    for (int s = 0; s < kSlotCount; ++s) {
        e[static_cast<std::size_t>(s)] = toLatin1(f.txtAddr(s)->text());
    }
    return e;
}

// The six controls that make up the second row of pair k.
QStringList secondRow(int k) {
    const int s = 2 * k + 1;
    return {QStringLiteral("Label1(%1)").arg(s),      QStringLiteral("txtAddr(%1)").arg(s),
            QStringLiteral("chkCtl(%1)").arg(s + 10), QStringLiteral("Label2(%1)").arg(s),
            QStringLiteral("cboCtl(%1)").arg(s + 7),  QStringLiteral("cboCapSht(%1)").arg(k)};
}

QComboBox* mailAlertBox(const Form1& f, int slot) {
    return f.ctl<QComboBox>(QStringLiteral("cboMailAlert(%1)").arg(slot));
}

}  // namespace

void Form1::wireCapcodes() {
    for (int k = 0; k < kPairCount; ++k) {
        connect(ctl<QComboBox>(QStringLiteral("cboCapLen(%1)").arg(k)),
                &QComboBox::currentIndexChanged, this, [this, k] { cboCapLenChanged(k); });
    }
    for (int s = 0; s < kSlotCount; ++s) {
        connect(mailAlertBox(*this, s), &QComboBox::currentIndexChanged, this,
                [this, s] { cboMailAlertChanged(s); });
        wireCapcodeEntry(s);
    }
    connect(ctl<QCheckBox>("chkMailAlert"), &QCheckBox::toggled, this,
            [this] { chkMailAlertChanged(); });
    auto* scroll = ctl<QScrollBar>("VScroll1");
    connect(scroll, &QScrollBar::valueChanged, this, [this](int v) { scrollCapcodeList(v); });
    // Every move the technician makes (arrows, trough, wheel, dragging) takes the focus to the
    // inner panel once the rows are placed, so an entry being edited is checked now, not later
    // somewhere else. A move by the program (a layout, a row shown) takes nothing.
    connect(scroll, &QAbstractSlider::actionTriggered, this, [this, scroll] {
        scrollCapcodeList(scroll->sliderPosition());
        if (loaded_) control("Picture2")->setFocus(Qt::OtherFocusReason);
    });
    scroll->setFocusPolicy(Qt::NoFocus);  // the focus goes to the inner panel instead
}

void Form1::wireCapcodeEntry(int slot) {
    EntryRule rule;
    rule.focusLost = [this, slot](const std::string& text) { return capcodeEntryLeft(slot, text); };
    // Decoded afresh: an entry passed through was emptied, and may have been read while empty.
    rule.reload = [this] {
        read_dftaddr();
        showFrame(capcodes_->frame());
    };
    entryChecks_->wire(qobject_cast<EntryBox*>(txtAddr(slot)), std::move(rule));
}

CapcodeEntryOutcome Form1::capcodeEntryLeft(int slot, const std::string& text) {
    syncCapcodeEntries();
    capcodes_->setEntryText(slot, text);
    return capcodes_->leaveEntry(slot);
}

void Form1::showCapcodeRows() {
    showCapcodeEntries();
    showFrame(capcodes_->frame());
}

void Form1::capcodeEnableChanged(int slot) {
    if (showingTable_) return;  // init_ctl shows the frame mask once the boxes are set
    syncCapcodeEntries();
    capcodes_->enableChanged(slot);
    showFrame(capcodes_->frame());
}

void Form1::capcodePriorityChanged(int slot, bool checked) {
    if (showingTable_) return;
    applyPriorityRule(table_, slot, capcodes_->pairs(), checked);
}

void Form1::capcodeTypeChanged(int slot, int typeIndex) {
    if (!showingTable_) applyTypeRule(table_, slot, capcodes_->pairs(), typeIndex);
    showMailAlertControls(slot);
    if (slot % 2 == 0 && pairType(slot / 2) == PairType::Long) {
        // The pair rule gave the second slot the same type: its hidden selector shows it, and
        // its alert controls, which stand at this row, follow it.
        setComboIndexQuietly(cboCtl(slot + 8), slotType(table_, slot + 1));
        showMailAlertControls(slot + 1);
    }
}

void Form1::cboCapLenChanged(int k) {
    const auto* box = ctl<QComboBox>(QStringLiteral("cboCapLen(%1)").arg(k));
    const PairType to = box->currentIndex() == 1 ? PairType::Long : PairType::Short;
    CapcodeEditor::PairRowControls shown;
    shown.typeIndex = cboCtl(2 * k + 7)->currentIndex();
    shown.priChecked = chkCtl(2 * k + 50)->isChecked();
    shown.alertIndex = k == 0 ? -1 : mailAlertBox(*this, 2 * k)->currentIndex();
    syncCapcodeEntries();
    capcodes_->selectPairType(k, to, shown);
    showPairSecondSlot(k);
    control(QStringLiteral("Label1(%1)").arg(2 * k))->setToolTip(fromLatin1(pairChangeTooltip(to)));
    showCapcodeEntries();
    init_ctl();
}

void Form1::showPairSecondSlot(int k) {
    const bool isLong = pairType(k) == PairType::Long;
    for (const QString& name : secondRow(k)) control(name)->setHidden(isLong);
    // In a Long pair the second slot's Pri box and alert controls would stand, unseen and
    // drawn twice, under the first slot's, which carry them: they are hidden with the row.
    chkCtl(2 * k + 51)->setHidden(isLong);
    showMailAlertControls(2 * k + 1);
}

PairType Form1::pairType(int k) const {
    return capcodes_->pairs()[static_cast<std::size_t>(k)];
}

PairTypes pairTypes(const Form1& form) {
    PairTypes pairs{};
    for (int k = 0; k < kPairCount; ++k) pairs[static_cast<std::size_t>(k)] = form.pairType(k);
    return pairs;
}

void Form1::syncCapcodeEntries() {
    const CapcodeEntries shown = shownEntries(*this);
    for (int s = 0; s < kSlotCount; ++s)
        capcodes_->setEntryText(s, shown[static_cast<std::size_t>(s)]);
}

void Form1::txt_to_tbl(int slot) {
    syncCapcodeEntries();
    capcodes_->encodeEntry(slot);
}

void Form1::read_dftaddr() {
    syncCapcodeEntries();
    capcodes_->decodeEntries();
    showCapcodeEntries();
}

void Form1::showCapcodeEntries() {
    const CapcodeEntries& entries = capcodes_->entries();
    for (int s = 0; s < kSlotCount; ++s) {
        QLineEdit* e = txtAddr(s);
        const QString text = fromLatin1(entries[static_cast<std::size_t>(s)]);
        if (e->text() != text) e->setText(text);
    }
}

void Form1::set_frame() {
    syncCapcodeEntries();
    showFrame(capcodes_->recomputeFrame());
}

void Form1::showFrame(const FrameResult& r) {
    for (int s = 0; s < kSlotCount; ++s) {
        const bool usable = s <= r.lastUsableSlot;
        QCheckBox* en = chkCtl(10 + s);
        if (!usable && en->isChecked()) {
            // The table bit is already clear; only the box follows.
            const QSignalBlocker block(en);
            en->setChecked(false);
        }
        for (QWidget* w :
             {static_cast<QWidget*>(en), control(QStringLiteral("Label1(%1)").arg(s)),
              static_cast<QWidget*>(txtAddr(s)), control(QStringLiteral("Label2(%1)").arg(s)),
              static_cast<QWidget*>(cboCtl(7 + s))}) {
            w->setEnabled(usable);
        }
    }
    ctl<QLabel>("lblFrame")->setText(fromLatin1(r.text));
}

void Form1::read_CapLen() {
    capcodes_->loadPairTypes();
    const PairTypes& types = capcodes_->pairs();
    for (int k = 0; k < kPairCount; ++k) {
        const bool isLong = types[static_cast<std::size_t>(k)] == PairType::Long;
        showPairSecondSlot(k);
        // A load, not a choice: the pair type change does not run.
        setComboIndexQuietly(ctl<QComboBox>(QStringLiteral("cboCapLen(%1)").arg(k)),
                             isLong ? 1 : 0);
    }
}

void Form1::ChkCapLen() {
    auto y0 = [this](const QString& base) { return control(base)->y(); };
    const int label0 = y0("Label1(0)");
    const int text0 = y0("Text1(0)");
    const int addr0 = y0("txtAddr(0)");
    const int en0 = y0("chkCtl(10)");
    const int type0 = y0("Label2(0)");
    const int cbo0 = y0("cboCtl(7)");
    const int pri0 = y0("chkCtl(50)");
    const int alert0 = y0("lblAlert(0)");
    const int mail0 = y0("cboMailAlert(0)");
    const int len0 = y0("cboCapLen(0)");

    int n = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        auto* label = ctl<QLabel>(QStringLiteral("Label1(%1)").arg(s));
        if (!label->isHidden()) ++n;
        label->setText(QStringLiteral("cap #%1").arg(n, 2, 10, QChar('0')));
        const int dy = static_cast<int>(std::lround(RowPitch * (n - 1)));
        auto moveTo = [&](const QString& name, int y) {
            QWidget* w = control(name);
            w->move(w->x(), y + dy);
        };
        moveTo(QStringLiteral("Label1(%1)").arg(s), label0);
        moveTo(QStringLiteral("Text1(%1)").arg(s), text0);
        moveTo(QStringLiteral("txtAddr(%1)").arg(s), addr0);
        moveTo(QStringLiteral("chkCtl(%1)").arg(10 + s), en0);
        moveTo(QStringLiteral("Label2(%1)").arg(s), type0);
        moveTo(QStringLiteral("cboCtl(%1)").arg(7 + s), cbo0);
        moveTo(QStringLiteral("chkCtl(%1)").arg(50 + s), pri0);
        moveTo(QStringLiteral("lblAlert(%1)").arg(s), alert0);
        moveTo(QStringLiteral("cboMailAlert(%1)").arg(s), mail0);
        moveTo(s % 2 == 0 ? QStringLiteral("cboCapLen(%1)").arg(s / 2)
                          : QStringLiteral("cboCapSht(%1)").arg((s - 1) / 2),
               len0);
    }

    QWidget* inner = control("Picture2");
    QWidget* viewport = control("Picture1");
    const double innerHeight = std::max(n * RowPitch, CapFrameHeight);
    inner->resize(inner->width(), static_cast<int>(std::lround(innerHeight)));
    auto* scroll = ctl<QScrollBar>("VScroll1");
    const int span = static_cast<int>(kSlotCount * RowPitch - viewport->height());
    scroll->setMaximum(std::max(0, static_cast<int>(innerHeight - viewport->height())));
    scroll->setSingleStep(std::max(1, static_cast<int>(std::lround(span / 20.0))));
    scroll->setPageStep(std::max(1, static_cast<int>(std::lround(span / 10.0))));
    scrollCapcodeList(scroll->value());

    // The rule's table side runs with every load (init_ctl), not with a new window size: a
    // resize changes no setting.
    chkCtl(9)->setEnabled(manualWriteAvailable(n));
}

void Form1::scrollCapcodeList(int value) {
    control("Picture2")->move(0, -value);
}

void Form1::showCapcodeControl(QWidget* w) {
    QWidget* inner = control("Picture2");
    if (!w || w == inner || !inner->isAncestorOf(w)) return;
    while (w->parentWidget() != inner) w = w->parentWidget();
    auto* scroll = ctl<QScrollBar>("VScroll1");
    const int shown = control("Picture1")->height();
    int value = scroll->value();
    if (w->y() < value) value = w->y();
    if (w->y() + w->height() > value + shown) value = w->y() + w->height() - shown;
    scroll->setValue(value);
}

void Form1::showMailAlertControls(int slot) {
    if (slot < 1) return;  // slot 0 is always personal
    const bool shown = mailAlertSelectorShown(slot, ctl<QCheckBox>("chkMailAlert")->isChecked(),
                                              cboCtl(slot + 7)->currentIndex()) &&
                       !isHiddenSecondSlot(slot, capcodes_->pairs());
    control(QStringLiteral("lblAlert(%1)").arg(slot))->setHidden(!shown);
    mailAlertBox(*this, slot)->setHidden(!shown);
}

void Form1::chkMailAlertChanged() {
    setMailAlertOn(table_, ctl<QCheckBox>("chkMailAlert")->isChecked());
    for (int s = 1; s < kSlotCount; ++s) showMailAlertControls(s);
}

void Form1::cboMailAlertChanged(int slot) {
    if (showingTable_) return;
    applyMailAlertRule(table_, slot, capcodes_->pairs(), mailAlertBox(*this, slot)->currentIndex());
}

void Form1::loadMailAlertOption() {
    ctl<QCheckBox>("chkMailAlert")->setChecked(mailAlertOn(table_));
    for (int s = 1; s < kSlotCount; ++s) showMailAlertControls(s);
}

void Form1::read_MailAlert() {
    for (int s = 1; s < kSlotCount; ++s) {
        if (const auto li = mailAlertIndex(table_, s)) mailAlertBox(*this, s)->setCurrentIndex(*li);
    }
}

}  // namespace tevra
