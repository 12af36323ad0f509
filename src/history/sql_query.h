#pragma once

#include <QString>
#include <QVariantList>

class QSqlError;
class QSqlQuery;

namespace tevra {

// The database's own words for an error, else the driver's: what the technician is shown.
QString sqlErrorText(const QSqlError& e);

// Whether the connection `q` runs on is open; false with `why` when not. A server that went
// away closes its connection, and Qt writes its own warning on stderr for every statement run
// on a closed one: the first statement of each step asks here first.
bool connectionOpen(const QSqlQuery& q, QString* why);

// Prepares `sql`, binds `values` in their order and runs it; false with `why` otherwise.
bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why);

}  // namespace tevra
