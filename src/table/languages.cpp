/*
 * Turns four constant tables of prompt rows into 580-byte language sets, and exposes each
 * language's name, alternate spelling and code. A language has 29 rows of 20 bytes each: an
 * attribute byte, a length byte, then 18 text bytes padded with blanks. kLanguages pairs each
 * language's info with its rows. kInfos copies the info into a contiguous array, so
 * builtInLanguages can return a span. languageSet builds every set the first time it is called.
 */
#include "table/languages.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace tevra {

namespace {

// The length byte is stored exactly as written and is never derived from the text.
struct PromptRow {
    std::uint8_t attr;    // byte 0: row attribute and start column
    std::uint8_t length;  // byte 1
    const char* text;     // bytes 2..; blanks fill the rest of the 18
};

using LanguageRows = std::array<PromptRow, kPromptRows>;

// Row r starts at byte 20r, so the 29 rows fill all 580 bytes with no gaps between them.
LanguageSet buildLanguageSet(const LanguageRows& rows) {
    LanguageSet set{};
    for (int r = 0; r < kPromptRows; ++r) {
        std::uint8_t* row = set.data() + static_cast<std::ptrdiff_t>(r) * kPromptRowSize;
        row[0] = rows[r].attr;
        row[1] = rows[r].length;
        // Blanks go in first, so any text shorter than 18 characters leaves the rest of the row as
        // spaces; e.g. "NO PAGES" takes 8 bytes and 10 blanks follow.
        std::memset(row + 2, ' ', kPromptRowSize - 2);
        const std::size_t n = std::strlen(rows[r].text);
        // Text longer than 18 characters throws instead of spilling into the next row. Because
        // languageSet builds all sets together, the error surfaces on its first call.
        if (n > kPromptRowSize - 2) throw std::logic_error("prompt row text too long");
        std::memcpy(row + 2, rows[r].text, n);
    }
    return set;
}

// Each entry is {attribute, length, text}; e.g. "SET TIME" is stored as 0x47, then 8, then its 8
// letters and 10 blanks.
constexpr LanguageRows kEnglishRows = {{
    {0x05, 8, "ZENTRA  "},      {0x06, 8, "NO PAGES"},        {0x45, 12, "UP OR ESCAPE"},
    {0x45, 12, "MESSAGE LOCK"}, {0x44, 14, "MESSAGE UNLOCK"}, {0x44, 14, "MESSAGE DELETE"},
    {0x46, 10, "DELETE ALL"},   {0x45, 12, "MOVE TO MEMO"},   {0x46, 10, "SET SCROLL"},
    {0x47, 8, "SET TIME"},      {0x46, 9, "SET ALARM"},       {0x46, 9, "SET ALERT"},
    {0x46, 9, "PAGER OFF"},     {0x00, 9, "TONE ONLY"},       {0x43, 5, "SLEEP"},
    {0x43, 6, "SILENT"},        {0x45, 11, "PAGER OFF ?"},    {0x44, 16, "MESSAGE DELETE ?"},
    {0x46, 12, "DELETE ALL ?"}, {0x22, 8, "TIME SET"},        {0x22, 9, "ALARM SET"},
    {0x22, 10, "SCROLL SET"},   {0x44, 14, "AUTO SLEEP SET"}, {0x27, 12, "START    END"},
    {0x46, 12, "MESSAGE AREA"}, {0x45, 14, "MAIL DROP AREA"}, {0x43, 16, "SILENT THEN BEEP"},
    {0x48, 7, "ZOOM IN"},       {0x47, 8, "ZOOM OUT"},
}};

constexpr LanguageRows kSpanishRows = {{
    {0x05, 6, "ZENTRA"},
    {0x05, 11, "SIN MESAJES"},
    {0x42, 17, "ARRIBA PARA SALIR"},
    {0x43, 16, "BLOQUEAR MENSAJE"},
    {0x43, 16, "DESBLOQ. MENSAJE"},
    {0x48, 6, "BORRAR"},
    {0x45, 12, "BORRAR TODOS"},
    {0x42, 17, "AGREGAR A LIBRETA"},
    {0x43, 16, "ROLLO DE MENSAJE"},
    {0x45, 12, "AJUSTAR HORA"},
    {0x44, 14, "AJUSTAR ALARMA"},
    {0x42, 17, "ALERTA SILENCIOSA"},
    {0x48, 6, "APAGAR"},
    {0x00, 9, "SOLO TONO"},
    {0x44, 7, "DORMIDA"},
    {0x44, 10, "SILENCIOSA"},
    {0x46, 8, "APAGAR ?"},
    {0x46, 8, "BORRAR ?"},
    {0x44, 14, "BORRAR TODOS ?"},
    {0x22, 12, "AJUSTAR HORA"},
    {0x22, 14, "AJUSTAR ALARMA"},
    {0x22, 16, "ROLLO DE MENSAJE"},
    {0x45, 12, "AUTO DORMIDA"},
    {0x25, 11, "ON      OFF"},
    {0x45, 12, "MENSAJE AREA"},
    {0x44, 14, "MAIL DROP AREA"},
    {0x44, 15, "SILENCIOSA-TONO"},
    {0x48, 7, "ZOOM IN"},
    {0x47, 8, "ZOOMOUT "},
}};

// Rows 5, 17, 22 and 26 carry further characters past their length; they go to the
// pager as they stand.
constexpr LanguageRows kFrenchRows = {{
    {0x05, 8, "ZENTRA  "},
    {0x04, 14, "PAS DE MESSAGE"},
    {0x43, 16, "MONTER OU SORTIR"},
    {0x45, 12, "VERROUILLAGE"},
    {0x44, 14, "DEVERROUILLAGE"},
    {0x46, 10, "EFFACEMENTLETE    "},
    {0x45, 12, "EFFACER TOUT"},
    {0x44, 13, "DEP > MEMOIRE"},
    {0x44, 14, "Reg.DEFILEMENT"},
    {0x46, 9, "Reg.HEURE"},
    {0x46, 10, "Reg.ALARME"},
    {0x46, 10, "Reg.ALERTE"},
    {0x45, 11, "ARRET PAGER"},
    {0x01, 14, "TON UNIQUEMENT"},
    {0x43, 14, "MISE EN VEILLE"},
    {0x43, 10, "SILENCIEUX"},
    {0x44, 13, "ARRET PAGER ?"},
    {0x45, 12, "EFFACEMENT ?TE ?  "},
    {0x44, 14, "EFFACER TOUT ?"},
    {0x22, 9, "Reg.HEURE"},
    {0x22, 10, "Reg.ALARME"},
    {0x22, 14, "Reg.DEFILEMENT"},
    {0x46, 10, "REG.VEILLE SET    "},
    {0x26, 13, "DEPART    FIN"},
    {0x43, 16, "ZONE DE MESSAGES"},
    {0x42, 18, "ZONE BOITE LETTRES"},
    {0x43, 16, "VIBREUR PUIS BIPEP"},
    {0x47, 8, "ZOOM OUI"},
    {0x47, 8, "ZOOM NON"},
}};

constexpr LanguageRows kPortugueseRows = {{
    {0x05, 6, "ZENTRA"},
    {0x04, 13, "SEM MENSAGEMS"},
    {0x42, 18, "PROSSEGUIR OU SAIR"},
    {0x42, 17, "BLOQUEAR MENSAGEM"},
    {0x42, 17, "DESBLOQ. MENSAGEM"},
    {0x48, 6, "APAGAR"},
    {0x45, 12, "APAGAR TODAS"},
    {0x41, 18, "MOVER PARA PESSOAL"},
    {0x42, 17, "ROLLO DE MENSAGEM"},
    {0x45, 12, "AJUSTAR HORA"},
    {0x44, 14, "AJUSTAR ALARME"},
    {0x42, 17, "ALERTA SILENCIOSO"},
    {0x43, 15, "DESLIGAR BEEPER"},
    {0x00, 6, "SO TOM"},
    {0x44, 10, "INOPERANTE"},
    {0x44, 10, "SILENCIOSO"},
    {0x42, 17, "DESLIGAR BEEPER ?"},
    {0x45, 8, "APAGAR ?"},
    {0x44, 14, "APAGAR TODAS ?"},
    {0x22, 12, "AJUSTAR HORA"},
    {0x22, 14, "AJUSTAR ALARME"},
    {0x22, 17, "ROLLO DE MENSAGEM"},
    {0x45, 12, "AUTO DORMIDA"},
    {0x25, 11, "ON      OFF"},
    {0x45, 12, "MENSAJE AREA"},
    {0x44, 14, "MAIL DROP AREA"},
    {0x44, 14, "SILENCIOSO-TOM"},
    {0x48, 7, "ZOOM IN"},
    {0x47, 8, "ZOOM OUT"},
}};

// Ties a language's list entry to one of the constant row tables above.
struct LanguageEntry {
    BuiltInLanguage language;
    const LanguageRows* rows;
};

// Every built-in language, in the order of the list.
constexpr LanguageEntry kLanguages[] = {
    {{"English", {}, 2}, &kEnglishRows},
    {{"Spainish", "Spanish", 5}, &kSpanishRows},
    {{"French", {}, 6}, &kFrenchRows},
    {{"Portuguese", {}, 7}, &kPortugueseRows},
};
// kCount sizes both kInfos and the built sets, so an entry added to kLanguages extends both.
constexpr std::size_t kCount = std::size(kLanguages);

// Keeps kEnglishLanguage, which defaultBlocksImage passes to languageSet, pointing at English if
// kLanguages is reordered.
static_assert(kLanguages[kEnglishLanguage].language.name == "English");

// Evaluated at compile time. Copying the info out lets the span hold names and codes without the
// rows pointers.
constexpr std::array<BuiltInLanguage, kCount> kInfos = [] {
    std::array<BuiltInLanguage, kCount> infos{};
    for (std::size_t i = 0; i < kCount; ++i) infos[i] = kLanguages[i].language;
    return infos;
}();

}  // namespace

// Position i in the span matches index i of languageSet.
std::span<const BuiltInLanguage> builtInLanguages() {
    return kInfos;
}

const LanguageSet& languageSet(std::size_t index) {
    // Built once, on the first call, for every language at the same time. Later calls reuse the
    // same sets.
    static const std::array<LanguageSet, kCount> sets = [] {
        std::array<LanguageSet, kCount> s{};
        for (std::size_t i = 0; i < kCount; ++i) s[i] = buildLanguageSet(*kLanguages[i].rows);
        return s;
    }();
    // at() throws std::out_of_range for an index of kCount or more.
    return sets.at(index);
}

}  // namespace tevra
