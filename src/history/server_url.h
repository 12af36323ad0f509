#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tevra {

// A history on a PostgreSQL server, as a URL names it:
// postgresql://user@host:port/dbname?sslmode=verify-full&sslrootcert=/etc/ssl/depot.pem
// The password is never part of it: libpq reads it from ~/.pgpass (or the file PGPASSFILE
// names), or the program asks for it at the terminal.
struct ServerUrl {
    QString user;      // empty: the login name, as libpq takes it
    QString host;      // a name, an address, or a folder of Unix sockets; empty: the default
    int port = 0;      // 0: the default
    QString database;  // empty: the user's name, as libpq takes it
    // The connection settings let through, as key=value (sslmode, sslrootcert, sslcert,
    // sslkey, connect_timeout).
    std::vector<std::pair<QString, QString>> options;

    // The URL without anything secret, for messages and records.
    QString shown() const;
    // The options as the QPSQL driver takes them ("sslmode=require;connect_timeout=10").
    QString connectOptions() const;
};

// Whether `setting` names a server (postgresql:// or postgres://) rather than a file.
bool isServerUrl(const QString& setting);

// The URL taken apart; nullopt with `why` (which never repeats a password) when it cannot be
// used.
std::optional<ServerUrl> parseServerUrl(const QString& url, QString* why);

}  // namespace tevra
