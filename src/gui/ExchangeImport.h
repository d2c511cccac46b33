#pragma once
#include <QString>

#include <cstddef>
#include <functional>
#include <string>

namespace core {
class Database;
struct ModeContext;
} // namespace core

namespace gui {

// What the window does around a krs import: it is locked for the import's length (on(false) comes
// however the import ends, a database error too), shows the progress, and lists the genre again
// before the summary is shown.
struct ExchangeImportSteps {
    std::function<void(bool on)> importing;
    std::function<void(size_t done, size_t total)> progress;
    std::function<void()> imported;
};

// Imports a krs (exchange) file the user picks into the genre entry `entry` (empty when no genre
// is chosen), asking for the go-ahead and about each site already there; every refusal and every
// file it cannot use ends with a box saying why.
void importExchangeFile(core::Database& db, const core::ModeContext& mode, const std::string& folder, const QString& entry,
                        const ExchangeImportSteps& steps);

} // namespace gui
