// Keys of the prompts: the language list, the logo and the 28 prompt rows with their
// alignment buttons.
#include <algorithm>
#include <cstdio>

#include "keys/setting_keys.h"
#include "settings/entry_outcome.h"
#include "settings/prompts.h"
#include "table/languages.h"
#include "table/table_map.h"
#include "table/text.h"

namespace tevra::keys {

namespace {

const std::vector<std::string_view> kLanguages = languageItems();
const std::vector<std::string_view> kAlignments = {"left", "center", "right"};

// A language by the list's name, or by the spelling it is also taken under ("Spanish" for the
// list's "Spainish").
std::optional<int> parseLanguage(std::string_view value) {
    if (const auto index = parseListItem(value, kLanguages)) return index;
    const auto languages = builtInLanguages();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].alsoTaken.empty()) continue;
        if (parseListItem(value, {languages[i].alsoTaken})) return static_cast<int>(i);
    }
    return std::nullopt;
}

// "(Spanish is taken for Spainish)", from the table; empty when no language has another
// spelling.
std::string otherSpellings() {
    std::string s;
    for (const BuiltInLanguage& l : builtInLanguages()) {
        if (l.alsoTaken.empty()) continue;
        s += (s.empty() ? "" : ", ") + std::string(l.alsoTaken) + " is taken for " +
             std::string(l.name);
    }
    return s.empty() ? s : " (" + s + ")";
}

std::size_t rowEnd(int row) {
    return static_cast<std::size_t>(promptRow(row)) + static_cast<std::size_t>(kPromptRowSize);
}

// The logo box's limit: the logo font list keeps "Large Font" for a value that is neither.
int boxLimit(const EditSession& s, int row) {
    return promptBoxLimit(row, logoFontIndex(s.table).value_or(0));
}

std::string rowName(int row) {
    if (row == kLogoRow) return "logo";
    char name[16];
    std::snprintf(name, sizeof name, "prompt.%02d", row);
    return name;
}

void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A single-byte text in double quotes, so that blanks at either end show: printable
// characters as UTF-8, '"' and '\' behind a backslash, every other byte as \xHH.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            appendUtf8(out, c);
        }
    }
    return out + "\"";
}

int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Text {
    std::string bytes;    // single-byte text
    std::string problem;  // why there is none
};

// A value as `quoted` writes it, or a plain UTF-8 text taken as it stands. Characters without a
// Latin-1 byte are refused with the window's message.
Text textOfValue(std::string_view value) {
    std::string utf8;
    if (!value.empty() && value.front() == '"') {
        if (value.size() < 2 || value.back() != '"') return {{}, "the closing '\"' is missing"};
        const std::string_view inner = value.substr(1, value.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            const char c = inner[i];
            if (c == '"') return {{}, "a '\"' inside the quotes needs a '\\' before it"};
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (i + 1 >= inner.size()) return {{}, "the text ends in a lone '\\'"};
            const char e = inner[++i];
            if (e == '"' || e == '\\') {
                utf8 += e;
            } else if (e == 'x' && i + 2 < inner.size() && hexDigit(inner[i + 1]) >= 0 &&
                       hexDigit(inner[i + 2]) >= 0) {
                const unsigned b =
                    static_cast<unsigned>(hexDigit(inner[i + 1]) * 16 + hexDigit(inner[i + 2]));
                appendUtf8(utf8, b);
                i += 2;
            } else {
                return {{}, "'\\" + std::string(1, e) + "' is no escape: use \\\", \\\\ or \\xHH"};
            }
        }
    } else {
        utf8 = value;
    }
    // UTF-8 to single bytes.
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            ++i;
            continue;
        }
        int extra = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return {{}, "the text is not UTF-8"};
        }
        if (i + static_cast<std::size_t>(extra) >= utf8.size()) {
            return {{}, "the text is not UTF-8"};
        }
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return {{}, "the text is not UTF-8"};
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Overlong forms are no UTF-8.
        const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra]) return {{}, "the text is not UTF-8"};
        if (cp > 0xFF) return {{}, std::string(kNotLatin1Message)};
        bytes += static_cast<char>(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return {bytes, {}};
}

// The alignment button whose result the box shows, "-" for none: left before centre before
// right where two give the same text.
std::string shownAlignment(const EditSession& s, int row) {
    std::string text = promptRowText(s.table, row);
    // Blanks after the text are the row's own bytes; no button leaves any.
    text.erase(text.find_last_not_of(' ') + 1);
    for (std::size_t i = 0; i < kAlignments.size(); ++i) {
        if (alignedPromptText(text, boxLimit(s, row), static_cast<PromptAlignment>(i)) == text) {
            return std::string(kAlignments[i]);
        }
    }
    return std::string(kHidden);
}

void addRowKeys(SettingKeys& keys, int row) {
    const std::string name = rowName(row);
    const bool logo = row == kLogoRow;

    SettingKey text;
    text.name = name;
    if (!logo && row < 10) text.aliases = {"prompt." + std::to_string(row)};
    text.help =
        logo ? "logo=\"TEXT\"\n"
               "    type the power-up logo into its box and leave it: leading blanks\n"
               "    give the start column (14 at most), blanks at the end are dropped,\n"
               "    18 characters at most besides; the box takes 15 in Large Font,\n"
               "    20 in Small Font; Latin-1 characters only, \\\" \\\\ and \\xHH in quotes;\n"
               "    \"\" empties the box"
             : "prompt.NN=\"TEXT\"\n"
               "    the same for prompt row NN (1 to 28, also prompt.N); each box takes\n"
               "    20 characters; \"\" empties it";
    text.needs = rowEnd(row);
    text.show = [row](const EditSession& s) { return quoted(promptRowText(s.table, row)); };
    text.apply = [row, name](EditSession& s, std::string_view value) -> KeyMessages {
        const Text t = textOfValue(value);
        if (!t.problem.empty()) return {t.problem};
        // The text the box shows already is no edit (in the window only entering the box and
        // leaving it would store it again).
        if (t.bytes == promptRowText(s.table, row)) return {};
        const int limit = boxLimit(s, row);
        if (static_cast<int>(t.bytes.size()) > limit) {
            return {name + " takes at most " + std::to_string(limit) + " characters"};
        }
        if (!promptRowHolds(t.bytes)) {
            return {name + " holds at most " + std::to_string(kPromptTextSize) +
                    " characters besides the blanks around them"};
        }
        return promptEntryLeft(s.table, row, t.bytes).messages;
    };
    keys.add(std::move(text));

    SettingKey align;
    align.name = name + (logo ? "_align" : ".align");
    align.help =
        logo ? listKeyHelp("logo_align", kAlignments) +
                   "\n"
                   "    the logo's buttons L, C and R; dump shows the one whose result the\n"
                   "    box shows, '-' for none"
             : listKeyHelp("prompt.NN.align", kAlignments) +
                   "\n"
                   "    the buttons Left, Center and Right on prompt row NN";
    align.needs =
        logo ? std::max(rowEnd(row), static_cast<std::size_t>(kLogoFont.address) + 1) : rowEnd(row);
    align.show = [row](const EditSession& s) { return shownAlignment(s, row); };
    align.apply = [row, name](EditSession& s, std::string_view value) -> KeyMessages {
        // The button whose result the box shows changes nothing, nor does '-' while no
        // button's result shows.
        const std::string shown = shownAlignment(s, row);
        const auto index = parseListItem(value, kAlignments);
        if (index ? kAlignments[static_cast<std::size_t>(*index)] == shown : value == shown) {
            return {};
        }
        if (!index)
            return {notAnItemMessage(value, name + (row == kLogoRow ? "_align" : ".align"),
                                     kAlignments)};
        const std::string aligned = alignedPromptText(promptRowText(s.table, row), boxLimit(s, row),
                                                      static_cast<PromptAlignment>(*index));
        // The row is stored when the focus leaves the box.
        return promptEntryLeft(s.table, row, aligned).messages;
    };
    keys.add(std::move(align));
}

}  // namespace

void addPromptKeys(SettingKeys& keys) {
    SettingKey language;
    language.name = "language";
    language.help =
        listKeyHelp("language", kLanguages) +
        "\n"
        "    pick the prompt language: its code and its whole set of 29 rows are copied, also\n"
        "    when it is the language shown" +
        otherSpellings();
    language.needs = static_cast<std::size_t>(kLanguageCode.address) + 1;
    language.show = [](const EditSession& s) {
        const auto index = languageIndex(s.table);
        return index ? std::string(kLanguages[static_cast<std::size_t>(*index)])
                     : std::string(kHidden);
    };
    language.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        const auto index = parseLanguage(value);
        if (!index) return {notAnItemMessage(value, "language", kLanguages)};
        chooseLanguage(s.table, *index);
        return {};
    };
    keys.add(std::move(language));

    for (int row = 0; row < kPromptRows; ++row) addRowKeys(keys, row);
}

}  // namespace tevra::keys
