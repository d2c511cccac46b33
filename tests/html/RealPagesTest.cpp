// Real partner pages, as collected beside the repository (../shared/realpages/pages): each page's
// anchors and the worker's answer on it are compared with what this program read on them before
// any change to the parse, stored one file per page in tests/data/realpages.
//
// After a change that is meant to alter what is read, regenerate the stored files and review the
// diff before committing it:
//   KORVANE_REGENERATE_REALPAGES=1 build/tests/html/html_tests --gtest_filter='Document.RealPages*'
#include "fetch/Charset.h"
#include "html/Document.h"
#include "html/LinkSearch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One field per column: the stored files stay one line per anchor whatever the page holds.
std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + escaped(parts[i]);
    return out;
}

// A page's own words (targets, texts, alts, inner HTML) are stored as their size and a hash: the
// comparison is as exact, and the stored readings do not repeat the pages' contents.
std::string fingerprint(std::string_view s) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::to_string(s.size()) + ":" + hex;
}

std::string hostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end == std::string::npos ? url.size() : end);
}

// An own site the page links to: the last link that leaves the page's host. A page's link list
// names its partners, so that is what the worker is asked about on it. Empty when none leaves.
std::string ownSiteOf(const std::vector<html::AnchorRecord>& anchors, const std::string& pageUrl) {
    for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
        if (!it->hasHref) continue;
        const std::string host = hostOf(it->href);
        if (!host.empty() && host != hostOf(pageUrl) && it->href.rfind("http", 0) == 0) return host + "/";
    }
    return {};
}

// What the searches read of a page, as text: one line per anchor (tag, has target, and the
// fingerprints of target and rendered text, rel, child alts, first child and its alt's and inner
// HTML's fingerprints), then the
// worker's and the probe's answers for the page's own site.
std::string readingOf(const html::Document& doc, const std::string& pageUrl, const std::string& charset) {
    std::ostringstream out;
    out << "charset\t" << charset << "\n";
    out << "title\t" << escaped(doc.title()) << "\n";
    out << "base\t" << escaped(doc.baseUrl()) << "\n";
    const auto anchors = doc.anchors();
    for (const auto& a : anchors) {
        out << "anchor\t" << a.tagName << "\t" << (a.hasHref ? "1" : "0") << "\t" << fingerprint(a.href) << "\t"
            << fingerprint(a.text) << "\t" << escaped(a.rel) << "\t" << fingerprint(joined(a.childAlts)) << "\t"
            << a.firstChildName << "\t" << fingerprint(a.firstChildAlt) << "\t" << fingerprint(a.innerHtml) << "\n";
    }
    const std::string own = ownSiteOf(anchors, pageUrl);
    out << "own\t" << own << "\n";
    if (!own.empty()) {
        // A name that occurs on no page: the answer is the first search's alone.
        const std::vector<std::string> names = {"korvane-no-such-name"};
        out << "worker\t" << escaped(html::workerLinkText(doc, own, names)) << "\n";
        out << "probe\t" << escaped(html::probeScan(anchors, own, names).chosen) << "\n";
    }
    return out.str();
}

// The first differing line, so that a failure names the anchor rather than dumping two pages.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool he = static_cast<bool>(std::getline(e, le));
        const bool ha = static_cast<bool>(std::getline(a, la));
        if (!he && !ha) return {};
        if (!he || !ha || le != la)
            return "line " + std::to_string(line) + "\n  stored: " + (he ? le : "(end)") + "\n  now:    " + (ha ? la : "(end)");
    }
}

TEST(Document, RealPagesAreParsedAsWritten) {
    const fs::path root = KORVANE_SOURCE_DIR;
    const fs::path folder = root / ".." / "shared" / "realpages" / "pages";
    const fs::path stored = root / "tests" / "data" / "realpages";
    ASSERT_TRUE(fs::is_regular_file(folder / "manifest.json"))
        << "the real pages belong beside the repository: " << folder.lexically_normal();
    const bool regenerate = std::getenv("KORVANE_REGENERATE_REALPAGES") != nullptr;
    if (regenerate) fs::create_directories(stored);
    ASSERT_TRUE(fs::is_directory(stored)) << stored;

    const auto manifest = nlohmann::json::parse(readFile(folder / "manifest.json"));
    ASSERT_TRUE(manifest.is_array());
    std::set<std::string> ids;
    for (const auto& entry : manifest) {
        const std::string id = entry.at("id");
        const std::string file = entry.at("file");
        SCOPED_TRACE(id + " (" + file + ")");
        ids.insert(id);
        const std::string bytes = readFile(folder / file);
        ASSERT_FALSE(bytes.empty());
        // As the pages' hosts send them: the header names the charset the bytes are in.
        const std::string charset =
            fetch::choosePageCharset(bytes, "text/html; charset=" + entry.at("charset").get<std::string>());
        const std::string pageUrl = "http://partner.example" + entry.value("serve", "/" + file);
        const html::Document doc(fetch::decodeToUtf8(bytes, charset), pageUrl);
        const std::string now = readingOf(doc, pageUrl, charset);
        const fs::path golden = stored / (id + ".txt");
        if (regenerate) {
            std::ofstream(golden, std::ios::binary) << now;
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(golden)) << golden;
        const std::string before = readFile(golden);
        EXPECT_EQ(firstDifference(before, now), "");
        EXPECT_NE(now.find("\nanchor\t"), std::string::npos) << "a link page without links";
    }
    EXPECT_GT(ids.size(), 30u);
    // A stored page the manifest no longer lists is a reading nobody checks.
    for (const auto& e : fs::directory_iterator(stored))
        EXPECT_TRUE(ids.count(e.path().stem().string())) << e.path();
}

} // namespace
