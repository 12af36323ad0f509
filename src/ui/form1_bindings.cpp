// Form1's editing rules: loading every control from the table, the generic change handlers
// of the bound controls, the capcode entries and list layout, and the two edit modes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

#include "table/builtin_tables.h"
#include "table/field_tag.h"
#include "ui/eb_slider.h"
#include "ui/entry_box.h"
#include "ui/form1.h"

namespace tevra {

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

std::optional<FieldTag> tagOf(const QWidget* w) {
    return parseFieldTag(w->property("tag").toString().toStdString());
}

// The mail-drop alert codes by list index of cboMailAlert.
constexpr std::uint8_t kMailAlertCodes[] = {0, 1, 16};
// Personal alert length codes by list index of cboPersonAlert.
constexpr std::uint8_t kPersonAlertCodes[] = {0, 2, 8, 16, 32};

int indexOfCode(const std::uint8_t* codes, int count, std::uint8_t value) {
    for (int i = 0; i < count; ++i) {
        if (codes[i] == value) return i;
    }
    return -1;
}

// The six controls that make up the second row of pair k.
QStringList secondRow(int k) {
    const int s = 2 * k + 1;
    return {QStringLiteral("Label1(%1)").arg(s),      QStringLiteral("txtAddr(%1)").arg(s),
            QStringLiteral("chkCtl(%1)").arg(s + 10), QStringLiteral("Label2(%1)").arg(s),
            QStringLiteral("cboCtl(%1)").arg(s + 7),  QStringLiteral("cboCapSht(%1)").arg(k)};
}

}  // namespace

void Form1::wireHandlers() {
    for (const auto& s : form1Controls()) {
        QWidget* w = control(s.name());
        if (s.array == "chkCtl") {
            const int index = s.index;
            connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this,
                    [this, index] { chkCtlChanged(index); });
        } else if (s.array == "cboCtl") {
            const int index = s.index;
            connect(static_cast<QComboBox*>(w), &QComboBox::currentIndexChanged, this,
                    [this, index] { cboCtlChanged(index); });
        } else if (s.array == "cboCapLen") {
            const int k = s.index;
            connect(static_cast<QComboBox*>(w), &QComboBox::currentIndexChanged, this,
                    [this, k] { cboCapLenChanged(k); });
        } else if (s.array == "cboMailAlert") {
            const int slot = s.index;
            connect(static_cast<QComboBox*>(w), &QComboBox::currentIndexChanged, this,
                    [this, slot] { cboMailAlertChanged(slot); });
        } else if (s.array == "EMoptCode" || s.array == "EMoptStatus" ||
                   s.array == "EMoptPrompts") {
            const QString name = s.array;
            connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this,
                    [this, name] { switchPanel(name); });
        }
    }
    for (int s = 0; s < 16; ++s) wireCapcodeEntry(s);

    connect(ctl<QComboBox>("cboDft"), &QComboBox::currentIndexChanged, this,
            [this] { cboDftChanged(); });
    connect(ctl<QComboBox>("cbologo"), &QComboBox::currentIndexChanged, this,
            [this] { cbologoChanged(); });
    connect(ctl<QComboBox>("cboPersonAlert"), &QComboBox::currentIndexChanged, this,
            [this] { cboPersonAlertChanged(); });
    connect(ctl<QComboBox>("cboSLC"), &QComboBox::currentIndexChanged, this,
            [this] { cboSLCChanged(); });
    connect(ctl<ctlEBSlider>("Slider1"), &ctlEBSlider::Changed, this, [this] { sliderChanged(); });
    connect(ctl<QCheckBox>("chkMailAlert"), &QCheckBox::toggled, this,
            [this] { chkMailAlertChanged(); });
    connect(ctl<QCheckBox>("optAuto1"), &QCheckBox::toggled, this,
            [this](bool on) { AutoIncrement = on; });
    connect(ctl<QRadioButton>("ModifyOpt"), &QRadioButton::toggled, this, [this](bool on) {
        if (on) applyModeRule(true);
    });
    connect(ctl<QRadioButton>("WriteOpt"), &QRadioButton::toggled, this, [this](bool on) {
        if (on) applyModeRule(false);
    });
    auto* scroll = ctl<QScrollBar>("VScroll1");
    connect(scroll, &QScrollBar::valueChanged, this, [this](int v) { scrollCapcodeList(v); });
    scroll->setFocusPolicy(Qt::NoFocus);  // the focus goes to the inner panel instead
}

void Form1::wireCapcodeEntry(int slot) {
    auto* entry = qobject_cast<EntryBox*>(txtAddr(slot));
    connect(entry, &EntryBox::focusGained, this, [this, entry] {
        // The technician always types a fresh number.
        if (!entryCheckRunning_ && !focusRulesPaused_) entry->clear();
    });
    connect(entry, &EntryBox::keyPressed, this, [this](int key, bool* consumed) {
        ValidationFailed = false;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            *consumed = true;
            picTabBack()->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(entry, &EntryBox::focusLost, this, [this, slot] { capcodeEntryLost(slot); });
}

void Form1::capcodeEntryLost(int slot) {
    if (entryCheckRunning_ || focusRulesPaused_) return;
    entryCheckRunning_ = true;
    const std::string text = txtAddr(slot)->text().toStdString();
    const CapcodeEntryOutcome out =
        commitCapcodeEntry(table_, slot, text, pairTypes(), CapcodeRangeError);
    for (const std::string& m : out.messages) messageBoxes_.ok(m);
    if (out.reloadEntries) read_dftaddr();
    if (out.recomputeFrame) set_frame();
    if (out.setValidationFailed) ValidationFailed = true;
    entryCheckRunning_ = false;
    if (out.refocus) {
        // Back into the refused entry, empty for a fresh number. (After a modal box the
        // window may hand the focus back to the entry itself, which is no new gain.)
        txtAddr(slot)->setFocus(Qt::OtherFocusReason);
        txtAddr(slot)->clear();
    }
}

void Form1::cboCapLenChanged(int k) {
    const PairType to = pairType(k);
    PairTypes pairs = pairTypes();
    // The rules start from the type the pair had before the choice.
    pairs[static_cast<std::size_t>(k)] = to == PairType::Long ? PairType::Short : PairType::Long;
    CapcodeEntries entries = capcodeEntries();
    const int alert =
        k == 0 ? -1 : ctl<QComboBox>(QStringLiteral("cboMailAlert(%1)").arg(2 * k))->currentIndex();
    changePairType(table_, k, to, pairs, entries, CapcodeRangeError,
                   cboCtl(2 * k + 7)->currentIndex(), chkCtl(2 * k + 50)->isChecked(), alert);
    for (const QString& name : secondRow(k)) control(name)->setHidden(to == PairType::Long);
    const auto tip = pairChangeTooltip(to);
    control(QStringLiteral("Label1(%1)").arg(2 * k))
        ->setToolTip(QString::fromLatin1(tip.data(), static_cast<qsizetype>(tip.size())));
    for (int s = 0; s < 16; ++s) {
        txtAddr(s)->setText(fromStd(entries[static_cast<std::size_t>(s)]));
    }
    init_ctl();
}

PairType Form1::pairType(int k) const {
    const auto* box = ctl<QComboBox>(QStringLiteral("cboCapLen(%1)").arg(k));
    return box->currentIndex() == 1 ? PairType::Long : PairType::Short;
}

PairTypes Form1::pairTypes() const {
    PairTypes p{};
    for (int k = 0; k < 8; ++k) p[static_cast<std::size_t>(k)] = pairType(k);
    return p;
}

CapcodeEntries Form1::capcodeEntries() const {
    CapcodeEntries e;
    for (int s = 0; s < 16; ++s) e[static_cast<std::size_t>(s)] = txtAddr(s)->text().toStdString();
    return e;
}

void Form1::txt_to_tbl(int slot) {
    txtToTbl(table_, slot, capcodeEntries(), pairTypes(), CapcodeRangeError);
}

void Form1::read_dftaddr() {
    CapcodeEntries entries = capcodeEntries();
    decodeCapcodes(table_, pairTypes(), entries);
    for (int s = 0; s < 16; ++s) {
        QLineEdit* e = txtAddr(s);
        const QString text = fromStd(entries[static_cast<std::size_t>(s)]);
        if (e->text() != text) e->setText(text);
    }
}

void Form1::set_frame() {
    const FrameResult r = setFrame(table_, capcodeEntries(), pairTypes());
    for (int s = 0; s < 16; ++s) {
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
    ctl<QLabel>("lblFrame")->setText(fromStd(r.text));
}

void Form1::read_CapLen() {
    const PairTypes types = readPairTypes(table_);
    for (int k = 0; k < 8; ++k) {
        const bool isLong = types[static_cast<std::size_t>(k)] == PairType::Long;
        for (const QString& name : secondRow(k)) control(name)->setHidden(isLong);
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
    for (int s = 0; s < 16; ++s) {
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
    const int span = static_cast<int>(16 * RowPitch - viewport->height());
    scroll->setMaximum(std::max(0, static_cast<int>(innerHeight - viewport->height())));
    scroll->setSingleStep(std::max(1, static_cast<int>(std::lround(span / 20.0))));
    scroll->setPageStep(std::max(1, static_cast<int>(std::lround(span / 10.0))));
    scrollCapcodeList(scroll->value());

    chkCtl(9)->setEnabled(applyManualWriteRule(table_, n));
}

void Form1::scrollCapcodeList(int value) {
    QWidget* inner = control("Picture2");
    inner->move(0, -value);
    if (loaded_ && ctl<QScrollBar>("VScroll1")->isSliderDown()) inner->setFocus();
}

void Form1::setComboIndexQuietly(QComboBox* box, int index) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

void Form1::chkCtlChanged(int index) {
    QCheckBox* box = chkCtl(index);
    const auto tag = tagOf(box);
    if (!tag) return;
    const int value = box->isChecked() ? 1 : 0;
    const std::uint8_t stored =
        tag->kindValue() == TagKind::ChkN ? (value != 1 ? 1 : 0) : static_cast<std::uint8_t>(value);
    table_.SetField(tag->address, tag->bit, stored, tag->length);

    if (index >= 10 && index <= 25) {
        const int s = index - 10;
        if (s % 2 == 0 && pairType(s / 2) == PairType::Long) txt_to_tbl(s);
        set_frame();
    }
    if (index >= 50 && index <= 65) {
        const int s = index - 50;
        if (s % 2 == 0 && pairType(s / 2) == PairType::Long) {
            table_.SetField(tag->address, static_cast<std::uint8_t>(tag->bit + 1),
                            static_cast<std::uint8_t>(1 - value), 1);
        }
    }
}

void Form1::cboCtlChanged(int index) {
    QComboBox* box = cboCtl(index);
    const auto tag = tagOf(box);
    if (!tag) return;
    const int li = box->currentIndex();
    if (li < 0 || li >= (1 << tag->length)) return;
    table_.SetField(tag->address, tag->bit, static_cast<std::uint8_t>(li), tag->length);

    if (index >= 7 && index <= 22) {
        const int s = index - 7;
        if (s % 2 == 0 && pairType(s / 2) == PairType::Long) {
            table_.SetField(tag->address, static_cast<std::uint8_t>(tag->bit + 1),
                            static_cast<std::uint8_t>(li), 1);
        }
        if (ctl<QCheckBox>("chkMailAlert")->isChecked()) showMailAlertControls(s, li != 0);
    }
    if (index == 0) chkCtl(8)->setHidden(li == 0);
}

void Form1::showMailAlertControls(int slot, bool typeIsMailDrop) {
    if (slot < 1) return;  // slot 0 is always personal
    control(QStringLiteral("lblAlert(%1)").arg(slot))->setHidden(!typeIsMailDrop);
    control(QStringLiteral("cboMailAlert(%1)").arg(slot))->setHidden(!typeIsMailDrop);
}

void Form1::chkMailAlertChanged() {
    const bool on = ctl<QCheckBox>("chkMailAlert")->isChecked();
    table_.SetField(59, 6, on ? 1 : 0, 1);
    for (int s = 1; s < 16; ++s) showMailAlertControls(s, on && cboCtl(s + 7)->currentIndex() != 0);
}

void Form1::cboMailAlertChanged(int slot) {
    const int li = ctl<QComboBox>(QStringLiteral("cboMailAlert(%1)").arg(slot))->currentIndex();
    if (li < 0 || li > 2) return;
    table_[static_cast<std::size_t>(883 + slot)] = kMailAlertCodes[li];
    if (slot % 2 == 0 && pairType(slot / 2) == PairType::Long) {
        table_[static_cast<std::size_t>(884 + slot)] = table_[static_cast<std::size_t>(883 + slot)];
    }
}

void Form1::read_MailAlert() {
    for (int s = 1; s < 16; ++s) {
        const int li = indexOfCode(kMailAlertCodes, 3, table_[static_cast<std::size_t>(883 + s)]);
        if (li >= 0) ctl<QComboBox>(QStringLiteral("cboMailAlert(%1)").arg(s))->setCurrentIndex(li);
    }
}

void Form1::cboDftChanged() {
    if (SuppressBandCopy) {
        SuppressBandCopy = false;
        return;
    }
    static constexpr int kPairOfBand[] = {1, 3, 5};
    const int li = ctl<QComboBox>("cboDft")->currentIndex();
    if (li < 0 || li > 2) return;
    const RecordPair& pair = recordPair(kPairOfBand[li]);
    std::copy(pair.synth.begin(), pair.synth.end(), table_.data());
    std::copy(pair.freq.begin(), pair.freq.end(), table_.data() + 240);
    init_ctl();
}

void Form1::sync_band() {
    SuppressBandCopy = true;
    const int h = table_[241] / 16;
    const int li = h == 1 ? 0 : h == 4 ? 1 : h == 8 ? 2 : -1;
    if (li >= 0) ctl<QComboBox>("cboDft")->setCurrentIndex(li);
    SuppressBandCopy = false;
}

void Form1::reloadWindow() {
    sync_band();
    read_CapLen();
    init_ctl();
}

void Form1::cbologoChanged() {
    const int li = ctl<QComboBox>("cbologo")->currentIndex();
    if (li < 0) return;
    const bool large = li == 0;
    if (const auto tag = tagOf(control("cbologo"))) {
        table_.SetField(tag->address, tag->bit, large ? 0 : 2, tag->length);
    }
    logoLimit_ = large ? 15 : 20;
    auto* logo = qobject_cast<EntryBox*>(control("txtPrompt(0)"));
    QFont f = logo->font();
    f.setBold(large);
    logo->setFont(f);
    logo->setTypingLimit(logoLimit_);
    auto* measure = ctl<QLabel>("lblLogo");
    measure->setFont(f);
    measure->setText(QString(logoLimit_ + 1, QChar(' ')));
    measure->adjustSize();
    logo->resize(measure->width(), logo->height());
}

void Form1::cboPersonAlertChanged() {
    const int li = ctl<QComboBox>("cboPersonAlert")->currentIndex();
    if (li >= 0 && li < 5) table_[899] = kPersonAlertCodes[li];
}

void Form1::cboSLCChanged() {
    const int li = ctl<QComboBox>("cboSLC")->currentIndex();
    if (li < 0) return;
    if (li == 0) {
        table_.SetField(60, 3, 0, 1);
    } else {
        table_.SetField(60, 3, 1, 1);
        table_.SetField(60, 0, static_cast<std::uint8_t>(li - 1), 2);
    }
}

void Form1::sliderChanged() {
    const int v = ctl<ctlEBSlider>("Slider1")->value();
    table_[873] = static_cast<std::uint8_t>(v);
    const int g = 80 - 10 * v;
    auto* sample = ctl<QLabel>("lblContrast");
    QPalette pal = sample->palette();
    pal.setColor(QPalette::WindowText, QColor(g, g, g));
    sample->setPalette(pal);
    ctl<QLabel>("lblValue")->setText(QString::number(v));
}

void Form1::read_BaseFreq() {
    std::uint32_t v = 0;
    for (int i = 240; i <= 243; ++i) v = v * 256 + table_[static_cast<std::size_t>(i)];
    BaseFreqHz = static_cast<long long>(v) * 100;
}

void Form1::read_freq() {
    std::uint32_t v = 0;
    for (int i = 244; i <= 247; ++i) v = v * 256 + table_[static_cast<std::size_t>(i)];
    ctl<QLineEdit>("txtFreq")->setText(QString::number(v));
    read_pll();
}

void Form1::read_pll() {
    read_BaseFreq();
    ctl<QLabel>("lblBfreq")->setText(QString::number(BaseFreqHz / 100));
    ctl<QLabel>("lblINCD")->setText(QString::number(table_[13], 16).toUpper());
    ctl<QLabel>("lblPLLR")->setText(QString::number(table_[10] * 256 + table_[11], 16).toUpper());
    ChannelKHz = table_[14];
    ctl<QLabel>("lblCHANNEL")->setText(QString::number(table_[14]) + "KHz");
    const int plln = table_[5] * 65536 + table_[6] * 256 + table_[7];
    ctl<QLabel>("lblPLLN")->setText(QString::number(plln, 16).toUpper());
}

void Form1::read_prompt() {
    for (int r = 0; r < kPromptRows; ++r) {
        const std::uint8_t* row = table_.data() + kPromptAreaStart + r * kPromptRowSize;
        const int c = row[0] & 0x0F;
        // A row holds 18 text bytes whatever its length byte claims.
        const int n = std::min<int>(row[1], kPromptRowSize - 2);
        QString text(c > 0 ? c - 1 : 0, QChar(' '));
        text += QString::fromLatin1(reinterpret_cast<const char*>(row + 2), n);
        ctl<QLineEdit>(QStringLiteral("txtPrompt(%1)").arg(r))->setText(text);
    }
}

void Form1::read_pass() {
    QString text;
    for (int i = 879; i >= 876; --i) text += QString::number(table_[static_cast<std::size_t>(i)]);
    ctl<QLineEdit>("txtPass")->setText(text);
}

void Form1::init_ctl() {
    read_dftaddr();
    ChkCapLen();

    for (const auto& s : form1Controls()) {
        if (s.tag.isEmpty()) continue;
        QWidget* w = control(s.name());
        const auto tag = tagOf(w);
        if (!tag) continue;
        const std::uint8_t f = table_.GetField(tag->address, tag->bit, tag->length);
        switch (tag->kindValue()) {
            case TagKind::Chk:
                if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(f == 1);
                break;
            case TagKind::ChkN:
                if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(f == 0);
                break;
            case TagKind::Cbo:
                if (auto* box = qobject_cast<QComboBox*>(w)) {
                    if (f < box->count()) box->setCurrentIndex(f);
                }
                break;
            default:
                break;
        }
    }

    ctl<QComboBox>("cboSLC")->setCurrentIndex(
        table_.GetField(60, 3, 1) != 0 ? table_.GetField(60, 0, 2) + 1 : 0);

    if (const auto tag = tagOf(control("cbologo"))) {
        const int f = table_.GetField(tag->address, tag->bit, tag->length);
        if (f == 0 || f == 2) ctl<QComboBox>("cbologo")->setCurrentIndex(f == 0 ? 0 : 1);
    }

    const int code = table_.GetField(62, 0, 4);
    for (int i = 0; i < kLanguageCount; ++i) {
        if (kLanguageCodes[static_cast<std::size_t>(i)] == code) {
            setComboIndexQuietly(ctl<QComboBox>("cboLng"), i);
        }
    }

    int e = table_[873];
    if (e > 8) e = 4;
    auto* slider = ctl<ctlEBSlider>("Slider1");
    slider->setValue(e);
    auto* sample = ctl<QLabel>("lblContrast");
    QPalette pal = sample->palette();
    pal.setColor(QPalette::WindowText, QColor(5 * e, 5 * e, 5 * e));
    sample->setPalette(pal);
    ctl<QLabel>("lblValue")->setText(QString::number(slider->value()));

    const int person = indexOfCode(kPersonAlertCodes, 5, table_[899]);
    if (person >= 0) ctl<QComboBox>("cboPersonAlert")->setCurrentIndex(person);

    const bool mail = table_.GetField(59, 6, 1) == 1;
    ctl<QCheckBox>("chkMailAlert")->setChecked(mail);
    for (int s = 1; s < 16; ++s) {
        showMailAlertControls(s, mail && cboCtl(s + 7)->currentIndex() != 0);
    }

    read_BaseFreq();
    read_freq();
    read_prompt();
    set_frame();
    read_MailAlert();
    read_pass();
}

}  // namespace tevra
