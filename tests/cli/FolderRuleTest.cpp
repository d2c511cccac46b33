// Which folder the programs keep their state in: the executable's own folder when it can be
// written, the user's data folder when it cannot or when the programs are installed. The programs
// run as processes of an ordinary user (this test drops to uid 65534 when it runs as root, since
// root can write into any folder).
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using testing_support::TempFolder;

namespace {

constexpr uid_t kNobody = 65534;

struct ProcessRun {
    int status = -1;
    std::string err;
};

// Every file below a folder with its size and modification time, to show nothing was written there.
std::set<std::string> listing(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out.insert(e.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec));
    }
    return out;
}

class FolderRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(dir.path(), fs::perms(0755));
        fs::create_directories(home());
        fs::permissions(home(), fs::perms(0777));
    }
    void TearDown() override {
        // Read-only folders of the test are made writable again so that they can be removed.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    }

    std::string home() const { return dir.file("home"); }
    std::string userFolder() const { return home() + "/.local/share/korvane/"; }

    // The programs as they are laid out in a folder: the template beside them, or, for the
    // installed layout, in <folder>/../../share/korvane.
    std::string install(const std::string& programs, const std::string& templateFolder) {
        fs::create_directories(programs);
        fs::create_directories(templateFolder);
        for (const auto& [from, to] : std::map<std::string, std::string>{{KORVANE_CLI_PATH, "korvane-cli"},
                                                                         {KORVANE_MAIN_PATH, "コルヴェイン"},
                                                                         {KORVANE_WORKER_PATH, "Korvane.dll"},
                                                                         {KORVANE_READER_PATH, "korvane-reader"}})
            fs::copy_file(from, programs + "/" + to);
        fs::copy_file(std::string(KORVANE_BUILD_DIR) + "/initlink.mdb", templateFolder + "/initlink.mdb");
        return programs + "/";
    }

    // Starts a program as an ordinary user with only the given environment besides PATH.
    pid_t start(const std::string& program, const std::vector<std::string>& args, std::map<std::string, std::string> env) {
        env.emplace("PATH", "/usr/bin:/bin");
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string errFile = dir.file("stderr.txt");
        const bool drop = ::getuid() == 0;

        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            if (err < 0 || null < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    ProcessRun run(const std::string& program, const std::vector<std::string>& args, std::map<std::string, std::string> env) {
        const pid_t pid = start(program, args, std::move(env));
        int status = 0;
        ::waitpid(pid, &status, 0);
        ProcessRun r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = dir.read("stderr.txt");
        return r;
    }

    // Builds the pages as a new user does: the first run lays out the program folder and asks for
    // the base file, which the user then puts there.
    ProcessRun buildPages(const std::string& programs, const std::map<std::string, std::string>& env,
                          const std::string& folder) {
        const ProcessRun first = run(programs + "korvane-cli", {"pages", outDir()}, env);
        if (first.status != 1 || first.err.find("ベースファイル") == std::string::npos) return first;
        core::writeFileAtomic(folder + "BasePage.html", core::toCp932("<html><body>[++SiteList++]</body></html>\r\n"));
        return run(programs + "korvane-cli", {"pages", outDir()}, env);
    }

    std::string outDir() {
        const std::string out = dir.file("out");
        fs::create_directories(out);
        fs::permissions(out, fs::perms(0777));
        return out;
    }

    TempFolder dir;
};

} // namespace

TEST_F(FolderRuleTest, AFolderThatCannotBeWrittenSendsTheProgramToTheUserFolder) {
    const std::string programs = install(dir.file("ro"), dir.file("ro"));
    fs::permissions(programs, fs::perms(0555));
    const auto before = listing(programs);

    const ProcessRun r = buildPages(programs, {{"HOME", home()}}, userFolder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("out/kr_linkmap.html"));
    // Laid out as the main program's first start lays out its folder.
    for (const char* part : {"link.mdb", "data.ini", "data", "kr_sc", "backup", "KRImages"})
        EXPECT_TRUE(fs::exists(userFolder() + part)) << part;
    EXPECT_EQ(listing(programs), before);
}

TEST_F(FolderRuleTest, TheUserFolderFollowsXdgDataHome) {
    const std::string programs = install(dir.file("ro"), dir.file("ro"));
    fs::permissions(programs, fs::perms(0555));
    const std::string xdg = dir.file("xdg");
    fs::create_directories(xdg);
    fs::permissions(xdg, fs::perms(0777));
    const struct {
        std::string xdgValue;
        std::string expected;
    } cases[] = {
        {xdg, xdg + "/korvane/link.mdb"},
        {"relative/data", userFolder() + "link.mdb"}, // not an absolute path: ignored, as the XDG rules say
    };
    for (const auto& c : cases) {
        run(programs + "korvane-cli", {"pages", outDir()}, {{"HOME", home()}, {"XDG_DATA_HOME", c.xdgValue}});
        EXPECT_TRUE(fs::exists(c.expected)) << c.xdgValue;
    }
}

TEST_F(FolderRuleTest, AWritableFolderIsTheProgramFolder) {
    const std::string programs = install(dir.file("portable"), dir.file("portable"));
    fs::permissions(programs, fs::perms(0777));
    const ProcessRun r = buildPages(programs, {{"HOME", home()}}, programs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(programs + "link.mdb"));
    EXPECT_FALSE(fs::exists(home() + "/.local"));
}

TEST_F(FolderRuleTest, InstalledProgramsWorkInTheUserFolderAndWriteNothingBesideThemselves) {
    // Writable on purpose: the installed layout alone decides, so that even root writes nothing there.
    const std::string root = dir.file("root");
    const std::string programs = install(root + "/usr/lib/korvane", root + "/usr/share/korvane");
    fs::permissions(root, fs::perms(0777));
    const auto before = listing(root);

    const ProcessRun pages = buildPages(programs, {{"HOME", home()}}, userFolder());
    ASSERT_EQ(pages.status, 0) << pages.err;
    EXPECT_TRUE(fs::exists(userFolder() + "link.mdb"));

    // The worker answers into the user folder, also through its reader for a large page.
    testing_support::LoopbackServer server;
    const std::string link = "<a href=\"http://own.example/\">うちのサイト</a>";
    std::string language;
    server.server().Get("/small.html", [&](const httplib::Request& req, httplib::Response& res) {
        language = req.get_header_value("Accept-Language");
        res.set_content("<html><body>" + link + "</body></html>", "text/html; charset=utf-8");
    });
    server.server().Get("/large.html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>" + std::string(300 * 1024, ' ') + link + "</body></html>", "text/html; charset=utf-8");
    });
    server.start();
    for (const auto& [id, path] : std::map<long long, std::string>{{7, "/small.html"}, {8, "/large.html"}}) {
        const ProcessRun w = run(programs + "Korvane.dll", {core::workerCommandLine(id, server.url(path), "http://own.example/")},
                          {{"HOME", home()}});
        EXPECT_EQ(w.status, 0) << w.err;
        const std::string answer = userFolder() + core::resultFileName(std::to_string(id));
        EXPECT_EQ(core::readFileBytes(answer).value_or("(none)"), core::resultFileBytes(std::to_string(id), "うちのサイト"))
            << path;
        EXPECT_FALSE(fs::exists(userFolder() + core::pageFileName(std::to_string(id))));
    }
    EXPECT_EQ(language, "ja,en;q=0.8");
    EXPECT_EQ(listing(root), before);
}

TEST_F(FolderRuleTest, AUserFolderThatCannotBeMadeIsNamedAndNothingIsBuilt) {
    const std::string programs = install(dir.file("ro"), dir.file("ro"));
    fs::permissions(programs, fs::perms(0555));
    dir.write("home-file", "a file where the home folder should be");
    const ProcessRun r = run(programs + "korvane-cli", {"pages", outDir()}, {{"HOME", dir.file("home-file")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("プログラムのフォルダを作ることができません。"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir.file("home-file") + "/.local/share/korvane/"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("out/kr_linkmap.html"));
}

TEST_F(FolderRuleTest, TheInstalledMainProgramStartsOnTheUserFolder) {
    const std::string root = dir.file("root");
    const std::string programs = install(root + "/usr/lib/korvane", root + "/usr/share/korvane");
    const auto before = listing(root);
    const pid_t pid = start(programs + "コルヴェイン", {}, {{"HOME", home()}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_GT(pid, 0);
    // The start-up's last file write; the mode-selection window then waits for the user.
    const std::string started = userFolder() + "data/backup.dat";
    for (int i = 0; i < 600 && !fs::exists(started); ++i) ::usleep(50'000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(fs::exists(started));
    for (const char* part : {"link.mdb", "data.ini", "kr_sc", "backup", "KRImages"})
        EXPECT_TRUE(fs::exists(userFolder() + part)) << part;
    EXPECT_EQ(listing(root), before);
}
