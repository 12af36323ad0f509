// tevra-cli edit: settings of a table file changed the way the window would, by the names
// dump prints.
#include <QCommandLineParser>
#include <QFile>

#include <set>
#include <vector>

#include "app/cli_commands.h"
#include "files/table_file.h"
#include "history/history_recorder.h"
#include "keys/key_edits.h"
#include "keys/setting_keys.h"
#include "table/text.h"

namespace tevra::cli {

using keys::applyKeyEdits;
using keys::EditSession;
using keys::KeyEdit;
using keys::keyEditOrigin;
using keys::KeyMessages;
using keys::settableKey;
using keys::SettingKey;
using keys::settingKeys;
using keys::shownInput;
using keys::unknownKeyMessage;

namespace {

// A --from file is a dump of a few kilobytes; anything far larger is no dump.
constexpr qint64 kMaxFromSize = 1 << 20;

using Assignment = KeyEdit;

// `text` broken into lines of at most 88 characters at blanks.
std::string wrapped(const std::string& text) {
    // When the current line passes 88 characters, the last blank seen since the line began becomes
    // '\n'. A line with no blank stays long.
    constexpr std::size_t kWidth = 88;
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastBlank = std::string::npos;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ') lastBlank = out.size();
        out += c;
        // The check `lastBlank > lineStart` keeps a blank at the very start of a line from making
        // an empty line.
        if (out.size() - lineStart > kWidth && lastBlank != std::string::npos &&
            lastBlank > lineStart) {
            out[lastBlank] = '\n';
            lineStart = lastBlank + 1;
            lastBlank = std::string::npos;
        }
    }
    return out;
}

// The key list is built from the key table: each distinct help text appears once, settable keys
// one per line, and keys with no apply are joined into one wrapped sentence.
QString editHelp() {
    std::string h =
        "Change settings of the table FILE with the rules of the window: a value the window\n"
        "refuses prints the window's message and nothing is written. Keys are applied in the\n"
        "order given, the lines of --from first.\n"
        "\n"
        "Keys (every setting tevra-cli dump prints, under the same name):\n";
    std::set<std::string> seen;
    std::string shownOnly;
    for (const SettingKey& k : settingKeys().all()) {
        // Keys that share a help text make insert() return false, so they are listed once.
        if (!seen.insert(k.help).second) continue;
        if (k.apply) {
            h += "  " + k.help + "\n";
        } else {
            shownOnly += (shownOnly.empty() ? "" : ", ") + k.help;
        }
    }
    h += "\n" + wrapped("Shown by dump, set by nothing: " + shownOnly + ".") +
         "\n"
         "\n"
         "'-' is what dump shows for a control the window hides or leaves empty; '(VALUE)' a\n"
         "value the window keeps while it hides its control, which edit sets the way the\n"
         "window reaches it (showing the control for a moment).\n"
         "\n"
         "An empty value is refused, except for the logo and the prompt rows, where \"\" (or\n"
         "nothing) empties the box. A list takes its items' names, not their positions.\n"
         "\n"
         "--from reads lines 'KEY: VALUE' (as dump prints them) or KEY=VALUE from DUMP, or\n"
         "from stdin for '-'. Skipped are empty lines, lines starting with #, keys that\n"
         "nothing sets, lines whose value FILE shows at the moment the line comes (after the\n"
         "lines before it), and lines that give a control an earlier line has taken away the\n"
         "value FILE showed before the edit. So the dump of another table gives FILE its\n"
         "settings, and a dump of FILE with a few lines changed applies just those; but a\n"
         "changed language line copies its prompts, which the unchanged prompt lines after it\n"
         "then set back: change them too, or leave them out. A key that is no key, or a line\n"
         "that is no 'KEY: VALUE', stops the edit as a usage error (status 2). DUMP must be a\n"
         "regular file (or '-').\n"
         "\n"
         "FILE is locked from the moment it is read until it is saved: another edit or save\n"
         "of the same file waits for it.\n\n";
    h += kSaveHelp;
    return QString::fromStdString(h);
}

// KEY=VALUE from the command line.
bool parseArgument(const QString& arg, Assignment* a, QString* error) {
    // Splits at the first '=', so the value may contain '='; the key must be one that settableKey
    // accepts, and its reason becomes the error otherwise.
    const std::string text = bytesFromArg(arg);
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        *error = argFromBytes("'" + shownInput(text) + "' is not KEY=VALUE");
        return false;
    }
    const std::string key = text.substr(0, eq);
    std::string why;
    a->key = settableKey(key, &why);
    if (!a->key) {
        *error = QString::fromStdString(why);
        return false;
    }
    a->value = text.substr(eq + 1);
    a->origin = keyEditOrigin(key, a->value);
    return true;
}

// The lines of a --from file. Returns false after printing what is wrong.
bool readFrom(const QString& source, std::vector<Assignment>* out, int* status) {
    std::string all;
    if (source == "-") {
        QFile f;
        if (!f.open(stdin, QIODevice::ReadOnly)) {
            *status = fail(QString("cannot read stdin: %1").arg(f.errorString()));
            return false;
        }
        // A pipe hands its data over in pieces: read until its end.
        QByteArray bytes;
        // Reads at most kMaxFromSize + 1 bytes (1048577): one byte over the limit is enough for
        // the size check below to refuse the input without reading an endless stream.
        while (bytes.size() <= kMaxFromSize) {
            const QByteArray piece = f.read(kMaxFromSize + 1 - bytes.size());
            // An empty piece ends the loop, taken as the end of the stream.
            if (piece.isEmpty()) break;
            bytes += piece;
        }
        all = bytes.toStdString();
    } else {
        // Like FILE, only a regular file: a FIFO or a device would keep the edit waiting.
        const FileRead r = readRegularFile(pathArg(source), kMaxFromSize + 1);
        if (!r.status.ok()) {
            *status = fail(
                QString("cannot read %1: %2").arg(source, QString::fromStdString(r.status.reason)));
            return false;
        }
        all.assign(r.head.begin(), r.head.end());
    }
    if (static_cast<qint64>(all.size()) > kMaxFromSize) {
        *status =
            fail(QString("%1 is larger than %2 bytes; no dump is").arg(source).arg(kMaxFromSize));
        return false;
    }
    // Messages name the source as "stdin" or its path, followed by the line number, for example
    // "dump.txt:12".
    const std::string name = source == "-" ? "stdin" : bytesFromArg(source);
    std::size_t start = 0;
    // Line numbers count every line, skipped ones included, so they match the file. A last line
    // without '\n' is still read, and a trailing '\n' adds no extra line because `start` then
    // equals the size.
    for (int lineNo = 1; start < all.size(); ++lineNo) {
        auto end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string_view line = trimmedLine(std::string_view(all).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = name + ":" + std::to_string(lineNo);
        // Whichever of ':' or '=' comes first separates key and value, so "KEY: a=b" keeps "a=b"
        // as the value.
        const auto sep = line.find_first_of(":=");
        // The same mistakes as on the command line, with the same status.
        if (sep == std::string_view::npos) {
            *status = usageError(argFromBytes("edit: " + where + ": '" + shownInput(line) +
                                              "' is not KEY: VALUE or KEY=VALUE"));
            return false;
        }
        const std::string key(trimmedLine(line.substr(0, sep)));
        std::string_view value = line.substr(sep + 1);
        // Only the one blank that dump prints after ':' is dropped; any further leading blanks
        // stay in the value.
        if (line[sep] == ':' && !value.empty() && value.front() == ' ') value.remove_prefix(1);
        Assignment a;
        // Unlike the command line, which asks settableKey, any key that dump prints is accepted
        // here; keys with no apply are then skipped without a word.
        a.key = settingKeys().find(key);
        if (!a.key) {
            *status = usageError(argFromBytes("edit: " + where + ": " + unknownKeyMessage(key)));
            return false;
        }
        if (!a.key->apply) continue;
        a.value = value;
        // The origin carries the source and line, for example "stdin:3: ...", so a refusal points
        // at the line that caused it.
        a.origin = where + ": " + keyEditOrigin(key, a.value);
        // Marks the edit as coming from a dump for applyKeyEdits, whose skipping rules for such
        // lines the help describes.
        a.fromDump = true;
        out->push_back(std::move(a));
    }
    return true;
}

}  // namespace

// Runs in this order: check the arguments, read --from, lock FILE when the result replaces it,
// read the table, apply every edit, then save. Any failure before the save writes nothing.
int runEdit(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(editHelp());
    p.addOption({{"o", "output"}, "Write the result to OUT instead of FILE.", "OUT"});
    p.addOption({"from", "Apply the settings of DUMP, a dump of a table ('-': stdin).", "DUMP"});
    p.addPositionalArgument("FILE", "table file (.tbl)");
    p.addPositionalArgument("KEY=VALUE", "changes, applied in order", "KEY=VALUE...");
    if (int status = 0; !parseCommand(p, args, &status)) return status;
    const QStringList pos = p.positionalArguments();
    // With --from, FILE alone is enough; without it, at least one KEY=VALUE must follow.
    if (pos.isEmpty() || (pos.size() < 2 && !p.isSet("from"))) {
        return usageError("edit: expected FILE and at least one KEY=VALUE or --from DUMP");
    }

    std::vector<Assignment> edits;
    for (qsizetype i = 1; i < pos.size(); ++i) {
        Assignment a;
        QString error;
        if (!parseArgument(pos.at(i), &a, &error)) return usageError("edit: " + error);
        edits.push_back(std::move(a));
    }
    if (int status = 0; !givenOnce(p, "edit", {"output"}, &status)) return status;
    for (const char* option : {"output", "from"}) {
        // An option given an empty value, such as "--output=", is a usage error here rather than a
        // failed read or write later.
        if (p.isSet(option) && p.value(option).isEmpty()) {
            return usageError(QString("edit: --%1 needs a file name").arg(option));
        }
    }
    // FILE itself is what an edit without --output writes; the history and DUMP never.
    std::vector<KeptFile> kept = historyFiles(historyLocation());
    if (p.isSet("from") && p.value("from") != "-") {
        kept.push_back({pathArg(p.value("from")), "the --from file"});
    }
    // The check uses the file the edit will write: --output's value when given, else FILE.
    if (int status = 0;
        !notKept("edit", p.isSet("output") ? "--output" : "FILE",
                 p.isSet("output") ? p.value("output") : pos.first(), kept, &status)) {
        return status;
    }
    if (p.isSet("from")) {
        std::vector<Assignment> fromDump;
        int status = 0;
        if (!readFrom(p.value("from"), &fromDump, &status)) return status;
        // Dump lines go before the command-line edits, so a KEY=VALUE argument overrides an
        // earlier dump line for the same key.
        edits.insert(edits.begin(), fromDump.begin(), fromDump.end());
    }

    const QString& file = pos.first();
    const QString out = p.isSet("output") ? p.value("output") : file;
    // Held from the read to the save, so that another edit of the same file in the meantime
    // waits instead of being lost.
    const bool inPlace = sameTarget(pathArg(file), pathArg(out));
    FileLock lock;
    if (inPlace) {
        // A file that cannot be locked for what it is (a FIFO, a folder...) is refused by the
        // read or the save below, each with its own words.
        const FileStatus locked = lockFile(pathArg(file), &lock);
        // Only Busy ends the command here; any other lock failure carries on unlocked.
        if (locked.error == FileError::Busy) {
            return fail(
                QString("cannot write %1: %2").arg(out, QString::fromStdString(locked.reason)));
        }
    }
    PagerTable table;
    const TableFileRead r = readTableFile(pathArg(file), table);
    if (!r.ok()) {
        return fail(
            QString("cannot read %1: %2").arg(file, QString::fromStdString(r.status.reason)));
    }
    // Editing a cut-off or overlong file would silently make up or drop bytes.
    if (r.fileSize != kTableSize) {
        return fail(QString("%1 is %2 bytes long, a table file is %3; nothing written")
                        .arg(file)
                        .arg(r.fileSize)
                        .arg(kTableSize));
    }

    EditSession session(table);
    const bool taken =
        applyKeyEdits(session, edits, [](const KeyEdit& a, const KeyMessages& messages) {
            for (const std::string& m : messages) fail(argFromBytes(a.origin + ": " + m));
            return false;
        });
    if (!taken) return kExitFailed;

    // The lock goes to the save only for an in-place edit; a separate --output file is written
    // unlocked.
    const FileStatus saved = writeTableFile(pathArg(out), table, inPlace ? &lock : nullptr);
    if (!saved.ok()) {
        return fail(QString("cannot write %1: %2").arg(out, QString::fromStdString(saved.reason)));
    }
    return kExitSuccess;
}

}  // namespace tevra::cli
