#pragma once

// What the history verbs share: how a listing shows an event's parts, and the history a verb
// reads.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "history/history_event.h"
#include "history/history_store.h"

namespace tevra::cli::history {

QString operationText(HistoryOperation op);
// ISO 8601 in UTC, "2026-12-14T02:36:32Z", with milliseconds when asked.
QString utcText(std::int64_t ms, bool withMs = false);
// Text from the history as a listing shows it: control characters as \xHH, so that a station
// name or a port path can neither command the reader's terminal nor split a line.
QString shown(const QString& text);
QString resultText(const HistoryEvent& e);
QString capcodeText(const HistoryEvent& e, const QString& separator);
QString boardText(const HistoryEvent& e);
void print(const QString& text);
// The history named by --history, TEVRA_HISTORY or the default; only a file that exists.
std::unique_ptr<HistoryStore> openHistory(const QCommandLineParser& p, int* status);
// A whole number, digits only.
std::optional<std::int64_t> parseWhole(const QString& text);

// history show ID and history restore ID OUT.
int runHistoryShow(const QStringList& args);
int runHistoryRestore(const QStringList& args);

}  // namespace tevra::cli::history
