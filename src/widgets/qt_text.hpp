#pragma once
// The program keeps UTF-8 std::string; QString exists only at the widgets. These are the two crossings.
#include <QString>

#include <string>

namespace tessaloy {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

}  // namespace tessaloy
