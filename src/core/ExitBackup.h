#pragma once
// The backup offered when the program ends. The database is never lost: the compacted copy is
// made and verified first, the old database then appears in backup/ under the target name in one
// rename, and the copy replaces link.mdb in one rename, so there is always a link.mdb.
#include <functional>
#include <string>

namespace core {

enum class BackupStep {
    RemoveLeftover, // a link_bk.mdb from an earlier failure
    CreateFolder,
    WriteReadme,
    Compact,      // link.mdb -> link_bk.mdb
    Verify,       // link_bk.mdb opens and passes the integrity check
    StoreTarget,  // the current database becomes backup/<target>, replacing an older one
    ReplaceWorking // link_bk.mdb -> link.mdb
};

struct BackupResult {
    bool ok = true;
    std::string error; // what failed, for the error box
};

// "2006-01-01_link.mdb" or "backup_link.mdb".
std::string backupTargetName(bool dated, const std::string& todayIso);

// Runs the backup in the program folder. failBefore, when given, is asked before each step and
// makes that step fail when it answers true (for tests of the recovery paths).
BackupResult runExitBackup(const std::string& folder, const std::string& targetName,
                           const std::function<bool(BackupStep)>& failBefore = {});

// The lines of backup/お読みください.txt.
const char* const* backupReadmeLines(int& count);

} // namespace core
