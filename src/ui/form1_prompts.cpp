// Form1's prompts: the prompt boxes, the logo font and the language list.
#include <QComboBox>
#include <QLabel>

#include "board/latin1.h"
#include "settings/prompts.h"
#include "ui/entry_box.h"
#include "ui/form1.h"

namespace tevra {

void Form1::wirePrompts() {
    connect(ctl<QComboBox>("cbologo"), &QComboBox::currentIndexChanged, this,
            [this] { cbologoChanged(); });
}

void Form1::cbologoChanged() {
    const int li = ctl<QComboBox>("cbologo")->currentIndex();
    if (li < 0) return;
    setLogoFont(table_, li);
    logoLimit_ = logoLimit(li);
    auto* logo = qobject_cast<EntryBox*>(control("txtPrompt(0)"));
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
    for (int r = 0; r < kPromptRows; ++r) {
        ctl<QLineEdit>(QStringLiteral("txtPrompt(%1)").arg(r))
            ->setText(fromLatin1(promptRowText(table_, r)));
    }
}

}  // namespace tevra
