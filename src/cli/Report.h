#pragma once
// What the commands' JSON reports share: the collection option, the time stamps and the writing.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>

namespace cli {

// The value of --collection: 0 for "multi", 1 for "top" (core::ModeContext::mode); nullopt else.
std::optional<int> collectionMode(const std::string& value);
inline const char* collectionName(int mode) { return mode == 1 ? "top" : "multi"; }

// "2026-12-13T15:22:03+09:00": local time with its offset from UTC, also when that is zero.
QString isoLocal(const QDateTime& t);

// Writes the report to path, replacing a file in one step, or to standard output for "-".
// False when it could not be written.
bool writeJsonReport(const std::string& path, const QJsonObject& report);

} // namespace cli
