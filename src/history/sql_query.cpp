/*
 * Wraps the steps of a QSqlQuery so that each reports failure as text: the connection is checked
 * first, then the statement is prepared, bound and run, and any error comes from the query.
 */
#include "history/sql_query.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace tevra {

QString sqlErrorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t.trimmed();
}

bool connectionOpen(const QSqlQuery& q, QString* why) {
    const QSqlDriver* d = q.driver();
    // A query with no driver counts as closed, as does one whose open failed.
    if (d != nullptr && d->isOpen() && !d->isOpenError()) return true;
    *why = "the connection to the history was lost";
    return false;
}

bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why) {
    if (!connectionOpen(q, why)) return false;
    if (!q.prepare(sql)) {
        *why = sqlErrorText(q.lastError());
        return false;
    }
    // Bound by position, so `values` must follow the ? marks in order.
    for (const QVariant& v : values) q.addBindValue(v);
    if (q.exec()) return true;
    *why = sqlErrorText(q.lastError());
    return false;
}

}  // namespace tevra
