// The history verbs: create the history, list its events (show, restore and diff are in
// cli_history_event.cpp).
#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/cli_commands.h"
#include "app/cli_history_shared.h"
#include "files/table_file.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_report.h"
#include "keys/shown_input.h"
#include "keys/table_diff.h"

namespace tevra::cli {

using keys::shownInput;
using keys::tableDifferences;
using keys::writeDifferences;
using keys::writeTableListing;

namespace history {

// Builds the QString from the view's data and length together, so the operation name needs no
// terminating zero.
QString operationText(HistoryOperation op) {
    const std::string_view n = operationName(op);
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// ISO 8601 in UTC, "2026-12-14T02:36:32Z", with milliseconds when asked.
QString utcText(std::int64_t ms, bool withMs) {
    // Reads the milliseconds since the epoch as UTC. For example, 0 gives "1970-01-01T00:00:00Z",
    // or "1970-01-01T00:00:00.000Z" with withMs. The text listing leaves withMs out and shows
    // whole seconds, while CSV, JSON and show pass true.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(withMs ? "yyyy-MM-dd'T'HH:mm:ss.zzz'Z'" : "yyyy-MM-dd'T'HH:mm:ss'Z'");
}

// Text from the history as a listing shows it: control characters as \xHH, so that a station
// name or a port path can neither command the reader's terminal nor split a line.
QString shown(const QString& text) {
    // Makes a round trip through a UTF-8 std::string because shownInput works on std::string.
    return QString::fromStdString(shownInput(text.toStdString(), 0));
}

QString resultText(const HistoryEvent& e) {
    // A message wins over the bare flag. Its line breaks become "; " before escaping, so a message
    // of several lines stays on one listing line and reads as clauses rather than as \x0A escapes.
    if (!e.message.isEmpty()) return shown(QString(e.message).replace('\n', "; "));
    return e.success ? QString("success") : QString("failed");
}

// Gives the capcodes only, in the event's stored order, and drops the slot numbers (JSON keeps
// them). No capcodes gives an empty string, which the callers show as "-".
QString capcodeText(const HistoryEvent& e, const QString& separator) {
    QStringList c;
    for (const SlotCapcode& s : e.capcodes) c << QString::number(s.capcode);
    return c.join(separator);
}

QString boardText(const HistoryEvent& e) {
    // Escapes link kind and port together, joined by one space.
    return shown(e.linkKind + ' ' + e.port);
}

void print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Writes the UTF-8 bytes as they are and adds no line end, so each caller ends its own lines.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// The history named by --history, TEVRA_HISTORY or the default; only a file that exists.
std::unique_ptr<HistoryStore> openHistory(const QCommandLineParser& p, int* status) {
    const HistoryLocation where = historyOf(p);
    if (where.off) {
        *status = fail("the history is off (TEVRA_HISTORY or --history is 'off')");
        return nullptr;
    }
    QString why;
    // Opens ReadOnly, so listing, show, restore and diff never create or upgrade the history. Only
    // init opens with Initialise.
    auto store = HistoryStore::open(where, &why, HistoryStore::Open::ReadOnly);
    // On failure the exit code goes into status and the null pointer comes back. Every caller
    // returns that status when it sees null.
    if (!store) *status = fail(QString("cannot open the history %1: %2").arg(where.shown(), why));
    return store;
}

// Takes only whole numbers that fit a qlonglong and are not negative. "0" passes, while "-1",
// "12x" and "" give nullopt.
std::optional<std::int64_t> parseWhole(const QString& text) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

}  // namespace history

namespace {

using namespace history;

// Creates the history's schema, or brings an older one up to date, and says which it did.
int runHistoryInit(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "Create the history (a file, or the tables on a PostgreSQL server) or bring an older "
        "one up to the version this program writes, and say which it did. On a server, run it "
        "as a user that may create tables; the stations then need no such right.");
    p.addOption(historyOption(HistoryUse::Look));
    int status = 0;
    // When parseCommand returns false, status already holds the exit code to return.
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) {
        return usageError("history init: takes no argument besides --history");
    }
    const HistoryLocation where = historyOf(p);
    if (where.off) return fail("the history is off (TEVRA_HISTORY or --history is 'off')");
    // A file history needs a path to create. A server location carries none and goes on.
    if (!where.isServer() && where.path.isEmpty()) {
        return fail("the system names no data folder for the history: set TEVRA_HISTORY");
    }
    QString why;
    // Initialise lets open create or upgrade the schema. foundVersion then reports what stood
    // there before, and 0 means nothing did.
    auto store = HistoryStore::open(where, &why, HistoryStore::Open::Initialise);
    if (!store) return fail(QString("cannot open the history %1: %2").arg(where.shown(), why));
    const int found = store->foundVersion();
    const int now = store->schemaVersion();
    QString done;
    // found 0 is a fresh history. A found version below the current one, such as 2 against 3, was
    // upgraded. Any other found version takes the last branch, which names only the current
    // version.
    if (found == 0) {
        done = QString("created the history at version %1").arg(now);
    } else if (found < now) {
        done = QString("upgraded the history from version %1 to %2").arg(found).arg(now);
    } else {
        done = QString("the history is already at version %1").arg(now);
    }
    print(QString("%1: %2 (%3)\n").arg(store->path(), done, store->dialect().name));
    return kExitSuccess;
}

// A time as --since and --until take it: an ISO 8601 date, or date and time (local time
// unless it names its zone). A date alone in --until takes in that whole day. Every character
// must belong: Qt's own parser takes "2026-12-15T23:59:59Z" for the date alone and drops the
// rest, so the form is checked here and Qt only does the calendar and the local time.
std::optional<std::int64_t> parseTime(const QString& text, bool until) {
    // The capture groups are 1–3 for the date, 4 hour, 5 minute, 6 second, 7 fraction and 8 zone.
    // Seconds may only follow minutes, the fraction only follows seconds, and a zone ("Z", "+05",
    // "+0530", "+05:30") only follows a time. The pattern is static, so it is compiled once.
    static const QRegularExpression form(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)"
        R"((Z|[+-]\d\d(?::?\d\d)?)?)?$)");
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    QDate day(number(1), number(2), number(3));
    // The pattern admits any two digits, so QDate does the calendar check, refusing 2026-02-30 or
    // month 13.
    if (!day.isValid()) return std::nullopt;
    if (!m.hasCaptured(4)) {
        // A date alone is local midnight. For --until it is the next day's midnight, so "--until
        // 2026-12-14" keeps events before 2026-12-15T00:00 local, which takes in all of the 14th.
        return QDateTime(until ? day.addDays(1) : day, QTime(0, 0)).toMSecsSinceEpoch();
    }
    int hour = number(4);
    const int minute = number(5);
    const int second = m.hasCaptured(6) ? number(6) : 0;
    // Pads the fraction with two zeros and keeps three digits: ".5" gives "500" (500 ms), ".12"
    // gives 120, and ".123456" gives 123, cut rather than rounded.
    const int ms = m.hasCaptured(7) ? (m.captured(7) + "00").left(3).toInt() : 0;
    // The pattern lets any two digits through, so the range checks are done here. A second of 60
    // is refused.
    if (minute > 59 || second > 59) return std::nullopt;
    // 24:00 is the end of the day, ISO 8601's other name for the next day's 00:00.
    if (hour == 24 && minute == 0 && second == 0 && ms == 0) {
        hour = 0;
        day = day.addDays(1);
    } else if (hour > 23) {
        // Any other hour above 23 is refused, 24:00:01 among them.
        return std::nullopt;
    }
    const QTime time(hour, minute, second, ms);
    // Without a zone the time is local, and QDateTime does the local-time conversion. A date-time
    // it reports invalid is refused.
    if (!m.hasCaptured(8)) {
        const QDateTime local(day, time);
        if (!local.isValid()) return std::nullopt;
        return local.toMSecsSinceEpoch();
    }
    const QString zone = m.captured(8);
    std::int64_t offsetMinutes = 0;
    // "+05:30" gives the digits "0530", which is 5 h 30 min, or 330 minutes. "-08" gives -480.
    if (zone != "Z") {
        const QString digits = QString(zone.mid(1)).remove(':');
        const std::int64_t zoneHours = digits.left(2).toInt();
        const std::int64_t zoneMinutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (zoneHours > 23 || zoneMinutes > 59) return std::nullopt;
        offsetMinutes = (zone.startsWith('-') ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
    }
    // Reads the wall time as if UTC, then takes the offset off. 09:30+05:30 becomes 04:00Z, and
    // 09:30-08 becomes 17:30Z.
    return QDateTime(day, time, QTimeZone::utc()).toMSecsSinceEpoch() - offsetMinutes * 60000;
}

void printText(const std::vector<HistoryEvent>& events) {
    for (const HistoryEvent& e : events) {
        const QString capcodes = capcodeText(e, ",");
        // A negative width in QString::arg pads on the right, so the time, operation and result
        // columns are left-aligned in 20, 6 and 16 characters. The id is right-aligned in 6.
        // Longer values are not cut and push later columns along. The last arg fills both %6 and
        // %7.
        print(QString("%1  %2  %3  %4  %5  %6  %7\n")
                  .arg(e.id, 6)
                  .arg(utcText(e.atMs), -20)
                  .arg(operationText(e.operation), -6)
                  .arg(resultText(e), -16)
                  .arg(capcodes.isEmpty() ? QString("-") : capcodes)
                  .arg(shown(e.station), boardText(e)));
    }
}

void printCsv(const std::vector<HistoryEvent>& events) {
    // The header's 15 names must stay in the same order as the 15 cells built below.
    print(
        "id,time,operation,success,result,capcodes,station,operator,program,link,port,"
        "duration_ms,before_sha256,after_sha256,uuid\n");
    using jobs::CsvCell;
    // Text fields are escaped with shown and then given CSV quoting. resultText is already
    // escaped, so it goes to csvCell directly. Capcodes are joined by spaces to stay one cell.
    const auto text = [](const QString& s) { return jobs::csvCell(shown(s), CsvCell::Text); };
    for (const HistoryEvent& e : events) {
        const QStringList cells = {QString::number(e.id),
                                   utcText(e.atMs, true),
                                   operationText(e.operation),
                                   e.success ? "yes" : "no",
                                   jobs::csvCell(resultText(e), CsvCell::Text),
                                   capcodeText(e, " "),
                                   text(e.station),
                                   text(e.operatorName),
                                   text(e.program),
                                   text(e.linkKind),
                                   text(e.port),
                                   QString::number(e.durationMs),
                                   text(e.beforeHash),
                                   text(e.afterHash),
                                   text(e.uuid)};
        print(cells.join(',') + '\n');
    }
}

QJsonObject eventJson(const HistoryEvent& e) {
    QJsonArray capcodes;
    for (const SlotCapcode& s : e.capcodes) {
        // Keeps the slot beside each capcode, unlike the text and CSV forms.
        capcodes.append(QJsonObject{{"slot", s.slot}, {"capcode", static_cast<qint64>(s.capcode)}});
    }
    // Empty hashes become JSON null, while other empty strings stay "". Strings here skip shown
    // and rely on JSON escaping plus printJson's pass.
    auto orNull = [](const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    return {{"id", static_cast<qint64>(e.id)},
            {"uuid", e.uuid},
            {"time", utcText(e.atMs, true)},
            {"duration_ms", static_cast<qint64>(e.durationMs)},
            {"station", e.station},
            {"operator", e.operatorName},
            {"program", e.program},
            {"link", e.linkKind},
            {"port", e.port},
            {"operation", operationText(e.operation)},
            {"success", e.success},
            {"result", e.message},
            {"capcodes", capcodes},
            {"before_sha256", orNull(e.beforeHash)},
            {"after_sha256", orNull(e.afterHash)}};
}

void printJson(const std::vector<HistoryEvent>& events) {
    QJsonArray list;
    for (const HistoryEvent& e : events) list.append(eventJson(e));
    // Qt escapes the C0 controls; DEL and the C1 controls, which a terminal takes as commands
    // too, get the same \u form. They can stand only inside strings, so the text stays JSON.
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    QString out;
    out.reserve(json.size());
    for (const QChar c : json) {
        if (c.unicode() >= 0x7F && c.unicode() < 0xA0) {
            out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        } else {
            out += c;
        }
    }
    print(out);
}

}  // namespace

void installPasswordPrompt() {
    // Registers the prompt only when standard input is a terminal. Otherwise no prompt is set
    // here.
    if (::isatty(STDIN_FILENO) == 0) return;
    HistoryStore::setPasswordPrompt([](const QString& url) -> std::optional<QString> {
        // Uses /dev/tty rather than stdin and stdout, so the prompt and the reply reach the person
        // even when output is piped. O_NOCTTY keeps it from becoming the controlling terminal, and
        // O_CLOEXEC keeps it from child processes.
        const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        // nullopt means the prompt gives no password.
        if (tty < 0) return std::nullopt;
        const QByteArray prompt = QString("Password for %1: ").arg(url).toUtf8();
        if (::write(tty, prompt.constData(), static_cast<std::size_t>(prompt.size())) < 0) {
            ::close(tty);
            return std::nullopt;
        }
        struct termios saved {};
        // tcgetattr fails when the device is no terminal. Then echo is left as it is and nothing
        // is restored later.
        const bool terminal = ::tcgetattr(tty, &saved) == 0;
        if (terminal) {
            struct termios quiet = saved;
            // Clears ECHO so the password is not shown. TCSAFLUSH also drops any input typed
            // before the prompt.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(tty, TCSAFLUSH, &quiet);
        }
        QByteArray typed;
        char c = 0;
        while (::read(tty, &c, 1) == 1 && c != '\n' && typed.size() < 1024) typed += c;
        // Restores the saved settings before closing, so echo comes back whatever was typed.
        if (terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
        if (::write(tty, "\n", 1) < 0) {
            // The line end is only for the looks.
        }
        ::close(tty);
        // Drops the carriage return left by terminals that end a line with CR LF.
        if (typed.endsWith('\r')) typed.chop(1);
        return QString::fromUtf8(typed);
    });
}

int runHistory(const QStringList& args) {
    using history::runHistoryRestore;
    using history::runHistoryShow;
    // The subcommand word is looked for in args.at(1). args.mid(1) hands that word and what
    // follows it to the handler. Any other words fall through to the listing parser.
    if (args.size() >= 2 && args.at(1) == "show") return runHistoryShow(args.mid(1));
    if (args.size() >= 2 && args.at(1) == "restore") return runHistoryRestore(args.mid(1));
    if (args.size() >= 2 && args.at(1) == "init") return runHistoryInit(args.mid(1));
    QCommandLineParser p;
    p.setApplicationDescription(
        "List the events of the history, newest first, one line each: event number, time "
        "(UTC), operation (read, write, verify, batch), result (the message the technician "
        "saw), the enabled capcodes of the table after, station, board.\n"
        "'tevra-cli history show ID' shows one event with its table, 'tevra-cli history "
        "restore ID OUT' saves its table into a file.\n"
        "Times are ISO 8601, local time unless they name their zone: 2026-12-14, "
        "2026-12-14T09:30, 2026-12-14T08:30:00Z; a date alone in --until takes in that day.");
    p.addOption({"capcode", "only events whose table after holds capcode N (enabled)", "N"});
    p.addOption({"since", "only events at or after T", "T"});
    p.addOption({"until", "only events before T", "T"});
    p.addOption({"operation", "only events of OP: read, write, verify or batch", "OP"});
    p.addOption({"failed", "only failed operations"});
    p.addOption({"limit", "at most N events (the newest)", "N"});
    p.addOption({"format", "text (the default), csv or json", "FORMAT", "text"});
    p.addOption(historyOption(HistoryUse::Look));
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) {
        return usageError(QString("history: unknown word '%1' ('show ID' and 'restore ID OUT' "
                                  "come first)")
                              .arg(p.positionalArguments().first()));
    }
    HistoryQuery q;
    if (p.isSet("capcode")) {
        q.capcode = parseWhole(p.value("capcode"));
        if (!q.capcode) return usageError("history: --capcode takes a number");
    }
    // --since and --until share one parse. until picks the end-of-day reading of a date alone and
    // which field of q the conditional assigns.
    for (const char* name : {"since", "until"}) {
        if (!p.isSet(name)) continue;
        const bool until = QLatin1String(name) == QLatin1String("until");
        const auto t = parseTime(p.value(name), until);
        if (!t) {
            return usageError(
                QString("history: --%1 %2 is no ISO 8601 date or time").arg(name, p.value(name)));
        }
        (until ? q.untilMs : q.sinceMs) = t;
    }
    if (p.isSet("operation")) {
        // An unknown name gives an empty optional, which is refused below.
        q.operation = operationFromName(p.value("operation").toStdString());
        if (!q.operation) {
            return usageError("history: --operation is read, write, verify or batch");
        }
    }
    q.failedOnly = p.isSet("failed");
    if (p.isSet("limit")) {
        q.limit = parseWhole(p.value("limit"));
        if (!q.limit) return usageError("history: --limit takes a number");
    }
    const QString format = p.value("format");
    if (format != "text" && format != "csv" && format != "json") {
        return usageError("history: --format is text, csv or json");
    }
    // Every option is checked before the history is opened, so a usage error never touches the
    // store.
    const auto store = openHistory(p, &status);
    if (!store) return status;
    QString why;
    const auto events = store->query(q, &why);
    // query gives an empty optional on failure, with the reason in why.
    if (!events) return fail(QString("cannot read the history %1: %2").arg(store->path(), why));
    if (format == "csv") {
        printCsv(*events);
    } else if (format == "json") {
        printJson(*events);
    } else {
        printText(*events);
    }
    return kExitSuccess;
}

}  // namespace tevra::cli
