/*
 * Helpers shared by the commands: the one-line error printer, the parse that adds --help and
 * rewrites its usage line, the checks on file options, the --history option texts, and the round
 * trip between command-line bytes and QString. argFromBytes decodes arguments as UTF-8. A byte
 * that starts no sequence becomes the character U+DC00 plus that byte, and bytesFromArg turns that
 * character back into the byte, so a path that is not UTF-8 survives the trip. The checks print
 * through usageError, hand the status back through `status`, and return false when the command
 * must end.
 */
#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include "app/cli_commands.h"
#include "keys/shown_input.h"

namespace tevra::cli {

using keys::shownInput;
using keys::utf8Sequence;

// The message goes back to bytes first, so escaped argument bytes come out as the bytes they were,
// before shownInput renders them.
int fail(const QString& message, int status) {
    // File names and values in it come from outside: no control character reaches the
    // terminal.
    std::fprintf(stderr, "tevra-cli: %s\n", shownInput(bytesFromArg(message), 0).c_str());
    return status;
}

namespace {

// bytesFromArg maps back only U+DC80..U+DCFF, so only bytes 0x80..0xFF travel this way.
constexpr char16_t kEscapeBase = 0xDC00;  // + byte, for 0x80..0xFF

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its range. For example, U+00E9 is below
// 0x800: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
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
        // A return of 0 means the first byte begins no sequence utf8Sequence accepts. Only that
        // byte is escaped and decoding resumes at the next one, so one bad byte never swallows its
        // neighbours. For example, byte 0xFF becomes U+DCFF.
        const std::size_t n = utf8Sequence(bytes, &cp);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        // A code point above U+FFFF becomes a surrogate pair here, which bytesFromArg joins again.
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
        // A well-formed high and low pair is one code point above U+FFFF and goes out as four
        // UTF-8 bytes.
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

// `args` must hold at least the command name, since both the error and the help use args.first().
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
    // Only when Qt's help begins with "Usage: " and the program's path is that prefix replaced by
    // "Usage: tevra-cli <command>"; otherwise the help prints as Qt wrote it.
    const QString qtStart = "Usage: " + QCoreApplication::arguments().value(0);
    if (help.startsWith(qtStart))
        help.replace(0, qtStart.size(), "Usage: tevra-cli " + args.first());
    // Printed through bytesFromArg so that escaped bytes come out as themselves.
    std::cout << bytesFromArg(help);
    *status = kExitSuccess;
    return false;
}

bool notKept(const QString& command, const QString& option, const QString& value,
             std::span<const KeptFile> kept, int* status, const QString& tail) {
    // keptFileAt is given the path rebuilt from the argument's bytes; null means `value` names
    // none of `kept`, and the check passes.
    const KeptFile* k = keptFileAt(pathArg(value), kept);
    if (k == nullptr) return true;
    *status = usageError(QString("%1: %2 %3 is %4%5")
                             .arg(command, option, value, QString::fromStdString(k->what), tail));
    return false;
}

bool givenOnce(const QCommandLineParser& p, const QString& command,
               std::initializer_list<const char*> options, int* status) {
    for (const char* option : options) {
        const QStringList values = p.values(option);
        // values() lists every occurrence, so zero or one occurrence passes.
        if (values.size() < 2) continue;
        *status = usageError(QString("%1: --%2 is given more than once (%3); it names one file")
                                 .arg(command, option, values.join(", ")));
        return false;
    }
    return true;
}

// FILE is declared before parsing so the help lists it; any count of positional arguments other
// than one is a usage error.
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

// Record and Look have their own texts; Job, and any value the switch does not name, falls through
// to the text after it.
QCommandLineOption historyOption(HistoryUse use) {
    switch (use) {
        case HistoryUse::Record:
            return {"history",
                    "record the operation in the history FILE instead of the one TEVRA_HISTORY "
                    "or the default names ($XDG_DATA_HOME/tevra/history.sqlite); 'off' records "
                    "nothing. A success that cannot be recorded exits with status 5",
                    "FILE|off"};
        case HistoryUse::Look:
            return {"history",
                    "the history to use instead of TEVRA_HISTORY or the default "
                    "($XDG_DATA_HOME/tevra/history.sqlite): a file, or a PostgreSQL server's URL "
                    "(postgresql://user@host:port/dbname)",
                    "FILE|URL"};
        case HistoryUse::Job:
            break;
    }
    return {"history",
            "the history that keeps the job's progress, instead of the one TEVRA_HISTORY or the "
            "default names ($XDG_DATA_HOME/tevra/history.sqlite): a file, or a PostgreSQL "
            "server's URL (postgresql://user@host:port/dbname)",
            "FILE|URL"};
}

HistoryLocation historyOf(const QCommandLineParser& p) {
    return p.isSet("history") ? historyLocationFrom(p.value("history")) : historyLocation();
}

}  // namespace tevra::cli
