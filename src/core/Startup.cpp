#include "core/Startup.h"

#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/ExitBackup.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace core {
namespace {

StartupResult failed(std::string title, std::string text) {
    StartupResult r;
    r.outcome = StartupResult::Outcome::Failed;
    r.error = {std::move(title), std::move(text)};
    return r;
}

bool copyFile(const std::string& from, const std::string& to) {
    auto bytes = readFileBytes(from);
    return bytes && writeFileAtomic(to, *bytes);
}

} // namespace

std::string backupDatFiller() {
    // Fixed text that carries no information; the length is of no importance.
    return std::string(156, '-');
}

std::optional<StartupMessage> copyTemplateDatabase(const std::string& folder) {
    const std::string db = inFolder(folder, "link.mdb");
    if (fileExists(db)) return std::nullopt;
    const std::string tmpl = shippedPath(folder, "initlink.mdb");
    if (!fileExists(tmpl)) {
        return StartupMessage{"データファイルが見つかりません。",
                              "データファイルが見つかりません。\n\n"
                              "はじめて利用される方は、コルヴェインと同じフォルダにある\n\n"
                              "initlink.mdb（環境によっては initlink）\n\n"
                              "というファイルの名前を\n\n"
                              "link.mdb（環境によっては link）\n\n"
                              "に変更してください。"};
    }
    if (!copyFile(tmpl, db)) {
        return StartupMessage{"データファイルを作成できません。",
                              "initlink.mdb を link.mdb にコピーできませんでした。\n\n" + folder +
                                  "\n\nフォルダに書き込みできるか確認してください。"};
    }
    return std::nullopt;
}

namespace {

StartupMessage notSiteDataMessage(const std::string& db) {
    return {"データファイルが開けません。", "link.mdb はサイトデータのファイルとして開けません。\n\n" + db +
                                              "\n\nファイルは変更していません。バックアップから復旧するか、"
                                              "ファイルを別の場所に移してから起動してください。"};
}

// Another program's SQLite database under the name: it has tables, and none of the program's. The
// schema check would add the collections beside them and the program would show them empty.
bool isOtherProgramsDatabase(Database& db) {
    auto q = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    bool anyTable = false;
    while (q.step()) {
        const std::string name = q.text(0);
        for (const char* ours : {"TSiteMaster", "TGenreMaster", "TopSiteMaster", "TopGenreMaster", kCheckHistoryTable})
            if (toLowerAscii(name) == toLowerAscii(ours)) return false; // names compare as SQLite does
        anyTable = true;
    }
    return anyTable;
}

} // namespace

std::optional<StartupMessage> checkSiteDatabase(const std::string& folder) {
    const std::string db = inFolder(folder, "link.mdb");
    try {
        auto database = Database::open(db);
        if (isOtherProgramsDatabase(*database)) return notSiteDataMessage(db);
        runSchemaCheck(*database);
    } catch (const DbError& e) {
        if (e.kind() == DbError::Kind::NotADatabase) return notSiteDataMessage(db);
        return StartupMessage{"データファイルが開けません。", "link.mdb を開けませんでした。\n\n" + db + "\n\n" + e.what()};
    }
    return std::nullopt;
}

std::optional<StartupMessage> prepareProgramFolder(const std::string& folder) {
    if (dirExists(folder)) return std::nullopt;
    if (!makeDirs(folder)) {
        const std::string reason = std::strerror(errno);
        return StartupMessage{"フォルダに書き込めません。", "プログラムのフォルダを作ることができません。\n\n" + folder + "\n\n" +
                                                                reason + "\n\nフォルダの書き込み権限を確認してください。"};
    }
    // A folder the program makes is laid out whole at once, so that a user finds every place
    // the program keeps things before the first use of each.
    for (const char* sub : {"data", "kr_sc", "backup", kDefaultBannerFolder}) makeDir(inFolder(folder, sub));
    if (!fileExists(inFolder(folder, "data.ini"))) writeFileAtomic(inFolder(folder, "data.ini"), "");
    return std::nullopt;
}

std::string workerProgram(const std::string& folder) {
    // The worker installed with the running program wins: a copy left in a user folder (from a
    // portable installation moved there) must not outlive the installed program's updates.
    const std::string beside = inFolder(executableFolder(), "Korvane.dll");
    if (fileExists(beside)) return beside;
    return inFolder(folder, "Korvane.dll");
}

StartupMessage commandRunningMessage() {
    return {"コルヴェイン", "コマンド（korvane-cli）がこのリンク集で実行中です。\n\n"
                           "コマンドが終わってから、もう一度起動してください。"};
}

StartupResult runStartup(const std::string& folder) {
    if (auto m = prepareProgramFolder(folder)) return failed(m->title, m->text);
    if (!acquireInstanceLock(folder)) {
        StartupResult r;
        r.outcome = StartupResult::Outcome::AnotherInstance;
        r.lockHolder = instanceLockHolder(folder);
        return r;
    }

    // Before anything opens the database: a backup cut off by a kill is finished or undone, and
    // files a kill caught half written, which only ever replace a whole one, go.
    recoverInterruptedBackup(folder);
    for (const char* file : {"link.mdb", "data.ini", "data/backup.dat"}) removeUnfinishedWrites(inFolder(folder, file));
    if (auto m = copyTemplateDatabase(folder)) return failed(m->title, m->text);

    StartupResult r;
    ProgramSettings& s = r.settings;
    s.folder = folder;
    s.iniPath = inFolder(folder, "data.ini");
    makeDir(inFolder(folder, "data"));
    s.captureFolder = inFolder(folder, "kr_sc/");
    makeDir(inFolder(folder, "kr_sc"));

    if (!fileExists(workerProgram(folder))) {
        return failed("Korvane.dllが見つかりません",
                      "Korvane.dll が見つかりません。\n\n"
                      "ダウンロードしたフォルダに含まれる、Korvane.dllを、\n"
                      "コルヴェイン.exeと同じフォルダにコピーしてください。");
    }

    // The filler write doubles as the check that the program folder can be written at all.
    if (!writeFileAtomic(inFolder(folder, "data/backup.dat"), backupDatFiller() + "\r\n")) {
        return failed("フォルダに書き込めません。",
                      "プログラムのフォルダに書き込むことができません。\n\n" + folder +
                          "\n\nフォルダの書き込み権限を確認してください。");
    }

    if (auto m = checkSiteDatabase(folder)) return failed(m->title, m->text);

    loadEnvironmentSettings(s);
    makeDir(s.bannerFolder().substr(0, s.bannerFolder().size() - 1));
    return r;
}

} // namespace core
