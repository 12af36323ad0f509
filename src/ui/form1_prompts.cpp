// Form1's prompts: the prompt boxes, their alignment and "Default" buttons, the logo font and
// the language list.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "board/latin1.h"
#include "settings/prompts.h"
#include "ui/checked_entry.h"
#include "ui/entry_box.h"
#include "ui/form1.h"

namespace tevra {

void Form1::wirePrompts() {
    connect(ctl<QComboBox>("cbologo"), &QComboBox::currentIndexChanged, this,
            [this] { cbologoChanged(); });
    // Every pick copies the set, also of the language shown: that is how a technician takes
    // back edited rows. Loads set the selection without a pick.
    connect(ctl<QComboBox>("cboLng"), &QComboBox::activated, this,
            [this](int index) { cboLngClicked(index); });

    for (int r = 0; r < kPromptRows; ++r) {
        EntryRule rule;
        rule.emptyOnFocus = false;
        rule.focusGained = [this, r] { CurrentPrompt = r; };
        rule.focusLost = [this, r](const std::string& text) {
            return promptEntryLeft(table_, r, text);
        };
        rule.notLatin1 = [] { return promptNotLatin1(); };
        rule.reload = [this] { read_prompt(); };
        entryChecks_->wire(promptBox(r), std::move(rule));
        promptBox(r)->setTypingRule(
            [](const QString& text) { return promptRowHolds(toLatin1(text)); });
    }

    const struct {
        const char* name;
        PromptAlignment alignment;
    } buttons[] = {{"optLeft", PromptAlignment::Left},
                   {"optCenter", PromptAlignment::Center},
                   {"optRight", PromptAlignment::Right}};
    for (const auto& b : buttons) {
        for (int index : {0, 1}) {
            const PromptAlignment a = b.alignment;
            connect(ctl<QPushButton>(QStringLiteral("%1(%2)").arg(b.name).arg(index)),
                    &QPushButton::clicked, this, [this, index, a] { alignPrompt(index, a); });
        }
    }
    connect(ctl<QPushButton>("optDefault(0)"), &QPushButton::clicked, this,
            [this] { optDefaultClicked(); });
}

EntryBox* Form1::promptBox(int row) const {
    return ctl<EntryBox>(QStringLiteral("txtPrompt(%1)").arg(row));
}

void Form1::alignPrompt(int buttonIndex, PromptAlignment alignment) {
    // The logo's own buttons; those of the "Prompts Edit" panel act on the last box entered.
    if (buttonIndex == 1) CurrentPrompt = kLogoRow;
    EntryBox* box = promptBox(CurrentPrompt);
    const int limit = CurrentPrompt == kLogoRow ? logoLimit_ : kPromptLimit;
    box->setText(fromLatin1(alignedPromptText(toLatin1(box->text()), limit, alignment)));
    // The row is stored when the technician leaves the box.
    box->setFocus(Qt::OtherFocusReason);
}

void Form1::optDefaultClicked() {
    restoreDefaultPrompt(table_, CurrentPrompt);
    read_prompt();
    promptBox(CurrentPrompt)->setFocus(Qt::OtherFocusReason);
}

void Form1::cboLngClicked(int index) {
    if (chooseLanguage(table_, index)) read_prompt();
}

void Form1::cbologoChanged() {
    const int li = ctl<QComboBox>("cbologo")->currentIndex();
    if (li < 0) return;
    setLogoFont(table_, li);
    logoLimit_ = logoLimit(li);
    EntryBox* logo = promptBox(kLogoRow);
    QFont f = logo->font();
    f.setBold(logoFontIsLarge(li));
    logo->setFont(f);
    logo->setTypingLimit(logoLimit_);
    auto* measure = ctl<QLabel>("lblLogo");
    measure->setFont(f);
    measure->setText(QString(logoLimit_ + 1, QChar(' ')));
    measure->adjustSize();
    logo->resize(measure->width(), logo->height());
}

void Form1::loadLogoFont() {
    if (const auto li = logoFontIndex(table_)) ctl<QComboBox>("cbologo")->setCurrentIndex(*li);
}

void Form1::loadLanguage() {
    // Shows the stored language only: no language set is copied.
    if (const auto li = languageIndex(table_)) setComboIndexQuietly(ctl<QComboBox>("cboLng"), *li);
}

void Form1::read_prompt() {
    for (int r = 0; r < kPromptRows; ++r)
        promptBox(r)->setText(fromLatin1(promptRowText(table_, r)));
}

}  // namespace tevra
