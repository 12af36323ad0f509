/*
 * Turns each transfer record into a history event for a recorder named after the application. Link
 * kind and device come from the link given to setLink.
 */
#include "ui/window_history.h"

#include <QCoreApplication>

namespace tevra {

namespace {

HistoryOperation operationOf(TransferRecord::Kind kind) {
    switch (kind) {
        case TransferRecord::Kind::Read:
            return HistoryOperation::Read;
        case TransferRecord::Kind::Write:
            return HistoryOperation::Write;
        case TransferRecord::Kind::Verify:
            return HistoryOperation::Verify;
        case TransferRecord::Kind::BatchPager:
            // Batch pagers, and any kind not listed, are recorded as Batch.
            break;
    }
    return HistoryOperation::Batch;
}

}  // namespace

WindowHistory::WindowHistory(MessageBoxes& shown)
    : held_(shown), recorder_(QCoreApplication::applicationName()) {}

std::optional<QString> WindowHistory::record(const TransferRecord& r) {
    HistoryEvent e;
    e.atMs = r.startMs;
    e.durationMs = r.durationMs;
    // With no link set, the kind and port stay empty.
    if (link_ != nullptr) {
        e.linkKind = QString::fromStdString(link_->kindName());
        e.port = QString::fromLocal8Bit(link_->device());
    }
    e.operation = operationOf(r.kind);
    e.success = r.success;
    QStringList messages;
    for (const std::string& m : r.messages) messages << QString::fromLatin1(m);
    // Latin-1 messages are joined one per line.
    e.message = messages.join('\n');
    e.before = r.before;
    e.after = r.after;
    return recorder_.record(e);
}

}  // namespace tevra
