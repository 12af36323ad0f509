// tevra-cli edit: capcodes and pair types of a table file, changed the way the window would.
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <vector>

#include "app/cli_commands.h"
#include "files/table_file.h"
#include "settings/capcode_editor.h"

namespace tevra::cli {

namespace {

// One change from the command line. `kind` picks whether `value` (the typed capcode) or `pair`
// applies, `index` names the slot or pair, and `text` keeps the argument whole so messages can
// quote it.
struct Edit {
    enum class Kind { Capcode, Pair } kind;
    int index = 0;
    QString value;
    PairType pair = PairType::Short;
    QString text;  // as given, for messages
};

// Parses one KEY=VALUE. Returns an error text, empty when it reads.
QString parseEdit(const QString& arg, Edit* e) {
    // The key must be exactly "capcode" or "pair", a dot and decimal digits: capture 1 picks the
    // kind, capture 2 the index. The pattern is static, so it is built once.
    static const QRegularExpression kKey(QStringLiteral("^(capcode|pair)\\.([0-9]+)$"));
    e->text = arg;
    // Splits at the first '=', so a value may itself hold '=': "capcode.3=12=4" gives key
    // "capcode.3" and value "12=4".
    const qsizetype eq = arg.indexOf('=');
    if (eq < 0) return QString("'%1' is not KEY=VALUE").arg(arg);
    const QString key = arg.left(eq);
    e->value = arg.mid(eq + 1);
    const auto m = kKey.match(key);
    if (!m.hasMatch()) {
        return QString("unknown key '%1' (keys: capcode.S=NUMBER, pair.K=short|long)").arg(key);
    }
    bool ok = false;
    // A run of digits too long for int leaves ok false, and the range checks below then report no
    // such slot or pair.
    e->index = m.captured(2).toInt(&ok);
    if (m.captured(1) == "capcode") {
        e->kind = Edit::Kind::Capcode;
        // Only the slot's range is checked here; whether the typed capcode is acceptable is left
        // to the editor when the edit is applied.
        if (!ok || e->index < 0 || e->index >= kSlotCount) {
            return QString("%1: no slot %2; slots are 0 to 15").arg(key, m.captured(2));
        }
        return {};
    }
    e->kind = Edit::Kind::Pair;
    if (!ok || e->index < 0 || e->index >= kPairCount) {
        return QString("%1: no pair %2; pairs are 0 to 7").arg(key, m.captured(2));
    }
    // Pair types compare without regard to case: "LONG" and "Long" both pick PairType::Long.
    const QString v = e->value.toLower();
    if (v == "short") {
        e->pair = PairType::Short;
    } else if (v == "long") {
        e->pair = PairType::Long;
    } else {
        return QString("%1: '%2' is no pair type; use short or long").arg(key, e->value);
    }
    return {};
}

}  // namespace

// Every KEY=VALUE is parsed before FILE is opened, then all are applied in order, and the table is
// written only after the last one is taken. A refused edit therefore leaves the output untouched.
// Every failure here returns 1.
int runEdit(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "Change capcodes and pair types in the table FILE with the rules of the window: a\n"
        "value the window refuses prints its message and nothing is written. Keys, applied\n"
        "in order:\n"
        "  capcode.S=NUMBER    type NUMBER into the capcode entry of slot S (0..15)\n"
        "  pair.K=short|long   pick the type of capcode pair K (0..7, slots 2K and 2K+1)");
    p.addHelpOption();
    p.addOption({{"o", "output"}, "Write the result to OUT instead of FILE.", "OUT"});
    p.addPositionalArgument("FILE", "table file (.tbl)");
    p.addPositionalArgument("KEY=VALUE", "changes, applied in order", "KEY=VALUE...");
    if (!p.parse(args)) return fail(p.errorText());
    if (p.isSet("help")) {
        std::cout << p.helpText().toStdString();
        return 0;
    }
    const QStringList pos = p.positionalArguments();
    if (pos.size() < 2) return fail("edit: expected FILE and at least one KEY=VALUE");

    std::vector<Edit> edits;
    // Position 0 is FILE; every later positional argument is an edit, and the first that does not
    // parse ends the command before any file is read.
    for (qsizetype i = 1; i < pos.size(); ++i) {
        Edit e{};
        const QString error = parseEdit(pos.at(i), &e);
        if (!error.isEmpty()) return fail("edit: " + error);
        edits.push_back(e);
    }

    const QString file = pos.first();
    // Without --output, the result replaces FILE itself.
    const QString out = p.isSet("output") ? p.value("output") : file;
    PagerTable table;
    const TableFileRead r = readTableFile(file.toStdString(), table);
    if (!r.opened) {
        return fail(QString("cannot read %1: %2").arg(file, QString::fromStdString(r.error)));
    }
    // Editing a cut-off or overlong file would silently make up or drop bytes.
    if (r.fileSize != kTableSize) {
        return fail(QString("%1 is %2 bytes long, a table file is %3; nothing written")
                        .arg(file)
                        .arg(r.fileSize)
                        .arg(kTableSize));
    }

    CapcodeEditor editor(table);
    // Pair edits are applied without a check here; capcode edits go ahead only when entryAccess
    // reports the slot as Editable.
    for (const Edit& e : edits) {
        if (e.kind == Edit::Kind::Pair) {
            editor.selectPairType(e.index, e.pair);
            continue;
        }
        // Each other answer ends the command before anything is written. For example, capcode.7
        // refused as a hidden second slot names pair 7 / 2 = 3 in its message.
        switch (editor.entryAccess(e.index)) {
            case CapcodeEditor::EntryAccess::HiddenSecondSlot:
                return fail(QString("%1: slot %2 is the hidden second slot of Long pair %3; "
                                    "nothing written")
                                .arg(e.text)
                                .arg(e.index)
                                .arg(e.index / 2));
            case CapcodeEditor::EntryAccess::AboveLastUsable:
                return fail(QString("%1: slot %2 is above the last usable slot %3; nothing written")
                                .arg(e.text)
                                .arg(e.index)
                                .arg(kLastUsableSlot.get(table)));
            case CapcodeEditor::EntryAccess::NoSuchSlot:
                return fail(QString("%1: no such slot").arg(e.text));
            case CapcodeEditor::EntryAccess::Editable:
                break;
        }
        const CapcodeEntryOutcome o = editor.enterCapcode(e.index, e.value.toStdString());
        // A refused capcode prints each of the editor's messages, prefixed by the argument as
        // typed, and exits 1 without writing.
        if (!o.accepted()) {
            for (const std::string& m : o.messages) {
                std::fprintf(stderr, "tevra-cli: %s: %s\n", e.text.toLocal8Bit().constData(),
                             m.c_str());
            }
            return 1;
        }
    }

    // Reached only when every edit was taken.
    std::string error;
    if (!writeTableFile(out.toStdString(), table, &error)) {
        return fail(QString("cannot write %1: %2").arg(out, QString::fromStdString(error)));
    }
    return 0;
}

}  // namespace tevra::cli
