// The web import's description is read by the reader process: its answer travels whole or not at
// all, a reader that fails or is stopped leaves the site's fields alone, and nothing of the page
// is parsed in the program that asked.
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "exchange/PageDescription.h"
#include "exchange/WebImport.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

using namespace exchange;
using testing_support::TempFolder;

namespace {

TEST(PageDescription, AnswersReadBackWhateverTheirBytesAndBrokenOnesAreRefused) {
    const PageDescription cases[] = {
        {},
        {"題名", "紹介文です"},
        {"two\nlines\r\n", "end\ndescription 3\nabc\n"},
        {std::string("nul\0byte", 8), std::string(100000, 'x')},
    };
    for (const auto& d : cases) {
        const std::string bytes = describeAnswerBytes(d);
        EXPECT_EQ(parseDescribeAnswer(bytes), d);
        // An answer cut anywhere (a reader ended while writing) is no answer.
        for (size_t n = 0; n < bytes.size(); n += 1 + n / 16) EXPECT_EQ(parseDescribeAnswer(bytes.substr(0, n)), std::nullopt) << n;
        EXPECT_EQ(parseDescribeAnswer(bytes + "x"), std::nullopt);
    }
    const std::string good = describeAnswerBytes({"ab", "cd"});
    for (const std::string& bad : {std::string("garbage"), std::string(""),
                                   "korvane-page-description 2\n" + good.substr(good.find('\n') + 1),
                                   std::string("korvane-page-description 1\ntitle 3\nab\ndescription 2\ncd\nend\n"),
                                   std::string("korvane-page-description 1\ntitle -1\nab\ndescription 2\ncd\nend\n"),
                                   std::string("korvane-page-description 1\ntitle 99999999999999999999999\n")})
        EXPECT_EQ(parseDescribeAnswer(bad), std::nullopt) << bad;
}

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::makeDir(dir.file("data"));
        dir.write("data/page.html", "<html><head><title>題名</title><meta name=description content='紹介文'></head></html>");
    }
    // A stand-in for the reader: a shell script, for the ways a reader can end.
    std::string fakeReader(const std::string& body) {
        const std::string path = dir.file("fake-reader");
        dir.write("fake-reader", "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::optional<PageDescription> read(const std::string& reader, const std::atomic<bool>* cancelled = nullptr) {
        return readPageDescription(reader, dir.file("data/page.html"), "http://p.example/", "text/html; charset=utf-8",
                                   cancelled);
    }
    TempFolder dir;
};

TEST_F(ReaderTest, TheRealReaderAnswersAndAFailedOneGivesNothing) {
    EXPECT_EQ(read(KORVANE_READER_PATH), (PageDescription{"題名", "紹介文"}));
    const std::string good = describeAnswerBytes({"偽", "偽物"});
    dir.write("answer.txt", good);
    const struct {
        const char* name;
        std::string script;
        bool answers;
    } cases[] = {
        {"whole", "cat '" + dir.file("answer.txt") + "'", true},
        {"exit-1", "cat '" + dir.file("answer.txt") + "'; exit 1", false},
        {"killed", "cat '" + dir.file("answer.txt") + "'; kill -SEGV $$", false},
        {"cut", "head -c 20 '" + dir.file("answer.txt") + "'", false},
        {"silent", "exit 0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(fakeReader(c.script)).has_value(), c.answers) << c.name;
    EXPECT_EQ(read(dir.file("no-such-reader")), std::nullopt);
    EXPECT_EQ(readPageDescription(KORVANE_READER_PATH, dir.file("data/missing.html"), "http://p.example/", ""),
              std::nullopt);
}

// A stop ends the reader at once, whether it was asked for before or while the reader runs.
TEST_F(ReaderTest, AStopEndsTheReader) {
    dir.write("answer.txt", describeAnswerBytes({"遅い", "遅い"}));
    // Without a stop this reader answers after 20 s (well inside the wait's ceiling).
    const std::string slow = fakeReader("echo $$ > '" + dir.file("pid") + "'\nsleep 20\ncat '" + dir.file("answer.txt") +
                                        "'\ntouch '" + dir.file("finished") + "'");
    std::atomic<bool> stop{true};
    EXPECT_EQ(read(slow, &stop), std::nullopt);

    stop = false;
    std::optional<PageDescription> result{PageDescription{}};
    std::thread reading([&] { result = read(slow, &stop); });
    for (int i = 0; i < 3000 && dir.read("pid").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(dir.read("pid").empty()) << "the reader started";
    stop = true;
    reading.join();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(dir.exists("finished")) << "the reader was ended, not waited for";
}

// The program that imports never parses the page: without a reader beside the worker the fetch
// finds nothing, with one it takes the reader's answer; the page file goes either way.
TEST(WebImportDescription, TheFetchTakesTheReadersAnswerAndParsesNothingItself) {
    testing_support::LoopbackServer server;
    server.server().Get("/p.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>ページ題名</title><meta name=description content='紹介文'></head></html>",
                        "text/html; charset=utf-8");
    });
    server.start();
    TempFolder dir;
    dir.installPrograms(false);
    core::makeDir(dir.file("data"));
    EXPECT_EQ(readerProgram(dir.path()), dir.file("korvane-reader"));

    std::string name, comment;
    fetchDescription(dir.path(), server.url("/p.html"), name, comment);
    EXPECT_EQ(name, "ページ題名");
    EXPECT_EQ(comment, "紹介文");

    std::filesystem::remove(dir.file("korvane-reader"));
    name = "";
    comment = "kept";
    fetchDescription(dir.path(), server.url("/p.html"), name, comment);
    EXPECT_EQ(name, "") << "read in this process";
    EXPECT_EQ(comment, "kept");
    EXPECT_FALSE(dir.exists("data/~ftpchk.html"));

    // A stand-in reader shows whose answer is taken: the page says otherwise.
    dir.write("answer.txt", describeAnswerBytes({"読み手の題名", "読み手の紹介文"}));
    dir.write("korvane-reader", "#!/bin/sh\ncat '" + dir.file("answer.txt") + "'\n");
    ::chmod(dir.file("korvane-reader").c_str(), 0755);
    fetchDescription(dir.path(), server.url("/p.html"), name, comment);
    EXPECT_EQ(name, "読み手の題名");
    EXPECT_EQ(comment, "読み手の紹介文");
}

} // namespace
