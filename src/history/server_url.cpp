#include "history/server_url.h"

#include <QByteArray>
#include <QUrl>

#include <array>
#include <cctype>
#include <string>

namespace tevra {

namespace {

constexpr std::array<const char*, 2> kSchemes{"postgresql://", "postgres://"};
// What the URL may set besides user, host, port and database: TLS and the connect time-out.
constexpr std::array<const char*, 5> kAllowedOptions{"sslmode", "sslrootcert", "sslcert", "sslkey",
                                                     "connect_timeout"};
constexpr std::array<const char*, 6> kSslModes{"disable", "allow",     "prefer",
                                               "require", "verify-ca", "verify-full"};
// A server that does not answer must not hold a lane for long.
constexpr const char* kDefaultConnectTimeout = "10";

// Only ASCII 0-9, a-f and A-F count, so a wider character is never folded into a Latin-1 byte
// first.
bool hexDigit(QChar c) {
    return c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.toLatin1())) != 0;
}

// %XX undone; nullopt for a broken escape or a control character.
std::optional<QString> decoded(const QString& part) {
    // Every '%' must have two hex digits before the text is decoded: for "ab%4" (size 4), i is 2
    // and i+2 is 4, so the escape runs off the end and is refused.
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != '%') continue;
        if (i + 2 >= part.size() || !hexDigit(part[i + 1]) || !hexDigit(part[i + 2])) {
            return std::nullopt;
        }
    }
    // After the escapes are undone, the bytes are read as UTF-8, and any control character is
    // refused, so "%0A" ends up as nullopt.
    const QString s = QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    }
    return s;
}

std::optional<int> portNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt takes a leading '+', so "+5432" is refused here rather than being read as 5432.
    if (!ok || port < 1 || port > 65535 || text.startsWith('+')) return std::nullopt;
    return port;
}

bool allowedOption(const QString& key) {
    for (const char* k : kAllowedOptions) {
        if (key == QLatin1String(k)) return true;
    }
    return false;
}

// A value the driver's connect string takes as it is: no blank, quote, backslash or ';'.
bool plainValue(const QString& v) {
    // An empty value is refused too, so a setting given as "sslmode=" or "sslmode" fails.
    if (v.isEmpty()) return false;
    for (const QChar c : v) {
        if (c.isSpace() || c == '\'' || c == '"' || c == '\\' || c == ';') return false;
    }
    return true;
}

// Used only in the message for an unknown setting: "host, port, sslmode, sslrootcert, sslcert,
// sslkey, connect_timeout".
QString allowedList() {
    QStringList keys{"host", "port"};
    for (const char* k : kAllowedOptions) keys << k;
    return keys.join(", ");
}

}  // namespace

bool isServerUrl(const QString& setting) {
    for (const char* s : kSchemes) {
        if (setting.startsWith(QLatin1String(s), Qt::CaseInsensitive)) return true;
    }
    return false;
}

// Never repeats the password: it names only where one belongs.
constexpr const char* kNoPassword =
    "the URL holds a password, which is never given on the command line or in a setting: keep "
    "it in ~/.pgpass (or the file PGPASSFILE names), or leave it out and type it when asked";

std::optional<ServerUrl> parseServerUrl(const QString& url, QString* why) {
    QString rest;
    for (const char* s : kSchemes) {
        if (url.startsWith(QLatin1String(s), Qt::CaseInsensitive)) {
            // rest is what follows the scheme; the match ignores case.
            rest = url.mid(static_cast<qsizetype>(std::char_traits<char>::length(s)));
        }
    }
    if (!isServerUrl(url)) {
        *why = "a server's URL starts with postgresql://";
        return std::nullopt;
    }
    QString query;
    // The query is cut off first, so a '/' or '@' inside it never reaches the authority or path.
    if (const qsizetype q = rest.indexOf('?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    if (rest.contains('#')) {
        *why = "the URL has a '#' part, which names nothing on a server";
        return std::nullopt;
    }
    QString authority = rest;
    QString path;
    if (const qsizetype slash = rest.indexOf('/'); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    ServerUrl u;
    // The last '@' ends the user part. Any ':' before it counts as a password, even an empty one,
    // so "alice:@host" and "alice:pw@host" are both refused.
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        if (userInfo.contains(':')) {
            *why = kNoPassword;
            return std::nullopt;
        }
        const auto user = decoded(userInfo);
        if (!user || user->isEmpty()) {
            *why = "the URL's user name cannot be read";
            return std::nullopt;
        }
        u.user = *user;
    }
    QString portText;
    // A bracketed address is kept as written, with no decoding: "[::1]:5433" gives host "::1" and
    // port text "5433".
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0) {
            *why = "the URL's host address is not closed by ']'";
            return std::nullopt;
        }
        u.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(':')) {
            *why = "the URL's host cannot be read";
            return std::nullopt;
        }
        portText = after.mid(1);
    } else {
        // The last ':' splits off the port, so "dbhost:5432" gives host "dbhost". Without a ':',
        // the whole authority is the host, and it may be empty.
        const qsizetype colon = authority.lastIndexOf(':');
        const auto host = decoded(colon >= 0 ? authority.left(colon) : authority);
        if (!host) {
            *why = "the URL's host cannot be read";
            return std::nullopt;
        }
        u.host = *host;
        if (colon >= 0) portText = authority.mid(colon + 1);
    }
    // A trailing ':' with nothing after it ("dbhost:" or "[::1]:") reaches portNumber("") and is
    // refused instead of being ignored.
    if (!portText.isEmpty() || authority.endsWith(':')) {
        const auto port = portNumber(portText);
        if (!port) {
            *why = "the URL's port must be a number from 1 to 65535";
            return std::nullopt;
        }
        u.port = *port;
    }
    // An empty path gives an empty database name. A decoded '/' ("a%2Fb") is refused.
    const auto database = decoded(path);
    if (!database || database->contains('/')) {
        *why = "the URL's database name cannot be read";
        return std::nullopt;
    }
    u.database = *database;

    bool timeoutGiven = false;
    // A key without '=' gets an empty value. host and port given here override those of the
    // authority, which is how a socket folder is named.
    for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf('=');
        const auto key = decoded(eq >= 0 ? pair.left(eq) : pair);
        const auto value = decoded(eq >= 0 ? pair.mid(eq + 1) : QString());
        if (!key || !value) {
            *why = "a setting of the URL cannot be read";
            return std::nullopt;
        }
        if (*key == "password") {
            *why = kNoPassword;
            return std::nullopt;
        }
        if (*key == "host") {
            u.host = *value;
            continue;
        }
        if (*key == "port") {
            const auto port = portNumber(*value);
            if (!port) {
                *why = "the URL's port must be a number from 1 to 65535";
                return std::nullopt;
            }
            u.port = *port;
            continue;
        }
        if (!allowedOption(*key)) {
            *why = QString("the URL sets '%1', which the history does not take (it takes %2)")
                       .arg(key->left(40), allowedList());
            return std::nullopt;
        }
        if (!plainValue(*value)) {
            *why = QString("the URL's %1 must be one word (no blank, quote, backslash or ';')")
                       .arg(*key);
            return std::nullopt;
        }
        // Checked after plainValue, so the message for a blank or quote comes first.
        if (*key == "sslmode") {
            bool known = false;
            for (const char* m : kSslModes) known = known || *value == QLatin1String(m);
            if (!known) {
                *why =
                    "the URL's sslmode must be disable, allow, prefer, require, verify-ca or "
                    "verify-full";
                return std::nullopt;
            }
        }
        if (*key == "connect_timeout") {
            bool ok = false;
            const int seconds = value->toInt(&ok);
            if (!ok || seconds < 1 || seconds > 3600) {
                *why = "the URL's connect_timeout must be a number of seconds from 1 to 3600";
                return std::nullopt;
            }
            timeoutGiven = true;
        }
        // A repeated setting replaces the earlier value in place, so options holds each key once.
        bool replaced = false;
        for (auto& [k, v] : u.options) {
            if (k == *key) {
                v = *value;
                replaced = true;
            }
        }
        if (!replaced) u.options.emplace_back(*key, *value);
    }
    // Every parsed URL therefore ends up with connect_timeout in its options.
    if (!timeoutGiven) u.options.emplace_back("connect_timeout", kDefaultConnectTimeout);
    return u;
}

QString ServerUrl::shown() const {
    // Taken apart again by parseServerUrl to the same parts: the lanes get it as their URL.
    const auto enc = [](const QString& part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part, "/:"));
    };
    QString s = "postgresql://";
    if (!user.isEmpty()) s += enc(user) + '@';
    // A host starting with '/' is a socket folder and is written in the query, not the authority.
    const bool socketFolder = host.startsWith('/');
    // Without a host name before it, ":5433" reads as a host that went missing: a socket
    // folder's port goes beside the folder, in the query, where such a URL names it.
    const bool portInQuery = socketFolder || host.isEmpty();
    // A host holding ':' is bracketed as it is, matching how the parser keeps bracketed hosts
    // undecoded.
    if (!socketFolder) s += host.contains(':') ? '[' + host + ']' : enc(host);
    if (port != 0 && !portInQuery) s += ':' + QString::number(port);
    s += '/' + enc(database);
    QStringList query;
    if (socketFolder) query << "host=" + enc(host);
    if (port != 0 && portInQuery) query << "port=" + QString::number(port);
    for (const auto& [k, v] : options) {
        // A time-out equal to the default is left out; parsing adds that same value back, so the
        // parts still match.
        if (k == "connect_timeout" && v == QLatin1String(kDefaultConnectTimeout)) continue;
        query << k + '=' + enc(v);
    }
    if (!query.isEmpty()) s += '?' + query.join('&');
    return s;
}

QString ServerUrl::connectOptions() const {
    QStringList parts;
    // Values go in unquoted. This relies on parseServerUrl, whose plainValue check lets no blank,
    // quote, backslash or ';' into options.
    for (const auto& [k, v] : options) parts << k + '=' + v;
    return parts.join(';');
}

}  // namespace tevra
