/*
 * Maps the --collection text to its mode number, formats a time as local ISO 8601 with its UTC
 * offset, and writes a report as indented JSON, replaced atomically in a file or sent to standard
 * output.
 */
#include "cli/Report.h"

#include "core/TextCodec.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

namespace cli {

std::optional<int> collectionMode(const std::string& value) {
    if (value == "multi") return 0;
    if (value == "top") return 1;
    return std::nullopt;
}

QString isoLocal(const QDateTime& t) {
    const int offset = t.offsetFromUtc();
    // An offset of -34200 seconds gives 570 minutes and the suffix -09:30.
    const int minutes = std::abs(offset) / 60;
    return t.toString("yyyy-MM-ddTHH:mm:ss") + (offset < 0 ? "-" : "+") +
           QString("%1:%2").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0'));
}

bool writeJsonReport(const std::string& path, const QJsonObject& report) {
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (path == "-")
        return std::fwrite(json.constData(), 1, size_t(json.size()), stdout) == size_t(json.size()) &&
               std::fflush(stdout) == 0;
    return core::writeFileAtomic(path, std::string_view(json.constData(), size_t(json.size())));
}

} // namespace cli
