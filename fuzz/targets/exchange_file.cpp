// The exchange file (*.krs) read and imported into a genre.
#include "FuzzTarget.h"

#include "core/Database.h"
#include "core/ModeContext.h"
#include "exchange/ExchangeFile.h"

#include <memory>

namespace {

// Built once per process and shared by every input: genre 3 named リンク holding one site, so an
// import meets a genre and a site that already exist.
core::Database& database() {
    static const std::unique_ptr<core::Database> db = fuzzing::scratchDatabase({
        "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, 'リンク', 'link', 3)",
        "INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort) VALUES (1, 3, 'ある', 'http://127.0.0.1/a/', 1)",
    });
    return *db;
}

void run(std::string_view input) {
    std::string_view in = input;
    // The first byte answers the import's questions: bit 0 answers every overwrite question, bit 1
    // every move question; the remaining bytes are the file.
    const uint8_t answers = fuzzing::takeByte(in);
    const std::string path = fuzzing::scratchFile("import.krs", in);
    const auto joined = exchange::readJoinedExchangeText(path);
    // A file that cannot be read ends the input before the database is touched.
    if (!joined) return;
    const auto blocks = exchange::collectBlocks(*joined);
    for (const auto& b : blocks) exchange::readBlock(b);
    exchange::importConfirmText("memo", blocks.size(), "リンク_3");

    // The import itself, undone afterwards so that every input meets the same table.
    core::Database& db = database();
    // The seeded rows outlive each input, so the import runs inside a transaction that is always
    // rolled back.
    db.exec("BEGIN");
    exchange::ImportQuestions q;
    // For example, 0x03 says yes to both questions, and 0x02 only moves.
    q.overwrite = [&](const std::string&, const std::string&) { return answers & 1; };
    q.move = [&](const std::string&, const std::string&) { return answers & 2; };
    const auto counts = exchange::importBlocks(db, core::ModeContext::forMode(0), blocks, "リンク_3", q);
    exchange::importSummaryText("memo", counts);
    db.exec("ROLLBACK");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 40 ms, and 1 MiB of heap plus 64 bytes per input byte.
    return fuzzing::judge({40, 1024 * 1024, 64}, data, size, run);
}
