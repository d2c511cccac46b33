/*
 * Tests the top-page publisher in two layers: the [[...]] template language that expandTemplate
 * runs over a SiteCursor of records, and TopPageBuilder, which reads the base file and data.ini
 * and replaces each [++...++] page tag with a rendered genre block. The template tests call
 * expandTemplate directly, mostly through expand() with PlainFields, so the expected strings show
 * raw record values. The fixture tests go through build(), which stores a base file, runs
 * buildTopPage and fails the test if a refusal message comes back. A CreditFlag shared across an
 * expansion decides where the single credit entry goes, ahead of the first site. ExpandLimits and
 * ExpandStats bound the output, steps, nesting and work of runaway templates. MakerSiteScope sets
 * the maker address that the credit entry links to; a few tests set it empty.
 */
#include "publish/TopPage.h"
#include "PublishFixture.h"
#include "support/MakerSite.h"

using namespace publish;
using namespace publish_test;

namespace {

// Fixed publish time, so the UpdateDate and UpdateDateTime tags render the same text on every run.
// The optional from stampFromIso is dereferenced without a check, so the string must parse.
const UpdateStamp kStamp = *stampFromIso("2008-03-05 19:05:07");
// The maker address the fixture installs; expectations look for it as the credit entry's link.
const std::string kMaker = testing_support::kTestMakerSite;
// Prefix of every error that expandTemplate writes into its output. The message and a closing
// </Font> follow it, as the cases below spell out.
const std::string kErr = "<Font size=\"-1\" color=\"#FF0000\">Error:";

// Only the name and the banner are overridden. The banner gets a B: prefix so an expectation shows
// which tag wrote a value: record A gives A for SiteName and B:A for SiteBanner.
struct PlainFields : TopFieldWriter {
    std::string siteName(const SiteRecord& s) const override { return s.siteName; }
    std::string siteBanner(const SiteRecord& s) const override { return "B:" + s.siteName; }
};

// Makes one record per name, with siteUrl set to u plus the name, so {"A","B"} gives A/uA and
// B/uB. Every other field keeps its default.
std::vector<SiteRecord> records(std::initializer_list<const char*> names) {
    std::vector<SiteRecord> out;
    for (const char* n : names) {
        SiteRecord r;
        r.siteName = n;
        r.siteUrl = std::string("u") + n;
        out.push_back(r);
    }
    return out;
}

// Runs one expansion from the first record with a fresh credit flag, which is not pending unless
// asked for. By default the output therefore holds only the records' own fields.
std::string expand(const std::string& text, const std::vector<SiteRecord>& sites, bool creditPending = false,
                   const ExpandLimits& limits = {}) {
    CreditFlag credit{creditPending};
    SiteCursor cursor{&sites, 0};
    return expandTemplate(credit, cursor, text, PlainFields{}, limits);
}

// The href values of a page, in order.
std::vector<std::string> hrefs(const std::string& page) {
    std::vector<std::string> out;
    // 6 is the length of href=" so at + 6 is the first byte of the value and end is the quote that
    // closes it. An empty attribute yields an empty string, which the tests without a maker
    // address rely on. Each search starts one byte past the last match.
    for (size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
        size_t end = page.find('"', at + 6);
        out.push_back(page.substr(at + 6, end - at - 6));
    }
    return out;
}

// Without a base file or a genre, buildTopPage refuses with a message, so build() is used only
// after both exist.
class TopPageTest : public PublishFixture {
  protected:
    testing_support::MakerSiteScope maker{kMaker};
    TopPageBuilder builder(const OnePageOptions& o = {}) {
        // Banner file names resolve under the KRImages folder, as in KRImages/b.gif below, and
        // kStamp fixes the update time.
        return TopPageBuilder(*db, dir.path(), dir.file("data.ini"), "KRImages", o, kStamp);
    }
    // Stores the genre's display mode in data.ini. As the tests below show, mode 1 lays sites out
    // in rows of five cells and mode 4 expands the genre's stored template.
    void setMode(int genreId, int mode) { storeGenreMode(dir.file("data.ini"), genreId, mode); }
    std::string build(const std::string& base, const OnePageOptions& o = {}) {
        // BasePage_top.html is the file buildTopPage reads. It is written CP932-encoded, and the
        // Japanese text in the expectations comes back as written.
        dir.write("BasePage_top.html", core::toCp932(base));
        auto r = builder(o).buildTopPage();
        // A refusal message fails the test. Broken base files still pass this check and yield an
        // empty page.
        EXPECT_FALSE(r.message.has_value());
        return r.page;
    }
};

} // namespace

// Each case expands one template over records A, B and C with no credit pending. Tag names match
// in any letter case, and [[...]] with spaces, a leading digit or no name stays literal text.
// Loop=>N repeats its body up to 50 times (120 gives 50 z); 0 or a negative count writes nothing.
// Unknown tags and unmatched closers write an error in place and expansion goes on. A bad count or
// a missing closer ends the expansion with an error and also drops the text just before the block,
// so keep...head yields only keepA.
TEST(TemplateLanguageTest, Expansion) {
    const auto abc = records({"A", "B", "C"});
    // Error for a loop count that is neither a number nor NoData; the tag is quoted as written.
    const std::string countErr = kErr + "Loopの回数指定が不正です。[[Loop=>abc]]</Font>";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain [[ only", "plain [[ only"},
        {"[[SiteURL]]|[[sitename]]|[[SITEBANNER]]", "uA|A|B:A"},
        {"x[[Loop=>3]][[SiteName]],[[/Loop]]y", "xA,B,C,y"},
        {"[[loop=>3]][[SiteName]][[/loop]]", "ABC"},
        {"[[Loop=>120]]z[[/Loop]]", std::string(50, 'z')},
        {"[[Loop=>0]]z[[/Loop]]|[[Loop=>-4]]z[[/Loop]]", "|"},
        {"keep[[SiteName]]head[[Loop=>abc]][[SiteName]][[/Loop]]tail[[SiteURL]]", "keepA" + countErr},
        {"a[[Site]]b", "a" + kErr + "不明なタグ [[Site]]</Font>b"},
        {"a[[/Site]]b", "a" + kErr + "閉じタグ [[/Site]] に対する開きタグがありません。</Font>b"},
        {"[[Loop]]", kErr + "不明なタグ [[Loop]]</Font>"},
        {"[[/Loop]]x", kErr + "閉じタグ [[/Loop]] に対する開きタグがありません。</Font>x"},
        {"a[[ SiteURL ]]b[[1st]]c[[]]", "a[[ SiteURL ]]b[[1st]]c[[]]"},
        {"x[[SiteName]]y[[Loop=>2]]open[[SiteURL]]",
         "xA" + kErr + "閉じタグが見つかりません。[[/Loop]]</Font>"},
        {"x[[LoopNoData]]open", kErr + "閉じタグが見つかりません。[[/LoopNoData]]</Font>"},
        {"[[LoopNoData]]n[[SiteName]][[/LoopNoData]]", "nA"},
        {"[[Loop=>5]][[SiteName]][[LoopNoData]]-[[/LoopNoData]][[/Loop]]", "ABC--"},
        {"[[Loop=>NoData]][[SiteName]];[[/Loop]]", "A;B;C;"},
        {"[[Loop=>NoData]]<[[Loop=>2]][[SiteName]][[/Loop]]>[[/Loop]]", "<AB><C>"},
        {"[[Loop=>2]]([[Loop=>2]][[SiteName]][[/Loop]])[[/Loop]]", "(AB)(C)"},
        {"[[Loop=>NoData]]static[[/Loop]]", "staticstaticstatic"},
    };
    // The nesting cases trace the cursor. Loop=>5 over three records gives ABC-- because passes
    // after the last record write only their LoopNoData part. Loop=>NoData repeats once per record
    // even with no field in its body. With Loop=>2 around Loop=>2, the inner loop takes A and B,
    // then C and an empty pass, giving (AB)(C).
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.in, abc), c.out) << c.in;
    // Without any record: fields write nothing, the record loop runs once, counted loops use the filler.
    EXPECT_EQ(
        expand("[[Loop=>NoData]]<[[SiteName]]>[[Loop=>2]]x[[SiteURL]][[LoopNoData]]-[[/LoopNoData]][[/Loop]]"
               "[[/Loop]]",
               {}),
        "<>--");
}

// Each call passes the offset of an opener's ]] and expects the offset where the matching closer
// starts, or npos when openers outnumber closers.
TEST(TemplateLanguageTest, FindClosingTagCountsNestedOpenersOfTheSameKind) {
    const std::string t =
        "[[loop=>2]]a[[loop=>nodata]][[loopnodata]]x[[/loopnodata]][[/loop]]b[[/loop]]c[[/loop]]";
    // 9 is the ]] of [[loop=>2]], and [[/loop]]b is 10 bytes long, so the answer is the closer
    // before c. The inner loop=>nodata pair is skipped, and [[loopnodata]] with its closer is not
    // counted as a loop tag.
    EXPECT_EQ(findClosingTag(t, "loop", 9), t.find("[[/loop]]b") + 10);
    EXPECT_EQ(findClosingTag(t, "loop", t.find("]]", t.find("[[loop=>nodata"))), t.find("[[/loop]]b"));
    EXPECT_EQ(findClosingTag(t, "loopnodata", t.find("]]x")), t.find("[[/loopnodata]]"));
    // Two loop openers and one closer leave the outer loop unclosed.
    EXPECT_EQ(findClosingTag("[[loop=>1]][[loop=>2]][[/loop]]", "loop", 9), std::string::npos);
}

// A default CreditFlag is pending, so the credit entry takes the record loop's first pass: the
// maker address, the fixed credit name, and that name in <small> as the banner, written without
// PlainFields' B: prefix. A, B and C then follow in their own passes, so no site is lost to the
// entry.
TEST(TemplateLanguageTest, CreditEntryComesFirstWithoutTakingASitesPlace) {
    testing_support::MakerSiteScope maker(kMaker);
    const auto abc = records({"A", "B", "C"});
    CreditFlag credit;
    SiteCursor cursor{&abc, 0};
    EXPECT_EQ(expandTemplate(credit, cursor,
                             "[[Loop=>NoData]][[SiteURL]] [[SiteName]] [[SiteBanner]];[[/Loop]]",
                             PlainFields{}),
              kMaker + " zuvodedide <small>zuvodedide</small>;uA A B:A;uB B B:B;uC C B:C;");
    // Writing the entry clears the flag, so a later block on the same page gets no second entry.
    EXPECT_FALSE(credit.pending);

    // No site record: no entry, and the credit stays pending for the next block.
    CreditFlag pending;
    std::vector<SiteRecord> none;
    SiteCursor empty{&none, 0};
    // With no record the record loop writes nothing, so the entry waits for a block that has one.
    EXPECT_EQ(expandTemplate(pending, empty, "[[Loop=>NoData]][[SiteURL]][[/Loop]]", PlainFields{}), "");
    EXPECT_TRUE(pending.pending);

    // A record loop that never writes the address ends the entry after one repetition.
    EXPECT_EQ(expand("[[Loop=>NoData]][[SiteName]];[[/Loop]]", abc, true), "zuvodedide;A;B;C;");
}

// With an empty maker address the entry is still written and still clears the flag; only its
// address is empty. In a counted loop the entry uses up one pass, so Loop=>2 shows the entry and A
// only.
TEST(TemplateLanguageTest, WithoutAMakerAddressTheCreditEntryHasNone) {
    testing_support::MakerSiteScope maker("");
    const auto abc = records({"A", "B", "C"});
    const struct {
        const char* tmpl;
        std::string out;
    } cases[] = {
        {"[[Loop=>NoData]][[SiteURL]] [[SiteName]] [[SiteBanner]];[[/Loop]]",
         " zuvodedide <small>zuvodedide</small>;uA A B:A;uB B B:B;uC C B:C;"},
        {"[[Loop=>2]]<a href=\"[[SiteURL]]\">[[SiteName]]</a>[[/Loop]]", "<a href=\"\">zuvodedide</a><a href=\"uA\">A</a>"},
        {"[[Loop=>NoData]][[SiteName]];[[/Loop]]", "zuvodedide;A;B;C;"},
    };
    for (const auto& c : cases) {
        CreditFlag credit;
        SiteCursor cursor{&abc, 0};
        EXPECT_EQ(expandTemplate(credit, cursor, c.tmpl, PlainFields{}), c.out) << c.tmpl;
        EXPECT_FALSE(credit.pending) << c.tmpl;
    }
}

// While the credit is pending, the eight nested counted loops never advance, which gives 50^8
// passes, about 3.9e13. Each run must stop at a limit and end with that limit's error.
TEST(TemplateLanguageTest, LimitsEndRunawayTemplatesWithAnError) {
    testing_support::MakerSiteScope maker(kMaker);
    const auto abc = records({"A", "B", "C"});
    std::string nested;
    for (int i = 0; i < 8; ++i)
        nested += "[[Loop=>50]]";
    nested += "x[[SiteName]]";
    for (int i = 0; i < 8; ++i)
        nested += "[[/Loop]]";
    // While the credit entry is pending and nothing writes the maker's address, counted loops do
    // not move: 50 to the power of 8 repetitions.
    ExpandLimits small{100000, 1000000, 20};
    std::string out = expand(nested, abc, true, small);
    // The output may pass maxOutput by at most 200 bytes, which leaves room for the error text and
    // a last write.
    EXPECT_LE(out.size(), small.maxOutput + 200);
    EXPECT_TRUE(out.ends_with(kErr + "出力が大きすぎるため、ここで打ち切りました。</Font>")) << out.size();
    small = {100000, 5000, 20};
    out = expand(nested, abc, true, small);
    EXPECT_TRUE(out.ends_with(kErr + "処理が多すぎるため、ここで打ち切りました。</Font>")) << out.size();

    // Forty nested LoopNoData blocks exceed the depth bound of 20 named in the message. The whole
    // output is that error alone, and the x is never written.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "[[LoopNoData]]";
    const std::string d = expand(
        deep + "x" + std::string() +
            [] {
                std::string s;
                for (int i = 0; i < 40; ++i)
                    s += "[[/LoopNoData]]";
                return s;
            }(),
        abc);
    EXPECT_EQ(d, kErr + "Loopの入れ子が深すぎます。（20段まで）</Font>");

    // Empty bodies write nothing, so only the step limit ends them.
    std::string silent;
    // Six levels of Loop=>50 around nothing make 50^6 passes, about 1.6e10, none of which writes a
    // byte, so the output bound never fires.
    for (int i = 0; i < 6; ++i)
        silent += "[[Loop=>50]]";
    for (int i = 0; i < 6; ++i)
        silent += "[[/Loop]]";
    EXPECT_EQ(expand(silent, abc, true, small), kErr + "処理が多すぎるため、ここで打ち切りました。</Font>");
}

// A step may read a whole loop body again, so a template of a few kilobytes can read billions of
// bytes within the step limit. The bytes read and written are counted and bounded.
TEST(TemplateLanguageTest, WorkIsBoundedWhateverTheTemplate) {
    testing_support::MakerSiteScope maker(kMaker);
    const auto abc = records({"A", "B", "C"});
    // Wraps inner in the given number of Loop=>50 levels.
    auto counted = [](int levels, const std::string& inner) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "[[Loop=>50]]";
        t += inner;
        for (int i = 0; i < levels; ++i) t += "[[/Loop]]";
        return t;
    };
    // At 3980 bytes, every template stays below 4096 bytes, which the loop asserts.
    const std::string brackets(3980, '['), text(3980, 'x');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a loop run zero times, its body read at every step", counted(4, "[[Loop=>0]]" + brackets + "[[/Loop]]")},
        {"the same inside a record loop", "[[Loop=>NoData]]" + counted(3, "[[Loop=>0]]" + brackets + "[[/Loop]]") + "[[/Loop]]"},
        {"text written and dropped before an unclosed block", counted(4, text + "[[LoopNoData]]")},
    };
    const ExpandLimits limits;
    for (const auto& c : cases) {
        ASSERT_LT(c.text.size(), 4096u);
        // While the credit entry is pending the counted loops do not move on: 50 to the power of 4.
        CreditFlag credit{true};
        SiteCursor cursor{&abc, 0};
        ExpandStats stats;
        const std::string out = expandTemplate(credit, cursor, c.text, PlainFields{}, limits, &stats);
        // Work may pass maxWork by at most eight times the template size, and the steps stay below
        // maxSteps, so the work bound is what stops each case. For example, 50^4 = 6,250,000
        // passes each read a 3980-byte body that runs zero times.
        EXPECT_LE(stats.work, limits.maxWork + 8 * c.text.size()) << c.what;
        EXPECT_LT(stats.steps, limits.maxSteps) << c.what;
        EXPECT_TRUE(out.ends_with(kErr + "処理が多すぎるため、ここで打ち切りました。</Font>")) << c.what;
    }

    // The built-in blocks read and write a small multiple of what they write, so the output limit
    // ends them long before the work limit could.
    std::vector<SiteRecord> many;
    // A thousand identical records, each of which every built-in block must consume.
    for (int i = 0; i < 1000; ++i) many.push_back(records({"サイト"}).front());
    // Together with work staying below eight times the output, this means the output bound is
    // reached before the work bound.
    ASSERT_GE(limits.maxWork, 8 * limits.maxOutput);
    for (const char* block : kBlockTemplates) {
        CreditFlag credit;
        SiteCursor cursor{&many, 0};
        ExpandStats stats;
        const std::string out = expandTemplate(credit, cursor, block, PlainFields{}, limits, &stats);
        // Each block uses up all thousand records without writing an error.
        EXPECT_FALSE(cursor.remains());
        EXPECT_EQ(out.find("Error:"), std::string::npos);
        EXPECT_LT(stats.work, 8 * out.size()) << block;
    }
}

TEST(TemplateLanguageTest, SiteNamesAreShortenedByShiftJisBytes) {
    const std::string a16 = [] {
        std::string s;
        for (int i = 0; i < 16; ++i)
            s += "あ";
        return s;
    }();
    // 'あ' is three bytes in UTF-8, so the first 45 bytes are 15 characters.
    const std::string a15 = a16.substr(0, 45);
    const std::string kana20 = [] {
        std::string s;
        for (int i = 0; i < 20; ++i)
            s += "ｱ";
        return s;
    }();
    struct Case {
        std::string name;
        int limit;
        std::string tail, out;
    } cases[] = {
        {a16, 15, "・・・", a15 + "・・・"},
        {a15, 15, "...", a15},
        {"abcdefghijklmnopqrst", 15, "...", "abcdefghijklmnopqrst"},
        {kana20, 15, "...", kana20}, // half-width katakana take one byte each
        {"abcdefghijklmnopqrstuvwxyzabcdef", 15, "...", "abcdefghijklmno..."},
        {"a", 0, "...", "..."},
        {"", 0, "...", ""},
        {"ab", -3, "・・・", "・・・"},
    };
    // 'あ' is two Shift_JIS bytes, so a16 is 32 bytes and a15 is 30. At limit 15 the 30-byte name
    // stays whole, while the 32-byte one becomes 15 characters plus the tail. Twenty ASCII letters
    // or twenty half-width kana stay whole, while 32 letters become abcdefghijklmno plus the tail.
    // A limit of 0 or below leaves only the tail for a non-empty name, and an empty name stays
    // empty.
    for (const auto& c : cases)
        EXPECT_EQ(shortenSiteName(c.name, c.limit, c.tail), c.out) << c.name << " " << c.limit;
}

// Mode 1 with twelve sites: the credit entry takes the first cell, so thirteen links fill three
// rows of five. s4 ends row one, s9 ends row two, and the last row has two &nbsp; fillers.
TEST_F(TopPageTest, LeadGenreInModeOneCarriesTheCreditInItsFirstRow) {
    topGenre(3, "旅行");
    sites(3, 12, true);
    setMode(3, 1);
    const std::string page = build("<html><body>[++GenreName_3++][++Genre_3++]</body></html>");
    EXPECT_EQ(count(page, "<TR>"), 3);
    std::vector<std::string> expected = {kMaker};
    for (int i = 1; i <= 12; ++i)
        expected.push_back("http://s" + std::to_string(i) + ".example/");
    EXPECT_EQ(hrefs(page), expected);
    const size_t row2 = page.find("<TR>", page.find("<TR>") + 1), row3 = page.find("<TR>", row2 + 1);
    EXPECT_NE(page.find("http://s4.example/"), std::string::npos);
    EXPECT_LT(page.find("http://s4.example/"), row2);
    EXPECT_LT(page.find("http://s9.example/"), row3);
    EXPECT_EQ(count(page.substr(row3), "<TD>&nbsp;</TD>"), 2);
    EXPECT_EQ(count(page, "<TD>&nbsp;</TD>"), 2);
    // The page opens with the genre name, then a table whose first cell is the credit entry
    // linking to the maker in a new window.
    EXPECT_NE(
        page.find(
            "<body>旅行<TABLE width=\"100%\" cellpadding=\"5\"><TBODY><TR><TD align=\"center\"><a href=\"" +
            kMaker + "\" target=\"_blank\"><small>zuvodedide</small></a></TD>    <TD"),
        std::string::npos);
    // No full-width space is written anywhere.
    EXPECT_EQ(page.find("　"), std::string::npos);
}

TEST_F(TopPageTest, WithoutAMakerAddressTheCreditEntryLinksNothing) {
    testing_support::MakerSiteScope none("");
    topGenre(3, "旅行");
    sites(3, 3, true);
    setMode(3, 1);
    const std::string page = build("<html><body>[++Genre_3++]</body></html>");
    // The entry's empty link comes first, ahead of the three sites.
    EXPECT_EQ(hrefs(page), (std::vector<std::string>{"", "http://s1.example/", "http://s2.example/", "http://s3.example/"}));
    EXPECT_NE(page.find("<small>zuvodedide</small>"), std::string::npos);
    EXPECT_EQ(page.find("example.jp"), std::string::npos);
}

// With no site there is no entry either, just one row of five fillers; without a GenreName tag, no
// name is written.
TEST_F(TopPageTest, GenreWithoutSitesInModeOneIsOneRowOfFillers) {
    topGenre(3, "空");
    setMode(3, 1);
    EXPECT_EQ(build("<body>[++Genre_3++]</body>"),
              "<body><TABLE width=\"100%\" "
              "cellpadding=\"5\"><TBODY><TR><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD></TR></TBODY></TABLE></body>");
}

// Both genres have six sites, more than five. Genre 4 comes first in the body, so it takes the
// credit even though genre 3 comes first in genre order.
TEST_F(TopPageTest, LeadGenreIsTheFirstBlockInTheBodyWithMoreThanFiveSites) {
    topGenre(3, "A", 1);
    topGenre(4, "B", 2);
    sites(3, 6, true);
    sites(4, 6, true);
    std::string page = build("<html><body>[++Genre_4++]<hr>[++Genre_3++]</body></html>");
    EXPECT_LT(page.find(kMaker), page.find("<hr>"));
    EXPECT_EQ(count(page, kMaker), 1);

    // A block in the head is rendered but never chosen.
    page = build("<html><head>[++Genre_3++]</head><body>[++Genre_4++]</body></html>");
    EXPECT_GT(page.find(kMaker), page.find("<body>"));
    EXPECT_EQ(count(page, kMaker), 1);
    // The block in the head still renders its sites.
    EXPECT_LT(page.find("http://s1.example/"), page.find("</head>"));
}

// No genre has more than five sites, so the credit goes to the first genre in genre order that has
// a site, wherever its block sits in the body.
TEST_F(TopPageTest, WithoutLeadGenreTheCreditGoesToTheFirstGenreInGenreOrder) {
    topGenre(3, "A", 1);
    topGenre(4, "B", 2);
    topGenre(5, "C", 3);
    sites(4, 2, true);
    sites(5, 2, true);
    const std::string page = build("<body>[++Genre_5++]<hr>[++Genre_4++]<hr>[++Genre_3++]</body>");
    // Genre 3 has no site and writes no entry, so genre 4 is the first to carry it.
    const size_t firstHr = page.find("<hr>"), secondHr = page.find("<hr>", firstHr + 1);
    EXPECT_GT(page.find(kMaker), firstHr);
    EXPECT_LT(page.find(kMaker), secondHr);
    EXPECT_EQ(count(page, kMaker), 1);
}

// Mode 4 expands the genre's stored template. The outer spaces, the full-width space and the CRLF
// are dropped, each [++Genre_3++] renders with its own credit entry, and Genre_9, which is not a
// genre, stays as text. The date tags are written without zero padding.
TEST_F(TopPageTest, PageTagsAndTemplatesOfTheUser) {
    topGenre(3, "旅行");
    site(3, {"Name", "http://n.example/"}, true);
    setMode(3, 4);
    storeGenreOriginal(dir.file("data.ini"), 3, " [[Loop=>NoData]]　[[SiteName]]\r\n|[[/Loop]] ");
    const std::string page = build("<body>[++GenreName_3++]:[++Genre_3++]:[++Genre_3++] [++UpdateDate++] "
                                   "[++UpdateDateTime++] [++Genre_9++]</body>");
    EXPECT_EQ(page,
              "<body>旅行:zuvodedide|Name|:zuvodedide|Name| 2008/3/5 2008/3/5 19:05:07 [++Genre_9++]</body>");
}

// Without a base file the build is refused with a title and a text. With a base file but no genre,
// it is refused with a different text.
TEST_F(TopPageTest, RefusalsAndBrokenBaseFiles) {
    auto r = builder().buildTopPage();
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->title, "プレビューできません。");
    EXPECT_EQ(r.message->text,
              "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。");
    dir.write("BasePage_top.html", "<body>");
    r = builder().buildTopPage();
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->text, "出力データが見つかりません。ジャンルを１つ以上作成してください。");
    topGenre(3, "g");
    // Base files that are empty, have no body tag or an unclosed one, or have tags but no body
    // give an empty page and no message. An upper-case <BODY> is accepted, even without a closing
    // tag.
    for (const char* base : {"", "no body here", "<html><body", "[++Genre_3++]"})
        EXPECT_EQ(build(base), "") << base;
    EXPECT_EQ(build("<BODY>[++Genre_3++]"),
              "<BODY><Font Color=\"#009966\">■</Font><a href=\"\" target=\"_blank\"></a>");
}

// b.gif is 88x31. Fitting it into 120x60 scales by the smaller ratio, 120/88 rather than 60/31, so
// the height becomes 31*120/88 = 42.3, written as 42. Without fitting, the typed size is written,
// with ' 40' becoming 40. An absolute address, a missing file, or a box side of 0, 00, +0 or -1
// gives no size. No banner gives NoImage, and the default banner uses the typed size.
TEST_F(TopPageTest, BannerTags) {
    topGenre(3, "g");
    copyData("gif_88x31.gif", "KRImages/b.gif");
    struct Case {
        const char* what;
        std::string banner;
        bool defaultBanner, fit;
        const char *w, *h;
        std::string expected;
    } cases[] = {
        {"none", "", false, false, "88", "31", "NoImage"},
        {"address", "http://img.example/b.gif", false, true, "88", "31",
         "<img src=\"http://img.example/b.gif\" alt=\"A<B\">"},
        {"typed size", "b.gif", false, false, "100", " 40",
         "<img src=\"KRImages/b.gif\" alt=\"A<B\" width=\"100\" height=\"40\">"},
        {"fitted", "b.gif", false, true, "120", "60",
         "<img src=\"KRImages/b.gif\" alt=\"A<B\" width=\"120\" height=\"42\">"},
        {"missing file", "gone.gif", false, true, "120", "60", "<img src=\"KRImages/gone.gif\" alt=\"A<B\">"},
        {"no size flag", "b.gif", false, true, "0", "60", "<img src=\"KRImages/b.gif\" alt=\"A<B\">"},
        {"fit into a 00 box", "b.gif", false, true, "00", "31", "<img src=\"KRImages/b.gif\" alt=\"A<B\">"},
        {"fit into a +0 box", "b.gif", false, true, "120", "+0", "<img src=\"KRImages/b.gif\" alt=\"A<B\">"},
        {"fit into a negative box", "b.gif", false, true, "-1", "60",
         "<img src=\"KRImages/b.gif\" alt=\"A<B\">"},
        {"default", "", true, false, "88", "31",
         "<img src=\"KRImages/timg_default.png\" alt=\"A<B\" width=\"88\" height=\"31\">"},
    };
    dir.write("KRImages/timg_default.png", "png");
    // Each case makes a fresh builder with its options and renders one record named A<B.
    for (const auto& c : cases) {
        OnePageOptions o;
        o.defaultBanner = c.defaultBanner;
        o.imgHeWiMax = c.fit;
        o.bannerW = c.w;
        o.bannerH = c.h;
        SiteRecord s;
        s.siteName = "A<B";
        s.bannerUrl = c.banner;
        EXPECT_EQ(builder(o).makeTopBannerTag(s), c.expected) << c.what;
    }
}

TEST_F(TopPageTest, HugeBaseFileWithSplitAndRepeatedTags) {
    topGenre(3, "g");
    site(3, {"N", "http://n.example/"}, true);
    std::string base = "<html><body>";
    // More than 10 MiB of base text. Every whole [++Genre_3++] is replaced by the one site's link,
    // while a tag split by a CRLF is left as written.
    while (base.size() < 10 * 1024 * 1024)
        base += "[++Genre_3++]<p>[++Gen\r\nre_3++]</p>\r\n";
    const std::string page = build(base + "</body></html>");
    EXPECT_EQ(count(page, "[++Genre_3++]"), 0);
    EXPECT_EQ(count(page, "[++Gen\r\nre_3++]"), count(base, "[++Gen\r\nre_3++]"));
    EXPECT_EQ(count(page, "http://n.example/"), count(base, "[++Genre_3++]"));
}

TEST_F(TopPageTest, RunawayTemplatesEndWithTheirErrorAndThePageIsStillBuilt) {
    topGenre(3, "g");
    topGenre(4, "h");
    sites(3, 3, true);
    sites(4, 3, true);
    std::string nested;
    for (int i = 0; i < 8; ++i) nested += "[[Loop=>50]]";
    // Genre 3's stored template is eight Loop=>50 levels, so it can only end at a limit.
    nested += "<b>[[SiteName]]</b>"; // never writes the maker's address, so the credit never moves on
    for (int i = 0; i < 8; ++i) nested += "[[/Loop]]";
    setMode(3, 4);
    storeGenreOriginal(dir.file("data.ini"), 3, nested);
    const std::string page = build("<body>[++Genre_3++]<hr>[++Genre_4++]</body>");
    const size_t hr = page.find("<hr>");
    ASSERT_NE(hr, std::string::npos);
    // The runaway block ends with its error within the output bound plus 200 bytes, and genre 4
    // and the rest of the page still follow.
    EXPECT_LE(hr, ExpandLimits{}.maxOutput + 200);
    EXPECT_TRUE(page.substr(0, hr).ends_with("ここで打ち切りました。</Font>"));
    EXPECT_TRUE(page.ends_with("</body>"));
}
