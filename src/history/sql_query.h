#pragma once

#include <QString>
#include <QVariantList>

class QSqlError;
class QSqlQuery;

namespace tevra {

// The database's own words for an error, else the driver's: what the technician is shown.
QString sqlErrorText(const QSqlError& e);

// Prepares `sql`, binds `values` in their order and runs it; false with `why` otherwise.
bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why);

}  // namespace tevra
