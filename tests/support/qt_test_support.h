#pragma once

// What many tests share: a table's bytes as Qt holds a file's, and GoogleTest printing Qt's
// texts as text (a failed comparison of lists then says which words differ, rather than
// "2-byte object <45-00>").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

#include "table/pager_table.h"

namespace tevra::test {

inline QByteArray bytesOf(const PagerTable& t) {
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<qsizetype>(t.size()));
}

}  // namespace tevra::test

// Found by argument-dependent lookup, as QString and QList are in the global namespace.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i == 0 ? "" : ", ");
        PrintTo(list.at(i), os);
    }
    *os << '}';
}
