// Form1's frequency frame and synthesizer strip: the band list, the frequency entry and what
// the window shows of the frequency and synthesizer records.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "board/latin1.h"
#include "settings/frequency.h"
#include "ui/checked_entry.h"
#include "ui/entry_box.h"
#include "ui/form1.h"

namespace tevra {

// Each key typed in txtFreq is checked by frequencyKeyReleased alone; leaving the box hands the
// table, the band selected at that moment and the text to frequencyEntryLeft, and the reload shows
// the stored frequency through read_freq.
void Form1::wireFrequency() {
    connect(ctl<QComboBox>("cboDft"), &QComboBox::currentIndexChanged, this,
            [this] { cboDftChanged(); });

    EntryRule rule;
    rule.keyReleased = [](const std::string& text) { return frequencyKeyReleased(text); };
    rule.focusLost = [this](const std::string& text) {
        return frequencyEntryLeft(table_, ctl<QComboBox>("cboDft")->currentIndex(), text);
    };
    rule.reload = [this] { read_freq(); };
    entryChecks_->wire(qobject_cast<EntryBox*>(control("txtFreq")), std::move(rule));
}

void Form1::cboDftChanged() {
    // The flag is set only by sync_band, so a band shown from the table is not copied back into
    // it; the first change signal after that is swallowed and clears it.
    if (SuppressBandCopy) {
        SuppressBandCopy = false;
        return;
    }
    // init_ctl reloads the controls only when chooseBand reports that it changed the table.
    if (chooseBand(table_, ctl<QComboBox>("cboDft")->currentIndex())) init_ctl();
}

void Form1::sync_band() {
    // The flag is cleared again afterwards: if the index is unchanged no signal fires, and a flag
    // left set would swallow the technician's next real pick.
    SuppressBandCopy = true;
    // With no band in the table, the list keeps whatever it showed.
    if (const auto band = bandOfTable(table_)) ctl<QComboBox>("cboDft")->setCurrentIndex(*band);
    SuppressBandCopy = false;
}

void Form1::read_BaseFreq() {
    // Kept wide: an erased pager's base is beyond 32 bits in Hz.
    BaseFreqHz = static_cast<long long>(baseFrequency(table_)) * 100;
}

void Form1::read_freq() {
    ctl<QLineEdit>("txtFreq")->setText(fromLatin1(pagerFrequencyText(table_)));
    // Every frequency load also refreshes the synthesizer strip.
    read_pll();
}

void Form1::read_pll() {
    // The base frequency member is refreshed first, ahead of the labels.
    read_BaseFreq();
    const SynthesizerTexts s = synthesizerTexts(table_);
    ctl<QLabel>("lblBfreq")->setText(fromLatin1(s.bfreq));
    ctl<QLabel>("lblINCD")->setText(fromLatin1(s.incd));
    ctl<QLabel>("lblPLLR")->setText(fromLatin1(s.pllR));
    // The spacing member is filled from the same table as the labels around it.
    ChannelKHz = static_cast<float>(channelSpacingKHz(table_));
    ctl<QLabel>("lblCHANNEL")->setText(fromLatin1(s.channel));
    ctl<QLabel>("lblPLLN")->setText(fromLatin1(s.pllN));
}

}  // namespace tevra
