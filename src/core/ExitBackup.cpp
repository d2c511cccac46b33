#include "core/ExitBackup.h"

#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace core {
namespace {

const char* const kReadme[] = {
    "「backup」フォルダには、サイトデータのバックアップを保管しています。",
    "ファイル名の[0000-00-00]の部分は、バックアップした年月日を表しています。",
    "このフォルダに保管されているファイルは全て削除しても問題ありません。",
    "メインデータベースである、link.mdbが何らかの事情により壊れてしまった時に、",
    "ここに保管されているファイルを使って復旧することができます。",
    "",
    "2006-01-01_link.mdb 形式で保管した場合",
    "　バックアップを行う度に、ファイルが作成されますので、古いバックアップファイルがどんどん貯まっていきます。",
    "　定期的に、新しい日付のファイルを残して、古いバックアップファイルを削除してください。",
    "",
    "backup_link.mdb 形式で保管した場合",
    "　バックアップを行うとき、以前のbackup_link.mdbの内容は失われます。（上書き）",
    "　もし、ファイルが壊れていることに気づかずに、バックアップを繰り返すと、",
    "　壊れた状態のバックアップをしていることになります。",
    "",
    "バックアップの提案",
    "　普段は、backup_link.mdbでバックアップを行い、いつも以上にサイトの追加などを行ったときは、",
    "　日付入りのバックアップをしておく。といった使い方をオススメします。",
};

std::string sysError() { return std::strerror(errno); }

} // namespace

const char* const* backupReadmeLines(int& count) {
    count = static_cast<int>(std::size(kReadme));
    return kReadme;
}

std::string backupTargetName(bool dated, const std::string& todayIso) {
    return dated ? todayIso + "_link.mdb" : "backup_link.mdb";
}

BackupResult runExitBackup(const std::string& folder, const std::string& targetName,
                           const std::function<bool(BackupStep)>& failBefore) {
    const std::string db = inFolder(folder, "link.mdb");
    const std::string copy = inFolder(folder, "link_bk.mdb");
    const std::string backupDir = inFolder(folder, "backup");
    const std::string target = inFolder(folder, "backup/" + targetName);
    const std::string staged = target + ".new~";

    auto injected = [&](BackupStep s) { return failBefore && failBefore(s); };
    // The compaction writes its copy with a journal of its own, left beside it by a kill.
    auto removeCopy = [&] { return removeFile(copy) && removeFile(copy + "-journal"); };
    auto cleanUp = [&] {
        removeCopy();
        removeFile(staged);
    };
    auto fail = [&](const std::string& what) {
        cleanUp();
        return BackupResult{false, what};
    };

    if (injected(BackupStep::RemoveLeftover) || !removeCopy())
        return fail("link_bk.mdb を削除できません。");

    if (injected(BackupStep::CreateFolder) || !makeDir(backupDir))
        return fail("backup フォルダを作成できません。" + std::string(" ") + backupDir);

    {
        std::string text;
        for (const char* line : kReadme) text += std::string(line) + "\n";
        if (injected(BackupStep::WriteReadme) || !writeTextFile(inFolder(folder, "backup/お読みください.txt"), text))
            return fail("backup\\お読みください.txt を書き込めません。");
    }

    try {
        if (injected(BackupStep::Compact)) throw DbError(DbError::Kind::Failed, "compaction refused");
        auto source = Database::open(db);
        auto st = source->prepare("VACUUM INTO ?1");
        st.bind(1, copy).run();
    } catch (const std::exception& e) {
        return fail(std::string("データベースの最適化に失敗しました。\n") + e.what());
    }

    try {
        if (injected(BackupStep::Verify)) throw DbError(DbError::Kind::Failed, "verification refused");
        auto check = Database::open(copy);
        auto st = check->prepare("PRAGMA integrity_check");
        if (!st.step() || st.text(0) != "ok") throw DbError(DbError::Kind::Failed, "integrity check failed");
    } catch (const std::exception& e) {
        return fail(std::string("最適化したデータベースを確認できません。\n") + e.what());
    }

    // The old database is linked under a staged name, link.mdb is replaced by the verified copy,
    // and the staged file then takes the target's name: at no moment is the target the working
    // database's own file, and a kill at any moment leaves what the next start can finish or undo.
    if (injected(BackupStep::StageTarget)) return fail("バックアップファイルを保存できません。");
    removeFile(staged);
    if (::link(db.c_str(), staged.c_str()) != 0) { // a file system without hard links: a copy
        auto bytes = readFileBytes(db);
        if (!bytes || !writeFileAtomic(staged, *bytes))
            return fail("バックアップファイルを保存できません。\n" + sysError());
    }

    if (injected(BackupStep::ReplaceWorking) || std::rename(copy.c_str(), db.c_str()) != 0)
        return fail("link_bk.mdb を link.mdb にできません。");

    // link.mdb is the compacted copy now; the old database's file is only the staged one. When it
    // cannot become the target, the older backup stays and the data is in link.mdb all the same.
    if (injected(BackupStep::StoreTarget) || std::rename(staged.c_str(), target.c_str()) != 0)
        return fail("バックアップファイルを保存できません。\n" + sysError());
    return {};
}

void recoverInterruptedBackup(const std::string& folder) {
    namespace fs = std::filesystem;
    removeFile(inFolder(folder, "link_bk.mdb"));
    removeFile(inFolder(folder, "link_bk.mdb-journal"));
    removeUnfinishedWrites(inFolder(folder, "backup/お読みください.txt"));
    struct stat working {};
    const bool haveWorking = ::stat(inFolder(folder, "link.mdb").c_str(), &working) == 0;
    static const std::string kStaged = "_link.mdb.new~";
    std::error_code ec;
    std::vector<fs::path> staged, unfinished;
    for (fs::directory_iterator it(fs::path(folder) / "backup", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t at = name.find(kStaged);
        if (at == std::string::npos || at == 0) continue;
        const size_t after = at + kStaged.size();
        if (after == name.size()) staged.push_back(it->path());
        // A copy cut off where hard links cannot be made (writeFileAtomic's temporary file).
        else if (name.size() == after + 8 && name.compare(after, 2, ".~") == 0) unfinished.push_back(it->path());
    }
    for (const fs::path& p : unfinished) removeFile(p.string());
    for (const fs::path& p : staged) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) continue;
        if (haveWorking && st.st_dev == working.st_dev && st.st_ino == working.st_ino) {
            removeFile(p.string());
        } else {
            const std::string target = p.string().substr(0, p.string().size() - 5); // without ".new~"
            std::rename(p.c_str(), target.c_str());
        }
    }
}

} // namespace core
