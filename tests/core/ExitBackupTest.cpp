/*
 * Tests runExitBackup, which moves link.mdb into the backup folder under the target name and
 * leaves a compacted copy as the working link.mdb, together with the startup recovery that follows
 * an interrupted backup. A callback receives each BackupStep before it runs; returning true makes
 * that step fail, and raising SIGKILL in a forked child stops the process there. After either kind
 * of interruption the tests check that link.mdb keeps its rows, that the backup is the older one
 * or a whole copy, that no file shared with link.mdb is left, and that runStartup removes
 * half-written files.
 */
#include "core/Database.h"
#include "core/ExitBackup.h"
#include "core/Schema.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;
using testing_support::TempFolder;

namespace {

// Builds a checked database with one site so the backup has a known row; the connection closes
// when db goes out of scope, before any backup runs.
void prepare(const TempFolder& dir, int siteId) {
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    auto st = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (?1, 3, 'http://x/')");
    st.bind(1, siteId).run();
}

// Opens a new connection on every call, so each count sees the file as it is on disk at that
// moment.
long long siteCount(const std::string& path) {
    auto db = Database::open(path);
    return db->scalar("SELECT count(*) FROM TSiteMaster");
}

long long firstSite(const std::string& path) {
    auto db = Database::open(path);
    return db->scalar("SELECT MIN(LinkID) FROM TSiteMaster");
}

} // namespace

TEST(ExitBackup, MovesTheDatabaseIntoBackupAndKeepsACompactedCopy) {
    TempFolder dir;
    prepare(dir, 7);
    const std::string before = dir.read("link.mdb");
    BackupResult r = runExitBackup(dir.path(), backupTargetName(false, "2006-01-01"));
    ASSERT_TRUE(r.ok) << r.error;
    // The backup is byte for byte the file from before, so it was moved rather than rewritten,
    // while link.mdb is the compacted copy that still holds site 7.
    EXPECT_EQ(dir.read("backup/backup_link.mdb"), before);
    EXPECT_EQ(firstSite(dir.file("link.mdb")), 7);
    // The compaction's intermediate file link_bk.mdb must be gone after a successful run.
    EXPECT_FALSE(dir.exists("link_bk.mdb"));
    auto readme = readTextFile(dir.file("backup/お読みください.txt"));
    ASSERT_TRUE(readme);
    auto lines = splitLines(*readme);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[17], "　日付入りのバックアップをしておく。といった使い方をオススメします。");
    EXPECT_NE(dir.read("backup/お読みください.txt").find("\r\n"), std::string::npos);
}

TEST(ExitBackup, TwiceOnOneDayReplacesTheDatedFile) {
    TempFolder dir;
    prepare(dir, 1);
    const std::string name = backupTargetName(true, "2006-01-01");
    EXPECT_EQ(name, "2006-01-01_link.mdb");
    ASSERT_TRUE(runExitBackup(dir.path(), name).ok);
    {
        auto db = Database::open(dir.file("link.mdb"));
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (2, 3, 'http://y/')");
    }
    ASSERT_TRUE(runExitBackup(dir.path(), name).ok);
    // The second run on the same day replaces the dated file, which now holds both sites.
    EXPECT_EQ(siteCount(dir.file("backup/2006-01-01_link.mdb")), 2);
    EXPECT_EQ(siteCount(dir.file("link.mdb")), 2);
}

TEST(ExitBackup, AFailureAtAnyStepLosesNothing) {
    for (BackupStep step : {BackupStep::RemoveLeftover, BackupStep::CreateFolder, BackupStep::WriteReadme,
                            BackupStep::Compact, BackupStep::Verify, BackupStep::StageTarget,
                            BackupStep::ReplaceWorking, BackupStep::StoreTarget}) {
        TempFolder dir;
        prepare(dir, 1);
        // A first successful run leaves an older backup, so each failure has something to lose.
        ASSERT_TRUE(runExitBackup(dir.path(), "backup_link.mdb").ok); // an older backup to keep
        {
            auto db = Database::open(dir.file("link.mdb"));
            db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (2, 3, 'http://y/')");
        }
        // A stale leftover checks that the removal step runs before any step that might fail.
        dir.write("link_bk.mdb", "left over from an earlier failure");
        BackupResult r = runExitBackup(dir.path(), "backup_link.mdb", [&](BackupStep s) { return s == step; });
        EXPECT_FALSE(r.ok) << static_cast<int>(step);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(siteCount(dir.file("link.mdb")), 2) << static_cast<int>(step);
        // At least the older backup with one row must remain, whichever step failed.
        EXPECT_GE(siteCount(dir.file("backup/backup_link.mdb")), 1) << static_cast<int>(step);
        EXPECT_NE(dir.read("link_bk.mdb"), "left over from an earlier failure");
        // Whatever the backup holds now, later work on link.mdb must not reach it.
        const long long kept = siteCount(dir.file("backup/backup_link.mdb"));
        {
            auto db = Database::open(dir.file("link.mdb"));
            db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (3, 3, 'http://z/')");
        }
        // Writing to link.mdb after the failure must not change the backup, so the two never share
        // one file.
        EXPECT_EQ(siteCount(dir.file("backup/backup_link.mdb")), kept) << static_cast<int>(step);
        EXPECT_FALSE(dir.exists("backup/backup_link.mdb.new~")) << static_cast<int>(step);
    }
}

TEST(ExitBackup, LeftoverCopyIsRemovedFirst) {
    TempFolder dir;
    prepare(dir, 3);
    dir.write("link_bk.mdb", "stale");
    ASSERT_TRUE(runExitBackup(dir.path(), "backup_link.mdb").ok);
    EXPECT_EQ(firstSite(dir.file("link.mdb")), 3);
}

namespace {

ino_t inode(const std::string& path) {
    struct stat st {};
    // Gives 0 when stat fails.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The program killed (SIGKILL) just before each step of its backup, then started again: link.mdb
// holds the data, the backup is the older one or a whole copy and never the working database's own
// file, and nothing the backup made on its way is left.
TEST(ExitBackup, AKillAtAnyStepIsFinishedOrUndoneByTheNextStart) {
    for (BackupStep step : {BackupStep::RemoveLeftover, BackupStep::CreateFolder, BackupStep::WriteReadme,
                            BackupStep::Compact, BackupStep::Verify, BackupStep::StageTarget,
                            BackupStep::ReplaceWorking, BackupStep::StoreTarget}) {
        SCOPED_TRACE(static_cast<int>(step));
        TempFolder dir;
        dir.installPrograms(false);
        prepare(dir, 1);
        ASSERT_TRUE(runExitBackup(dir.path(), "backup_link.mdb").ok); // an older backup to keep
        {
            auto db = Database::open(dir.file("link.mdb"));
            db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (2, 3, 'http://y/')");
        }
        const std::string older = dir.read("backup/backup_link.mdb");

        // The backup runs in a child so a real SIGKILL can stop it without ending the test
        // process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The callback never asks a step to fail; only the kill interrupts the backup.
            runExitBackup(dir.path(), "backup_link.mdb", [step](BackupStep s) {
                if (s == step) std::raise(SIGKILL);
                return false;
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a kill by SIGKILL at the chosen step counts; a child that finished normally fails
        // here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        ASSERT_EQ(runStartup(dir.path()).outcome, StartupResult::Outcome::Ok);
        EXPECT_EQ(siteCount(dir.file("link.mdb")), 2);
        const std::string backup = dir.read("backup/backup_link.mdb");
        // A changed backup must be a whole copy holding both sites, never a partial file.
        if (backup != older) {
            EXPECT_EQ(siteCount(dir.file("backup/backup_link.mdb")), 2);
        }
        // Different inodes show the backup is not a hard link to the working database.
        EXPECT_NE(inode(dir.file("backup/backup_link.mdb")), inode(dir.file("link.mdb")));
        {
            auto db = Database::open(dir.file("link.mdb"));
            db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL) VALUES (3, 3, 'http://z/')");
        }
        EXPECT_TRUE(dir.read("backup/backup_link.mdb") == backup) << "later work reached the backup";
        EXPECT_FALSE(dir.exists("link_bk.mdb"));
        EXPECT_FALSE(dir.exists("link_bk.mdb-journal"));
        // Only the backup file and the readme may remain in the backup folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("backup")))
            EXPECT_TRUE(entry.path().filename() == "backup_link.mdb" || entry.path().filename() == "お読みください.txt")
                << entry.path();
    }
}

// What a kill in the middle of a step leaves (the compaction's copy with its journal, a readme or a
// copied target half written) goes at the next start; the user's own files stay.
TEST(ExitBackup, WhatAKillLeftHalfWrittenGoesAtTheNextStart) {
    TempFolder dir;
    dir.installPrograms(false);
    prepare(dir, 1);
    const std::vector<std::string> halfWritten = {"link_bk.mdb", "link_bk.mdb-journal", "backup/お読みください.txt.~Ab12Cd",
                                                  "backup/backup_link.mdb.new~.~Zz09Qq",
                                                  "backup/2006-01-01_link.mdb.new~.~Q1w2E3"};
    // Look-alike names chosen by the user, such as a dated backup or link_bk.mdb.txt, must survive
    // the cleanup.
    const std::vector<std::string> theUsers = {"backup/2005-12-31_link.mdb", "backup/メモ.txt", "link_bk.mdb.txt"};
    for (const auto& f : halfWritten) dir.write(f, "half");
    for (const auto& f : theUsers) dir.write(f, "mine");
    ASSERT_EQ(runStartup(dir.path()).outcome, StartupResult::Outcome::Ok);
    for (const auto& f : halfWritten) EXPECT_FALSE(dir.exists(f)) << f;
    for (const auto& f : theUsers) EXPECT_TRUE(dir.exists(f)) << f;
    // Cleanup must leave the working database and its single site as they were.
    EXPECT_EQ(siteCount(dir.file("link.mdb")), 1);
}
