/*
 * Turns the talk between a station and a lane worker into bytes and back. Each command or message
 * becomes one compact JSON object ending in a newline. Each line received is size-checked, parsed
 * as an object and checked field by field before a LaneCommand or LaneMessage comes out. One table
 * links each kind to its wire name for both directions. The file also builds a worker's command
 * line and writes and reads the board search's lines.
 */
#include "jobs/lane_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <type_traits>
#include <utility>

namespace tevra::jobs {

namespace {

using Kind = LaneMessage::Kind;

// The one name list both encodeMessage and decodeMessage use, each kind once. A kind left out here
// is sent with no "event" and is never decoded.
constexpr std::array<std::pair<Kind, const char*>, 10> kKinds{{
    {Kind::Ready, "ready"},
    {Kind::Claimed, "claimed"},
    {Kind::Progress, "progress"},
    {Kind::Result, "result"},
    {Kind::None, "none"},
    {Kind::Gone, "gone"},
    {Kind::Error, "error"},
    {Kind::Bye, "bye"},
    {Kind::ServerLost, "server-lost"},
    {Kind::ServerBack, "server-back"},
}};

QByteArray line(const QJsonObject& o) {
    // Compact JSON escapes newlines inside strings, so the appended newline is the only one and a
    // reader can split the stream on it.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> object(const QByteArray& text, QString* why) {
    // Checked on the raw line before parsing, so an oversized line is refused without building its
    // JSON.
    if (text.size() > kLaneLineMax) {
        *why = QString("a line of %1 bytes").arg(text.size());
        return std::nullopt;
    }
    QJsonParseError error{};
    // Trimming drops the newline and blanks around the line. An array or a bare value parses
    // without error but is refused below.
    const QJsonDocument d = QJsonDocument::fromJson(text.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !d.isObject()) {
        *why = "not a JSON object: " + (error.error != QJsonParseError::NoError
                                            ? error.errorString()
                                            : QString("another JSON value"));
        return std::nullopt;
    }
    return d.object();
}

// A whole number in [lo, hi]; false when the field is missing or anything else.
bool whole(const QJsonObject& o, const char* key, std::int64_t lo, std::int64_t hi,
           std::int64_t* out) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // The negated form also fails a NaN. The bounds compare exactly as doubles for the values this
    // file passes.
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) return false;
    const auto n = static_cast<std::int64_t>(d);
    // Rejects fractions: 2.5 becomes 2, which differs from 2.5, while 3.0 becomes 3 and passes.
    // The string "3" already failed isDouble.
    if (static_cast<double>(n) != d) return false;
    *out = n;
    return true;
}

}  // namespace

QByteArray encodeCommand(LaneCommand command) {
    return line(QJsonObject{{"cmd", command == LaneCommand::Take ? "take" : "stop"}});
}

std::optional<LaneCommand> decodeCommand(const QByteArray& text, QString* why) {
    const auto o = object(text, why);
    if (!o) return std::nullopt;
    // A missing or non-string "cmd" reads as empty and becomes an unknown command. The echo is cut
    // to 40 characters so a long value makes no long message.
    const QString cmd = o->value("cmd").toString();
    if (cmd == "take") return LaneCommand::Take;
    if (cmd == "stop") return LaneCommand::Stop;
    *why = "unknown command '" + cmd.left(40) + "'";
    return std::nullopt;
}

QByteArray encodeMessage(const LaneMessage& m) {
    QJsonObject o;
    for (const auto& [kind, name] : kKinds) {
        if (kind == m.kind) o.insert("event", name);
    }
    // Each kind writes exactly the fields the decoder requires for it, so the two switches change
    // together.
    switch (m.kind) {
        case Kind::Ready:
            o.insert("job", m.job);
            o.insert("rows", m.rows);
            o.insert("port", m.port);
            o.insert("link", m.link);
            o.insert("runner", m.runner);
            // The pid goes out as a double. The decoder takes it only up to 2^40, which a double
            // holds exactly.
            o.insert("pid", static_cast<double>(m.pid));
            break;
        case Kind::Claimed:
            o.insert("row", m.row);
            o.insert("rows", m.rows);
            o.insert("capcodes", m.capcodes);
            break;
        case Kind::Progress:
            o.insert("row", m.row);
            o.insert("phase", m.verifying ? "verifying" : "writing");
            o.insert("percent", m.percent);
            break;
        case Kind::Result:
            o.insert("row", m.row);
            o.insert("result", m.passed ? "PASS" : "FAIL");
            o.insert("message", m.message);
            break;
        case Kind::None:
        case Kind::Bye:
        case Kind::ServerBack:
            break;
        case Kind::Gone:
        case Kind::Error:
            o.insert("message", m.message);
            break;
        case Kind::ServerLost:
            o.insert("kept", m.kept);
            o.insert("message", m.message);
            break;
    }
    return line(o);
}

std::optional<LaneMessage> decodeMessage(const QByteArray& text, QString* why) {
    const auto o = object(text, why);
    if (!o) return std::nullopt;
    LaneMessage m;
    const QString event = o->value("event").toString();
    bool known = false;
    for (const auto& [kind, name] : kKinds) {
        if (event == QLatin1String(name)) {
            m.kind = kind;
            known = true;
        }
    }
    if (!known) {
        *why = "unknown event '" + event.left(40) + "'";
        return std::nullopt;
    }
    constexpr std::int64_t kRowMax = 1'000'000'000;
    std::int64_t n = 0;
    // Both helpers set `why` as "claimed: no valid 'row'" and answer false. `need` parses into the
    // shared `n`, then narrows it to the field's type; int fields fit because each of their bounds
    // is at most one billion.
    auto need = [&](const char* key, std::int64_t lo, std::int64_t hi, auto* out) {
        if (!whole(*o, key, lo, hi, &n)) {
            *why = QString("%1: no valid '%2'").arg(event, key);
            return false;
        }
        *out = static_cast<std::remove_pointer_t<decltype(out)>>(n);
        return true;
    };
    auto str = [&](const char* key, QString* out) {
        const QJsonValue v = o->value(key);
        if (!v.isString()) {
            *why = QString("%1: no valid '%2'").arg(event, key);
            return false;
        }
        *out = v.toString();
        return true;
    };
    switch (m.kind) {
        case Kind::Ready:
            // || stops at the first bad field, so `why` names that one.
            if (!str("job", &m.job) || !need("rows", 0, kRowMax, &m.rows) ||
                !str("port", &m.port) || !str("link", &m.link) || !str("runner", &m.runner) ||
                !need("pid", 1, std::int64_t{1} << 40, &m.pid)) {
                return std::nullopt;
            }
            break;
        case Kind::Claimed:
            if (!need("row", 1, kRowMax, &m.row) || !need("rows", 1, kRowMax, &m.rows) ||
                !str("capcodes", &m.capcodes)) {
                return std::nullopt;
            }
            // The bounds alone would allow row 5 of 3 rows.
            if (m.row > m.rows) {
                *why = "claimed: row past the job's rows";
                return std::nullopt;
            }
            break;
        case Kind::Progress: {
            QString phase;
            if (!need("row", 1, kRowMax, &m.row) || !str("phase", &phase) ||
                !need("percent", 0, 100, &m.percent)) {
                return std::nullopt;
            }
            // The comparison is exact, so "Writing" is refused.
            if (phase != "writing" && phase != "verifying") {
                *why = "progress: no valid 'phase'";
                return std::nullopt;
            }
            m.verifying = phase == "verifying";
            break;
        }
        case Kind::Result: {
            QString result;
            if (!need("row", 1, kRowMax, &m.row) || !str("result", &result) ||
                !str("message", &m.message)) {
                return std::nullopt;
            }
            if (result != "PASS" && result != "FAIL") {
                *why = "result: no valid 'result'";
                return std::nullopt;
            }
            m.passed = result == "PASS";
            break;
        }
        case Kind::None:
        case Kind::Bye:
        // These kinds carry only the event name; any extra field is ignored, as it is for every
        // kind.
        case Kind::ServerBack:
            break;
        case Kind::Gone:
        case Kind::Error:
            if (!str("message", &m.message)) return std::nullopt;
            break;
        case Kind::ServerLost:
            if (!need("kept", 0, kRowMax, &m.kept) || !str("message", &m.message)) {
                return std::nullopt;
            }
            break;
    }
    return m;
}

QStringList laneCommandLine(const LaneArguments& a) {
    // For example, job J, history H, station S and usb port D give: job lane J --history H
    // --station S --port D.
    QStringList args{"job",     kLaneVerb,
                     a.job,     QString("--") + kLaneHistoryOption,
                     a.history, QString("--") + kLaneStationOption,
                     a.station};
    // An lpt board named P gives "--lpt=P" as a single argument. Any other link takes the
    // two-argument --port form.
    if (a.link == "lpt") {
        args << "--lpt=" + a.port;
    } else {
        args << "--port" << a.port;
    }
    if (a.allowReused) args << QString("--") + kLaneAllowReusedOption;
    return args;
}

QByteArray boardLine(const QString& link, const std::string& device) {
    return link.toLatin1() + ' ' + QByteArray::fromStdString(device) + '\n';
}

std::optional<FoundBoard> parseBoardLine(const QByteArray& line) {
    const qsizetype blank = line.indexOf(' ');
    // -1 means no space at all; 0 means the line starts with a space and names no link.
    if (blank <= 0) return std::nullopt;
    // The port is everything after the first space, so a device name with spaces stays whole.
    FoundBoard b{QString::fromLatin1(line.left(blank)),
                 QString::fromLocal8Bit(line.mid(blank + 1))};
    // Only the two link words the search prints are taken, and only with a device.
    if ((b.link != "usb" && b.link != "lpt") || b.port.isEmpty()) return std::nullopt;
    return b;
}

}  // namespace tevra::jobs
