// The programs' texts as Qt strings: UTF-8 as it stands, Windows-1251 (the phone's and the
// descriptions' code page) decoded first, and offsets in hex.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

#include "platform/cp1251.h"

namespace korvan {

inline QString FromUtf8(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
inline QString FromCp1251(std::string_view cp1251) { return FromUtf8(Cp1251ToUtf8(cp1251)); }
// At least six upper-case hex digits, as offsets and sizes are shown.
inline QString HexText6(std::uint64_t v) {
  return QStringLiteral("%1").arg(static_cast<qulonglong>(v), 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace korvan
