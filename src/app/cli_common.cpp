#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include "app/cli_commands.h"
#include "app/setting_keys.h"

namespace tevra::cli {

int fail(const QString& message, int status) {
    // File names and values in it come from outside: no control character reaches the
    // terminal.
    std::fprintf(stderr, "tevra-cli: %s\n", shownInput(bytesFromArg(message), 0).c_str());
    return status;
}

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte, for 0x80..0xFF

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none; `cp` gets its code point.
std::size_t utf8Sequence(std::string_view s, char32_t* cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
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
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return n;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString argFromBytes(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(bytes, &cp);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        bytes.remove_prefix(n);
    }
    return out;
}

std::string bytesFromArg(const QString& arg) {
    std::string out;
    out.reserve(static_cast<std::size_t>(arg.size()));
    for (qsizetype i = 0; i < arg.size(); ++i) {
        const char16_t u = arg.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < arg.size() && arg.at(i + 1).isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, arg.at(i + 1).unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out += static_cast<char>(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool parseCommand(QCommandLineParser& p, const QStringList& args, int* status) {
    // Not addHelpOption(): its --help-all lists Qt's own options, which no command takes.
    p.addOption({{"h", "help"}, "Show this help."});
    if (!p.parse(args)) {
        *status = usageError(QString("%1: %2").arg(args.first(), p.errorText()));
        return false;
    }
    if (!p.isSet("help")) return true;
    // Qt starts the usage line with the program's path; the command belongs there.
    QString help = p.helpText();
    const QString qtStart = "Usage: " + QCoreApplication::arguments().value(0);
    if (help.startsWith(qtStart))
        help.replace(0, qtStart.size(), "Usage: tevra-cli " + args.first());
    std::cout << bytesFromArg(help);
    *status = kExitSuccess;
    return false;
}

bool parseFileCommand(QCommandLineParser& p, const QStringList& args, QString* file, int* status) {
    p.addPositionalArgument("FILE", "table file (.tbl)");
    if (!parseCommand(p, args, status)) return false;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 1) {
        *status = usageError(QString("%1: expected one FILE argument").arg(args.first()));
        return false;
    }
    *file = pos.first();
    return true;
}

}  // namespace tevra::cli
