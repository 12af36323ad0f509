#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tevra {

// Texts move between the windows and the table, the board and the program's constants one
// byte per character, in Latin-1. A character Latin-1 has no byte for becomes '?'.
inline QString fromLatin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// True when every character of `s` has a Latin-1 byte.
inline bool isLatin1(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() > 0xFF) return false;
    }
    return true;
}

inline std::string toLatin1(const QString& s) {
    const QByteArray bytes = s.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tevra
