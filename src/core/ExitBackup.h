#pragma once
// The backup offered when the program ends. The database is never lost: the compacted copy is
// made and verified first; the old database is linked under a staged name beside the target, the
// copy replaces link.mdb in one rename, and only then does the staged file become the target in
// one rename. So there is always a whole link.mdb, the target is always the older backup or a whole
// one, and the target is never the working database's own file, which later work would change.
// A backup cut off by a kill is finished or undone at the next start (recoverInterruptedBackup).
#include <functional>
#include <string>

namespace core {

enum class BackupStep {
    RemoveLeftover, // a link_bk.mdb from an earlier failure
    CreateFolder,
    WriteReadme,
    Compact,      // link.mdb -> link_bk.mdb
    Verify,       // link_bk.mdb opens and passes the integrity check
    StageTarget,  // the current database linked (or copied) as backup/<target>.new~
    ReplaceWorking, // link_bk.mdb -> link.mdb
    StoreTarget   // backup/<target>.new~ -> backup/<target>, replacing an older one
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

// Part of the start-up: what a backup killed half way left behind. The compacted copy link_bk.mdb
// goes (link.mdb is whole at every moment); a staged target that is still the working database's
// own file goes (the backup had not replaced link.mdb yet, the older backup stays); a staged target
// that is a file of its own holds the database as it was before a backup that replaced link.mdb, so
// it becomes the target, as that backup would have made it. Unfinished temporary files go.
void recoverInterruptedBackup(const std::string& folder);

// The lines of backup/お読みください.txt.
const char* const* backupReadmeLines(int& count);

} // namespace core
