#pragma once

#include <array>

namespace tevra {

// The few places where the history's SQL differs between databases. Every other statement
// is written once, in SQL that SQLite and PostgreSQL both take (standard types, ON CONFLICT
// DO NOTHING, bound parameters).
struct SqlDialect {
    const char* driver;  // the Qt SQL driver
    // An integer key the database numbers itself.
    const char* idColumn;
    // 912 bytes of a table.
    const char* bytesType;
    // Starts a write transaction that takes its lock at once, so a writer waits its turn
    // rather than failing when it reaches its first write.
    const char* beginWrite;
    // Counts the tables named by the one bound value.
    const char* tableExists;
    // Run on each new connection, before anything else: writers wait for each other instead
    // of locking readers out, and a record is on the disk before the program says it is done.
    // A statement that fails here (a read-only file) leaves the failure to the first write.
    std::array<const char*, 3> connectionSetup;
};

// SQLite through Qt's QSQLITE driver.
inline constexpr SqlDialect kSqliteDialect{
    "QSQLITE",
    "INTEGER PRIMARY KEY",
    "BLOB",
    "BEGIN IMMEDIATE",
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
    {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"},
};

}  // namespace tevra
