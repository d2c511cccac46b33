#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace core;
using testing_support::TempFolder;

namespace {
ProgramSettings loadFrom(const TempFolder& dir, const std::string& envLines) {
    dir.write("data.ini", toCp932("[Environment_Section]\r\n" + envLines));
    ProgramSettings s;
    s.iniPath = dir.file("data.ini");
    loadEnvironmentSettings(s);
    return s;
}
// Lowers the file-access override capabilities for the scope, so that a mode of 000 really keeps
// this process out of a file even when the tests run as root.
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        m_head.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_head, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_head, lowered) == 0;
    }
    ~WithoutFileOverride() {
        if (m_lowered) ::syscall(SYS_capset, &m_head, m_saved);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct m_head{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    TempFolder dir;
    const std::string ini = dir.file("data.ini");
    EXPECT_EQ(readSetting(ini, "A", "k", 255), "");
    writeSetting(ini, "Environment_Section", "TitleName", "私のサイト");
    EXPECT_EQ(dir.read("data.ini"), toCp932("[Environment_Section]\r\nTitleName=私のサイト\r\n"));
    EXPECT_EQ(readSetting(ini, "environment_section", "TITLENAME", 255), "私のサイト");
}

TEST(IniFile, WriteKeepsKeyPlaceAndOtherSections) {
    TempFolder dir;
    dir.write("data.ini", "; comment\r\n[One]\r\na=1\r\nb=2\r\n\r\n[Two]\r\nc=3\r\n");
    const std::string ini = dir.file("data.ini");
    writeSetting(ini, "one", "A", "10");
    writeSetting(ini, "One", "new", "x");
    writeSetting(ini, "Three", "d", "4");
    EXPECT_EQ(dir.read("data.ini"), "; comment\r\n[One]\r\na=10\r\nb=2\r\nnew=x\r\n\r\n[Two]\r\nc=3\r\n[Three]\r\nd=4\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left
}

TEST(IniFile, AFileThatCannotBeReadIsNotReplacedAndAPrivateFileStaysPrivate) {
    const std::string old = "[Environment_Section]\r\nTitleName=mine\r\nVorlick=4\r\n";
    TempFolder dir;
    dir.write("data.ini", old);
    const std::string ini = dir.file("data.ini");
    ::chmod(ini.c_str(), 0);
    {
        WithoutFileOverride noOverride;
        ASSERT_FALSE(readFileBytes(ini)) << "the file should be unreadable for this test";
        writeSetting(ini, "Environment_Section", "Vorlick", "9");
    }
    EXPECT_EQ(dir.read("data.ini"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    ::chmod(ini.c_str(), 0600);
    writeSetting(ini, "Environment_Section", "Vorlick", "9");
    EXPECT_EQ(dir.read("data.ini"), "[Environment_Section]\r\nTitleName=mine\r\nVorlick=9\r\n");
    EXPECT_EQ(modeOf(ini), 0600u);
}

// Replacing the file through a temporary one would go round its mode: a file the user may not write
// keeps its old value, and the write says it failed. A file without any write bit stays as it is
// even for the superuser; the others are tried without the file-access override.
TEST(IniFile, AFileTheUserMayNotWriteKeepsItsOldValue) {
    const std::string old = "[Environment_Section]\r\nTitleName=mine\r\n";
    const struct {
        const char* name;
        mode_t fileMode;
        bool otherOwner;   // the file belongs to another user
        mode_t folderMode;
        bool written;
    } cases[] = {
        {"read-only", 0444, false, 0755, false},
        {"owner may only read", 0400, false, 0755, false},
        {"another user's file", 0644, true, 0755, false},
        {"a folder that cannot be written", 0644, false, 0555, false},
        {"writable", 0640, false, 0755, true},
        {"writable for all", 0666, true, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string folder = dir.file("settings");
        std::filesystem::create_directory(folder);
        const std::string ini = folder + "/data.ini";
        dir.write("settings/data.ini", old);
        ASSERT_EQ(::chmod(ini.c_str(), c.fileMode), 0);
        // Only the superuser can give a file away; others have no second user to test with.
        if (c.otherOwner && ::chown(ini.c_str(), 65534, 65534) != 0) continue;
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        bool written = false;
        {
            WithoutFileOverride noOverride;
            written = writeSetting(ini, "Environment_Section", "TitleName", "new");
        }
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(dir.read("settings/data.ini"), c.written ? "[Environment_Section]\r\nTitleName=new\r\n" : old);
        EXPECT_EQ(modeOf(ini), c.fileMode) << "the file keeps its mode";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary left";
    }
    // A new file in a writable folder is a write that worked.
    TempFolder dir;
    EXPECT_TRUE(writeSetting(dir.file("new.ini"), "A", "k", "v"));
    EXPECT_EQ(dir.read("new.ini"), "[A]\r\nk=v\r\n");
}

// The upload log names each section by an image file, and browsers save a second copy of a banner
// as "banner[1].gif" (or a name may end in a blank): such a file must be found again, or it is sent on every run and the log
// gains a section each time.
TEST(IniFile, SectionNamesMayHoldBrackets) {
    TempFolder dir;
    const std::string log = dir.file("updatelog.dat");
    for (int run = 0; run < 2; ++run) {
        writeSetting(log, "banner[1].gif", "UpDatetime", "2026-12-13 08:00:00");
        writeSetting(log, "a]b[c].gif", "UpFileSize", "120");
        writeSetting(log, "space .gif ", "UpFileSize", "7");
    }
    EXPECT_EQ(readSetting(log, "banner[1].gif", "UpDatetime", 255), "2026-12-13 08:00:00");
    EXPECT_EQ(readSetting(log, "a]b[c].gif", "UpFileSize", 255), "120");
    EXPECT_EQ(readSetting(log, "space .gif ", "UpFileSize", 255), "7");
    EXPECT_EQ(dir.read("updatelog.dat"), "[banner[1].gif]\r\nUpDatetime=2026-12-13 08:00:00\r\n[a]b[c].gif]\r\n"
                                         "UpFileSize=120\r\n[space .gif]\r\nUpFileSize=7\r\n");
    EXPECT_EQ(readSetting(log, "banner[1", "UpDatetime", 255), "");
}

TEST(IniFile, ReadTrimsAndCutsAtTheByteLimit) {
    TempFolder dir;
    dir.write("data.ini", toCp932("[S]\r\nflag=1 \r\nlong=" + std::string(300, 'a') + "\r\njp=" +
                                  std::string("あいうえお") + "\r\nhuge=" + std::string(10000, 'z') + "\r\n"));
    const std::string ini = dir.file("data.ini");
    EXPECT_TRUE(settingFlag(readSetting(ini, "S", "flag", 5)));
    EXPECT_EQ(readSetting(ini, "S", "long", 255), std::string(254, 'a'));
    EXPECT_EQ(readSetting(ini, "S", "jp", 6), "あい"); // 5 bytes allowed: the third character would split
    EXPECT_EQ(readSetting(ini, "S", "huge", 8192).size(), 4095u);
}

TEST(IniFile, JunkLinesAreIgnoredAndValidKeysStillRead) {
    TempFolder dir;
    std::string junk("\x01\x02\xff\xfe binary", 12);
    dir.write("data.ini", junk + "\r\n" + std::string(1 << 20, 'q') + "\r\n[Environment_Section]\r\n" + junk +
                              "\r\nVorlick=4\r\n=novalue\r\n");
    EXPECT_EQ(readSetting(dir.file("data.ini"), "Environment_Section", "Vorlick", 10), "4");

    TempFolder none;
    none.write("data.ini", junk + "\r\nno section here\r\n");
    ProgramSettings s;
    s.iniPath = none.file("data.ini");
    loadEnvironmentSettings(s);
    EXPECT_EQ(s.vorlick, 0);
    EXPECT_EQ(s.titleName, "コルヴェイン");
}

TEST(ProgramSettings, BoundsAndDefaults) {
    struct Case {
        const char* lines;
        int vorlick;
        int interval;
        long colour2;
    } cases[] = {
        {"Vorlick=10\r\nSinseiColor_Interval=30\r\n", 0, 30, 10197760},
        {"Vorlick=abc\r\nSinseiColor_Interval=31\r\nSinseiColor_Color2=abc\r\n", 0, 7, 10197760},
        {"Vorlick=9\r\nSinseiColor_Interval=0\r\nSinseiColor_Color2=255\r\n", 9, 7, 255},
        {"Vorlick=\r\nSinseiColor_Interval=\r\n", 0, 7, 10197760},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        ProgramSettings s = loadFrom(dir, c.lines);
        EXPECT_EQ(s.vorlick, c.vorlick) << c.lines;
        EXPECT_EQ(s.sinseiInterval, c.interval) << c.lines;
        EXPECT_EQ(s.sinseiColors[2], c.colour2) << c.lines;
    }
    TempFolder dir;
    ProgramSettings s = loadFrom(dir, "FTPInfo0=1 \r\nFTPInfo1=yes\r\nTitleName=" + std::string(300, 'T') + "\r\n");
    EXPECT_TRUE(s.ftpInfo[0]);
    EXPECT_FALSE(s.ftpInfo[1]);
    EXPECT_EQ(s.titleName.size(), 254u);
    EXPECT_EQ(s.bannerFolderName, "KRImages");
}
