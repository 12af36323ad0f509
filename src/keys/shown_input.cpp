/*
 * Makes untrusted text fit to echo in messages. utf8Sequence decodes one strictly well-formed
 * UTF-8 character, and shownInput walks the text with it, copying printable characters, writing
 * control characters and undecodable bytes as \xHH, and stopping at the character limit with an
 * ellipsis.
 */
#include "keys/shown_input.h"

namespace tevra::keys {

// `s` must not be empty, since its first byte is read before any length check.
std::size_t utf8Sequence(std::string_view s, char32_t* cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 can only start overlong two-byte forms, so the range starts at C2.
        n = 2, min = 0x80, *cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, min = 0x800, *cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, min = 0x10000, *cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (b(i) & 0x3F);
    }
    // The `min` test rejects overlong three- and four-byte forms: E0 80 80 decodes to 0, below
    // 0x800, and gives 0.
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return n;
}

std::string shownInput(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t shown = 0;
    auto escape = [&out](std::string_view bytes) {
        char hex[8];
        for (const char b : bytes) {
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
            out += hex;
        }
    };
    while (!text.empty()) {
        // Counts characters, not bytes. With limit 3, "abcd" becomes "abc…", while "abc" is
        // returned whole with no ellipsis.
        if (limit != 0 && shown == limit) {
            out += "\u2026";
            break;
        }
        char32_t cp = 0;
        std::size_t n = utf8Sequence(text, &cp);
        // A byte that starts no valid sequence is escaped alone, and decoding resumes at the next
        // byte, so FF 41 shows as \xFFA.
        if (n == 0) {
            n = 1;
            escape(text.substr(0, 1));
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            // C0 and C1 controls: a terminal takes them as commands.
            escape(text.substr(0, n));
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
        ++shown;
    }
    return out;
}

}  // namespace tevra::keys
