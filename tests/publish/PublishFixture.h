/*
 * Gives each test a temporary folder with a site database installed, opened and brought up to date
 * by runSchemaCheck, plus helpers that insert genres and sites into either the genre page tables
 * or the top page tables. Site ids come from one counter per fixture, so the first site of a test
 * gets LinkID 1, which the image and capture file names in the tests rely on. count finds matches
 * without overlap.
 */
#pragma once
// A program folder with a fresh site database and helpers to fill both collections.
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace publish_test {

struct Site {
    std::string name;
    std::string url;
    bool checked = true;
    std::string comment;
    std::string banner; // BannerURL
    std::string linkRef;
    bool view = true;
};

class PublishFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.installDatabase();
        db = core::Database::open(dir.file("link.mdb"));
        core::runSchemaCheck(*db);
    }

    // A sort of 0 means the id is used as Sort, so genres given none come in id order.
    void genre(int id, const std::string& name, const std::string& html, int sort = 0) {
        auto st = db->prepare(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?3, ?4)");
        st.bind(1, id).bind(2, name).bind(3, html).bind(4, sort ? sort : id).run();
    }
    void topGenre(int id, const std::string& name, int sort = 0) {
        auto st = db->prepare("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (?1, ?2, ?3)");
        st.bind(1, id).bind(2, name).bind(3, sort ? sort : id).run();
    }
    // Sort is bound to the same value as LinkID through ?1, so sites come in insertion order;
    // Checked and View go through jetBool. Only TSiteMaster has a Comment column, so parameter 9
    // is bound only there. Returns the new LinkID.
    int site(int genreId, const Site& s, bool top = false) {
        const int id = ++m_nextId;
        std::string sql =
            top ? "INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, "
                  "Sort, Checked, View) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?1, ?7, ?8)"
                : "INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, "
                  "Sort, Checked, View, Comment) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?1, ?7, ?8, ?9)";
        auto st = db->prepare(sql);
        st.bind(1, id).bind(2, genreId).bind(3, s.name).bind(4, s.url).bind(5, s.banner).bind(6, s.linkRef);
        st.bind(7, core::jetBool(s.checked)).bind(8, core::jetBool(s.view));
        if (!top) st.bind(9, s.comment);
        st.run();
        return id;
    }
    // n sites named S1..Sn with addresses http://sN.example/.
    void sites(int genreId, int n, bool top = false, bool checked = true) {
        for (int i = 1; i <= n; ++i)
            site(genreId, {"S" + std::to_string(i), "http://s" + std::to_string(i) + ".example/", checked},
                 top);
    }
    // The result of readFileBytes is dereferenced at once, so the named test data file must exist.
    void copyData(const std::string& fixture, const std::string& to) {
        dir.write(to, *core::readFileBytes(testing_support::testData("publish/" + fixture)));
    }

    testing_support::TempFolder dir;
    std::unique_ptr<core::Database> db;

  private:
    int m_nextId = 0;
};

// The search resumes after the end of each match, so overlapping matches count once: "aaa" holds
// "aa" one time.
inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace publish_test
