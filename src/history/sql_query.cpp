#include "history/sql_query.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tevra {

QString sqlErrorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t.trimmed();
}

bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why) {
    if (!q.prepare(sql)) {
        *why = sqlErrorText(q.lastError());
        return false;
    }
    for (const QVariant& v : values) q.addBindValue(v);
    if (q.exec()) return true;
    *why = sqlErrorText(q.lastError());
    return false;
}

}  // namespace tevra
