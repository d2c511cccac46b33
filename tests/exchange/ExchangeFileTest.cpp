/*
 * Tests the .krs exchange file of site blocks. Export writes a quoted [+ExMemo+] line and one
 * quoted [+SiD+] block per site in CP932. Reading joins the file's lines, collectBlocks cuts out
 * the closed blocks and readBlock reads their tags. importBlocks takes each block in order against
 * TSiteMaster as the earlier blocks left it. It adds the block, or, when an address or name finds
 * a stored site, asks whether to overwrite that site and whether to move it to the target genre.
 * Further tests cover literal matching, name cutting, commit batching and what stays stored after
 * an exception.
 */
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "support/Fixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace exchange;
using testing_support::SiteSpec;
using testing_support::TempFolder;

namespace {

// Installs the database, runs the schema check so every table exists, and adds genres 3 旅行 and 7
// 料理. Import targets name a genre as name_ID, such as 料理_7.
std::unique_ptr<core::Database> fixture(const TempFolder& dir) {
    dir.installDatabase();
    auto db = core::Database::open(dir.file("link.mdb"));
    core::runSchemaCheck(*db);
    testing_support::addGenre(*db, "TGenreMaster", 3, "旅行", 10, "travel");
    testing_support::addGenre(*db, "TGenreMaster", 7, "料理", 20, "food");
    return db;
}

// Records each question as "title|text" in asked and answers it from a flag: the first function
// returns overwrite, the second move. The third member of ImportQuestions is left empty.
struct Answers {
    std::vector<std::string> asked;
    bool overwrite = true, move = true;
    ImportQuestions questions() {
        return {[this](const std::string& t, const std::string& x) {
                    asked.push_back(t + "|" + x);
                    return overwrite;
                },
                [this](const std::string& t, const std::string& x) {
                    asked.push_back(t + "|" + x);
                    return move;
                },
                {}};
    }
};

std::vector<std::string> blocksOf(const std::string& text) { return collectBlocks(text); }

} // namespace

TEST(ExchangeFile, ExportWritesTheExactLayoutWithMultiLineComments) {
    TempFolder dir;
    auto db = fixture(dir);
    SiteSpec a;
    a.id = 1;
    a.name = "A\"名\"";
    a.url = "http://a.jp/";
    a.linkRef = "http://a.jp/link.html";
    a.comment = "一行目\r\n二行目";
    testing_support::addSite(*db, "TSiteMaster", a);
    // LinkID 99 has no row and is skipped, so one block is written. The quotes in the name and the
    // CRLF in the comment are written as they are, and the empty BU tag is still written.
    ASSERT_TRUE(writeExchangeFile(dir.file("out.krs"), "メモ", *db, core::ModeContext::forMode(0), {1, 99}));
    EXPECT_EQ(dir.read("out.krs"),
              core::toCp932("\"[+ExMemo+]メモ[+/ExMemo+]\"\r\n\"[+SiD+][+SN+]A\"名\"[+/SN+][+SU+]http://a.jp/[+/SU+]"
                            "[+LU+]http://a.jp/link.html[+/LU+][+CO+]一行目\r\n二行目[+/CO+][+BU+][+/BU+][+/SiD+]\"\r\n"));

    auto joined = readJoinedExchangeText(dir.file("out.krs"));
    ASSERT_TRUE(joined);
    auto blocks = collectBlocks(*joined);
    ASSERT_EQ(blocks.size(), 1u);
    // Reading joins the file's lines, so the comment's line break is lost while the quoted name
    // comes back whole.
    EXPECT_EQ(readBlock(blocks[0]).comment, "一行目二行目");
    EXPECT_EQ(readBlock(blocks[0]).name, "A\"名\"");
}

TEST(ExchangeFile, OnePageExportHasNoComment) {
    // With false the CO tag is left out, so the "c" field never appears.
    EXPECT_EQ(siteLine({"n", "u", "l", "c", "b"}, false), "\"[+SiD+][+SN+]n[+/SN+][+SU+]u[+/SU+][+LU+]l[+/LU+][+BU+]b[+/BU+][+/SiD+]\"");
}

TEST(ExchangeFile, BlockCollectionAndTagNames) {
    // Two closed blocks are kept and the unclosed third is dropped; a closing tag without an
    // opening one makes no block.
    EXPECT_EQ(blocksOf("[+SiD+]a[+/SiD+]x[+SiD+]b[+/SiD+][+SiD+]unclosed").size(), 2u);
    EXPECT_TRUE(blocksOf("no blocks [+/SiD+]").empty());
    // Tag names are matched in their case: [+sn+] gives no name.
    EXPECT_EQ(readBlock("[+sn+]lower[+/sn+][+SU+]u[+/SU+]").name, "");
}

TEST(ExchangeFile, Utf8FilesAreReadAsUtf8) {
    TempFolder dir;
    // A UTF-8 file with LF line ends is read as UTF-8.
    dir.write("u.krs", "\"[+ExMemo+]ユニコード[+/ExMemo+]\"\n\"[+SiD+][+SN+]名前[+/SN+][+/SiD+]\"\n");
    auto joined = readJoinedExchangeText(dir.file("u.krs"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(readBlock(collectBlocks(*joined)[0]).name, "名前");
    // A missing file gives an empty optional.
    EXPECT_FALSE(readJoinedExchangeText(dir.file("missing.krs")));
}

TEST(ExchangeFile, ImportAddsWithSortNumbersFromTheGenre) {
    TempFolder dir;
    auto db = fixture(dir);
    SiteSpec s;
    s.id = 1;
    s.url = "http://x.jp/";
    testing_support::addSite(*db, "TSiteMaster", s);
    Answers answers;
    auto counts = importBlocks(*db, core::ModeContext::forMode(0),
                               blocksOf("[+SiD+][+SN+]一[+/SN+][+SU+]http://one.jp/[+/SU+][+CO+]c[+/CO+][+/SiD+]"
                                        "[+SiD+][+SN+]二[+/SN+][+SU+]http://two.jp/[+/SU+][+/SiD+]"),
                               "料理_7", answers.questions());
    EXPECT_EQ(counts.added, 2u);
    EXPECT_TRUE(answers.asked.empty());
    // New rows follow LinkID 1 and take GenreID 7. Their Sort is 7000 and then 7001, the genre ID
    // times 1000 counted up. They keep the comment, start unchecked and have an empty BannerURL.
    auto st = db->prepare("SELECT LinkID, GenreID, Sort, Comment, Checked, View, Sinsei, BannerURL FROM TSiteMaster WHERE LinkID > 1 ORDER BY LinkID");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 2);
    EXPECT_EQ(st.integer(1), 7);
    EXPECT_EQ(st.integer(2), 7000);
    EXPECT_EQ(st.text(3), "c");
    EXPECT_EQ(st.integer(4), 0);
    EXPECT_EQ(st.text(7), "");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(2), 7001);
}

TEST(ExchangeFile, ImportDuplicateRules) {
    TempFolder dir;
    auto db = fixture(dir);
    // Adds a row with the given LinkID, genre, address, name and Sinsei and Checked flags.
    auto site = [&](long long id, long long genre, std::string url, std::string name, long long sinsei, long long checked) {
        SiteSpec s;
        s.id = id;
        s.genre = genre;
        s.url = std::move(url);
        s.name = std::move(name);
        s.sinsei = sinsei;
        s.checked = checked;
        testing_support::addSite(*db, "TSiteMaster", s);
    };
    // Row 1 is applied but unchecked in genre 3, row 2 is applied and checked in genre 1, and row
    // 3 is neither.
    site(1, 3, "http://applied.jp/", "申請済み", core::kJetTrue, 0);
    site(2, 1, "http://rejected.jp/", "ダメ", core::kJetTrue, core::kJetTrue);
    site(3, 3, "http://free.jp/", "自由", 0, 0);
    Answers answers;
    const auto mode = core::ModeContext::forMode(0);
    auto counts = importBlocks(*db, mode,
                               blocksOf("[+SiD+][+SN+]新名[+/SN+][+SU+]APPLIED.jp[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]ダメ新[+/SN+][+SU+]rejected.jp/[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]自由[+/SN+][+SU+]http://free.jp/[+/SU+][+/SiD+]"),
                               "料理_7", answers.questions());
    EXPECT_EQ(counts.added, 0u);
    EXPECT_EQ(counts.overwritten, 1u); // the rejected site
    EXPECT_EQ(counts.ignored, 2u);     // applied site left alone; the free one had nothing new
    // Row 1 is passed over without a question. Row 2 gets the overwrite question and then the move
    // question. Row 3 differs only in genre, so it gets the move question alone.
    ASSERT_EQ(answers.asked.size(), 3u);
    EXPECT_EQ(answers.asked[0].substr(0, answers.asked[0].find('|')), "重複がありました。");
    // Fields the block does not carry are shown as 変更なし.
    EXPECT_NE(answers.asked[0].find("サイト名：ダメ新\n\nサイトURL：rejected.jp/\n\nリンク元：変更なし\n\n紹介文：変更なし"),
              std::string::npos);
    EXPECT_EQ(answers.asked[1],
              "ジャンルの移動|ダメ新\n\nこのサイトは、現在別のジャンルに登録されています。\n料理_7\nに移動してもよろしいですか？\n\n登録されているジャンルID： 1");
    EXPECT_EQ(answers.asked[2].substr(0, answers.asked[2].find('|')), "ジャンルの移動"); // no overwrite question: nothing differs
    EXPECT_EQ(db->scalar("SELECT GenreID FROM TSiteMaster WHERE LinkID = 2"), 7);
    // The applied row keeps genre 3, as no question was asked for it.
    EXPECT_EQ(db->scalar("SELECT GenreID FROM TSiteMaster WHERE LinkID = 1"), 3);
    auto name = db->prepare("SELECT SiteName, SiteURL FROM TSiteMaster WHERE LinkID = 2");
    name.step();
    EXPECT_EQ(name.text(0), "ダメ新");
    // The overwritten address is stored as the block wrote it, not in the stored form.
    EXPECT_EQ(name.text(1), "rejected.jp/");
}

// A block is matched against the table as the earlier blocks left it, not as it was at the start.
TEST(ExchangeFile, OverwrittenNamesAreFoundByTheirNewNameOnly) {
    struct Row {
        long long id;
        std::string name, url;
    };
    struct Case {
        const char* what;
        std::vector<Row> stored;
        std::string file;
        size_t added, overwritten;
        std::vector<Row> after;
    };
    // In the first case, Beta overwrites row 1 by address, so the Alpha block no longer finds a
    // row and is added as row 2. In the second, the first Beta block renames row 1, and the second
    // Beta block then finds row 1 by name rather than row 2, so row 1 takes z.example.
    const Case cases[] = {
        {"the old name no longer finds the renamed row",
         {{1, "Alpha", "http://a.example/"}},
         "[+SiD+][+SN+]Beta[+/SN+][+SU+]a.example[+/SU+][+/SiD+]"
         "[+SiD+][+SN+]Alpha[+/SN+][+SU+]http://c.example/[+/SU+][+/SiD+]",
         1,
         1,
         {{1, "Beta", "a.example"}, {2, "Alpha", "http://c.example/"}}},
        {"a new name shared with a later row finds the renamed, earlier row",
         {{1, "Alpha", "http://a.example/"}, {2, "Beta", "http://b.example/"}},
         "[+SiD+][+SN+]Beta[+/SN+][+SU+]http://a.example/[+/SU+][+/SiD+]"
         "[+SiD+][+SN+]Beta[+/SN+][+SU+]http://z.example/[+/SU+][+/SiD+]",
         0,
         2,
         {{1, "Beta", "http://z.example/"}, {2, "Beta", "http://b.example/"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        auto db = fixture(dir);
        for (const auto& r : c.stored) {
            SiteSpec s;
            s.id = r.id;
            s.name = r.name;
            s.url = r.url;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
        Answers answers;
        auto counts =
            importBlocks(*db, core::ModeContext::forMode(0), blocksOf(c.file), "旅行_3", answers.questions());
        EXPECT_EQ(counts.added, c.added);
        EXPECT_EQ(counts.overwritten, c.overwritten);
        std::string expected, stored;
        for (const auto& r : c.after)
            expected += std::to_string(r.id) + " " + r.name + " " + r.url + "\n";
        auto st = db->prepare("SELECT LinkID, SiteName, SiteURL FROM TSiteMaster ORDER BY LinkID");
        while (st.step())
            stored += std::to_string(st.integer(0)) + " " + st.text(1) + " " + st.text(2) + "\n";
        EXPECT_EQ(stored, expected);
    }
}

// A block without an address can only be a duplicate by its name; it never takes over a stored site
// just because that site has an address.
TEST(ExchangeFile, BlockWithoutAddressIsMatchedByNameOnly) {
    struct Case {
        const char* what;
        std::string file;
        size_t added, overwritten;
        std::string after; // every stored row: LinkID GenreID SiteName SiteURL LinkRef
    };
    // A blank SU tag counts as no address. A name match ignores letter case, so STORED overwrites
    // the name and LinkRef of row 5, keeps its address and, with the move answered yes, moves it
    // to genre 7.
    const Case cases[] = {
        {"an unknown name is added, the stored site is untouched",
         "[+SiD+][+SN+]誰か[+/SN+][+LU+]http://other.jp/links.html[+/LU+][+/SiD+]", 1, 0,
         "4 7 誰か  http://other.jp/links.html\n5 3 stored http://only.jp/ http://only.jp/ref.html\n"},
        {"an empty address tag is no address either", "[+SiD+][+SN+]誰か[+/SN+][+SU+] [+/SU+][+/SiD+]", 1, 0,
         "4 7 誰か  \n5 3 stored http://only.jp/ http://only.jp/ref.html\n"},
        {"the stored name still finds its site", "[+SiD+][+SN+]STORED[+/SN+][+LU+]http://new.jp/[+/LU+][+/SiD+]", 0,
         1, "5 7 STORED http://only.jp/ http://new.jp/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        // The stored row is LinkID 5 in genre 3 with an address and a LinkRef; each import goes to
        // genre 7.
        auto db = fixture(dir);
        SiteSpec s;
        s.id = 5;
        s.name = "stored";
        s.url = "http://only.jp/";
        s.linkRef = "http://only.jp/ref.html";
        testing_support::addSite(*db, "TSiteMaster", s);
        Answers answers;
        auto counts =
            importBlocks(*db, core::ModeContext::forMode(0), blocksOf(c.file), "料理_7", answers.questions());
        EXPECT_EQ(counts.added, c.added);
        EXPECT_EQ(counts.overwritten, c.overwritten);
        std::string stored;
        auto st = db->prepare("SELECT LinkID, GenreID, SiteName, SiteURL, LinkRef FROM TSiteMaster ORDER BY LinkID");
        while (st.step())
            stored += std::to_string(st.integer(0)) + " " + std::to_string(st.integer(1)) + " " + st.text(2) + " " +
                      st.text(3) + " " + st.text(4) + "\n";
        EXPECT_EQ(stored, c.after);
    }
}

TEST(ExchangeFile, HostileValuesStayLiteral) {
    TempFolder dir;
    auto db = fixture(dir);
    SiteSpec s;
    s.id = 1;
    s.url = "http://abc.jp/";
    testing_support::addSite(*db, "TSiteMaster", s);
    Answers answers;
    // The blocks carry a quote that would end an SQL string, * and a?c as addresses, and a 100 KiB
    // name.
    const std::string big(100 * 1024, 'v');
    auto counts = importBlocks(*db, core::ModeContext::forMode(0),
                               blocksOf("[+SiD+][+SN+]x' OR '1'='1[+/SN+][+SU+]*[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]q\"[+/SN+][+SU+]a?c[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]" + big + "[+/SN+][+SU+]http://big/[+/SU+][+/SiD+]"),
                               "旅行_3", answers.questions());
    EXPECT_EQ(counts.added, 3u); // "*" and "a?c" match no stored address literally
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster"), 4);
    // The name is cut to its column's size; the rest of the row is stored.
    EXPECT_EQ(db->scalar("SELECT max(length(SiteName)) FROM TSiteMaster"), 255);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteURL = 'http://big/'"), 1);
}

TEST(ExchangeFile, ManyBlocksImportInOneRun) {
    TempFolder dir;
    auto db = fixture(dir);
    std::string text;
    // The blocks are quoted as in a file but have no line ends between them, and collectBlocks
    // still finds all 20000.
    for (int i = 0; i < 20000; ++i)
        text += "\"[+SiD+][+SN+]s" + std::to_string(i) + "[+/SN+][+SU+]http://s" + std::to_string(i) + ".example/[+/SU+][+/SiD+]\"";
    Answers answers;
    auto counts = importBlocks(*db, core::ModeContext::forMode(0), collectBlocks(text), "旅行_3", answers.questions());
    EXPECT_EQ(counts.added, 20000u);
    EXPECT_EQ(db->scalar("SELECT max(LinkID) FROM TSiteMaster"), 20000);
    // Sort starts at 3000 for genre 3 and counts up by one per added row.
    EXPECT_EQ(db->scalar("SELECT max(Sort) FROM TSiteMaster"), 3000 + 19999);
}

// Rows are written in batches, but whatever was imported before a question is stored when the
// question is asked, so another connection (another window, a crash) sees it.
TEST(ExchangeFile, RowsBeforeAQuestionAreCommittedWhenItIsAsked) {
    TempFolder dir;
    auto db = fixture(dir);
    for (long long id : {1, 2}) {
        SiteSpec s;
        s.id = id;
        s.name = "stored" + std::to_string(id);
        s.url = "http://stored" + std::to_string(id) + ".jp/";
        testing_support::addSite(*db, "TSiteMaster", s);
    }
    // Reads TSiteMaster through a second connection, so only committed rows show.
    auto seenElsewhere = [&] {
        auto other = core::Database::open(dir.file("link.mdb"));
        std::string rows;
        auto st = other->prepare("SELECT LinkID, SiteName, GenreID FROM TSiteMaster ORDER BY LinkID");
        while (st.step())
            rows += std::to_string(st.integer(0)) + st.text(1) + "@" + std::to_string(st.integer(2)) + " ";
        return rows;
    };
    std::vector<std::string> seen;
    // Answers yes to both questions, after checking that the import's connection holds no open
    // transaction.
    auto ask = [&](const std::string& title, const std::string&) {
        EXPECT_FALSE(db->inTransaction()) << title;
        seen.push_back(title + ": " + seenElsewhere());
        return true;
    };
    // a and b are added as rows 3 and 4. new1 finds row 1 by address and asks to overwrite, then
    // to move. c is added as row 5. The stored2 block has no address, finds row 2 by name, differs
    // only in genre and so asks only to move.
    auto counts = importBlocks(*db, core::ModeContext::forMode(0),
                               blocksOf("[+SiD+][+SN+]a[+/SN+][+SU+]http://a.jp/[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]b[+/SN+][+SU+]http://b.jp/[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]new1[+/SN+][+SU+]stored1.jp[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]c[+/SN+][+SU+]http://c.jp/[+/SU+][+/SiD+]"
                                        "[+SiD+][+SN+]stored2[+/SN+][+/SiD+]"),
                               "料理_7", {ask, ask, {}});
    EXPECT_EQ(counts.added, 3u);
    // Each entry is what another connection saw when a question came: the rows before it are
    // stored, and the overwrite and move answered earlier are already applied.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "重複がありました。: 1stored1@3 2stored2@3 3a@7 4b@7 ",
                        "ジャンルの移動: 1new1@3 2stored2@3 3a@7 4b@7 ",
                        "ジャンルの移動: 1new1@7 2stored2@3 3a@7 4b@7 5c@7 ",
                    }));
    EXPECT_FALSE(db->inTransaction());
    // The last move is stored once the import returns.
    EXPECT_EQ(seenElsewhere(), "1new1@7 2stored2@7 3a@7 4b@7 5c@7 ");
}

// A database error or a failing question ends the import with the rows before it stored and no
// transaction left open on the window's connection.
TEST(ExchangeFile, AnImportEndedByAnErrorLeavesItsRowsStoredAndNoTransaction) {
    struct Case {
        const char* what;
        bool failInQuestion;
    };
    // In both cases a is added and the stored block asks to overwrite. The answer no lets the
    // engine case go on to add b and then fail at boom, while the throw ends the other case before
    // b.
    for (const Case c : {Case{"engine error", false}, Case{"question throws", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        auto db = fixture(dir);
        SiteSpec s;
        s.id = 1;
        s.name = "stored";
        s.url = "http://stored.jp/";
        testing_support::addSite(*db, "TSiteMaster", s);
        // The trigger makes inserting a row named boom fail inside the engine.
        db->exec("CREATE TRIGGER refuse BEFORE INSERT ON TSiteMaster WHEN NEW.SiteName = 'boom' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto question = [&](const std::string&, const std::string&) -> bool {
            if (c.failInQuestion) throw std::runtime_error("no answer");
            return false;
        };
        EXPECT_ANY_THROW(importBlocks(*db, core::ModeContext::forMode(0),
                                      blocksOf("[+SiD+][+SN+]a[+/SN+][+SU+]http://a.jp/[+/SU+][+/SiD+]"
                                               "[+SiD+][+SN+]stored[+/SN+][+SU+]http://x.jp/[+/SU+][+/SiD+]"
                                               "[+SiD+][+SN+]b[+/SN+][+SU+]http://b.jp/[+/SU+][+/SiD+]"
                                               "[+SiD+][+SN+]boom[+/SN+][+SU+]http://boom.jp/[+/SU+][+/SiD+]"
                                               "[+SiD+][+SN+]after[+/SN+][+SU+]http://after.jp/[+/SU+][+/SiD+]"),
                                      "料理_7", {question, question, {}}));
        // The connection is back in autocommit, so the plain insert below is seen at once by the
        // other connection.
        EXPECT_FALSE(db->inTransaction());
        auto other = core::Database::open(dir.file("link.mdb"));
        EXPECT_EQ(other->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteName = 'a'"), 1);
        EXPECT_EQ(other->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteName = 'b'"), c.failInQuestion ? 0 : 1);
        EXPECT_EQ(other->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteName IN ('boom', 'after')"), 0);
        // The connection goes on working.
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName) VALUES (99, 3, 'later')");
        EXPECT_EQ(other->scalar("SELECT count(*) FROM TSiteMaster WHERE LinkID = 99"), 1);
    }
}

// Each commit waits for the disk; a row-by-row import of a large file spends its time there.
TEST(ExchangeFile, ALargeImportIsStoredInFewCommits) {
    TempFolder dir;
    auto db = fixture(dir);
    // sqlite3_commit_hook calls the function on each commit on this connection, and returning 0
    // lets the commit go on.
    int commits = 0;
    sqlite3_commit_hook(
        db->handle(),
        [](void* n) {
            ++*static_cast<int*>(n);
            return 0;
        },
        &commits);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "[+SiD+][+SN+]s" + std::to_string(i) + "[+/SN+][+SU+]http://s" + std::to_string(i) +
                ".jp/[+/SU+][+/SiD+]";
    Answers answers;
    auto counts =
        importBlocks(*db, core::ModeContext::forMode(0), collectBlocks(text), "旅行_3", answers.questions());
    // The hook is removed while commits is still in scope, so later commits on db call nothing.
    sqlite3_commit_hook(db->handle(), nullptr, nullptr);
    EXPECT_EQ(counts.added, 1000u);
    EXPECT_LT(commits, 100); // one per 100 ms of work: a thousand rows take far less than ten seconds
    auto other = core::Database::open(dir.file("link.mdb"));
    EXPECT_EQ(other->scalar("SELECT count(*) FROM TSiteMaster"), 1000);
}

// A name cut to its column's size still finds the site stored under the cut name.
TEST(ExchangeFile, OverLongNamesAreCutAndMatchTheirCutForm) {
    TempFolder dir;
    auto db = fixture(dir);
    std::string name;
    // 260 characters, past the 255 that the name column keeps.
    for (int i = 0; i < 260; ++i) name += "名";
    // The second name differs only in its 261st character, so both cut to the same 255 characters
    // and the second block finds the first's row by name. With overwrite answered no, it is
    // ignored.
    const std::string file = "[+SiD+][+SN+]" + name + "[+/SN+][+SU+]http://one.jp/[+/SU+][+/SiD+]"
                             "[+SiD+][+SN+]" + name + "x[+/SN+][+SU+]http://two.jp/[+/SU+][+/SiD+]";
    Answers answers;
    answers.overwrite = false;
    auto counts = importBlocks(*db, core::ModeContext::forMode(0), blocksOf(file), "旅行_3", answers.questions());
    EXPECT_EQ(counts.added, 1u);
    EXPECT_EQ(counts.ignored, 1u);
    // SQLite's length counts characters, so the cut is made in characters, not bytes.
    EXPECT_EQ(db->scalar("SELECT length(SiteName) FROM TSiteMaster WHERE LinkID = 1"), 255);
}

TEST(ExchangeFile, AnExportTypedWithoutASuffixIsWrittenAsKrs) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/links", "/home/u/links.krs"},   {"/home/u/links.krs", "/home/u/links.krs"},
        {"/home/u/links.txt", "/home/u/links.txt"}, {"/home/u.d/links", "/home/u.d/links.krs"},
    };
    // The suffix is added only when the file name itself has none: a dot in a folder name such as
    // u.d does not count, and .txt is kept.
    for (const auto& [typed, written] : cases) EXPECT_EQ(exchange::exchangeFilePath(typed), written) << typed;
}
