// Link targets as a browser reports them, held against the WHATWG URL test table that browsers
// themselves are tested with (kept beside the repository, never copied into it).
#include "html/Url.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The table's strings are JavaScript strings: a lone surrogate in them reaches the URL parser as
// U+FFFD (a browser converts the string so before parsing); no UTF-8 text can hold one.
std::string withoutLoneSurrogates(const std::string& json) {
    auto surrogate = [&](size_t i, unsigned low, unsigned high) {
        if (json.compare(i, 2, "\\u") != 0 || i + 6 > json.size()) return false;
        const unsigned v = std::stoul(json.substr(i + 2, 4), nullptr, 16);
        return v >= low && v <= high;
    };
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size();) {
        if (json[i] != '\\') {
            out += json[i++];
        } else if (surrogate(i, 0xD800, 0xDBFF) && surrogate(i + 6, 0xDC00, 0xDFFF)) {
            out += json.substr(i, 12);
            i += 12;
        } else if (surrogate(i, 0xD800, 0xDFFF)) {
            out += "\\uFFFD";
            i += 6;
        } else {
            out += json.substr(i, 2);
            i += 2;
        }
    }
    return out;
}

nlohmann::json urlTestTable() {
    std::ifstream in(KORVANE_URL_TEST_TABLE, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(withoutLoneSurrogates(text.str()), nullptr, false);
}

bool webScheme(const std::string& url) {
    const std::string scheme = url.substr(0, url.find(':'));
    return scheme == "http" || scheme == "https";
}

// Inputs (all without a base) where the answer here is not the table's, and why. libidn2 applies
// IDNA2008's validity rules on top of UTS #46 mapping: it refuses symbols (U+2603) that UTS #46
// lets through, an A-label that decodes to characters UTS #46 would have mapped, and the empty
// A-label "xn--". None has an http(s) base, and a Japanese partner page's links need none of them.
const std::set<std::string> kKnownDifferences = {
    "http://a.b.c.xn--pokxncvks", "http://10.0.0.xn--pokxncvks", "http://a.b.c.XN--pokxncvks",
    "http://a.b.c.Xn--pokxncvks", "http://10.0.0.XN--pokxncvks", "http://10.0.0.xN--pokxncvks",
    "ftp://%e2%98%83",            "https://%e2%98%83",           "file://xn--/p",
    "https://xn--/",
};

TEST(Url, AgreesWithTheWhatwgTestTable) {
    const nlohmann::json table = urlTestTable();
    ASSERT_TRUE(table.is_array()) << "the URL test table is missing or unreadable: " << KORVANE_URL_TEST_TABLE;
    int webCases = 0, webAgreed = 0, cases = 0, agreed = 0;
    for (const auto& c : table) {
        if (!c.is_object() || !c.contains("input")) continue; // comments between the cases
        const std::string input = c["input"];
        const std::string base = c.value("base", nlohmann::json()).is_string() ? c["base"].get<std::string>() : "";
        const bool web = webScheme(base);
        const std::optional<std::string> expected =
            c.value("failure", false) ? std::nullopt : std::optional<std::string>(c["href"].get<std::string>());
        const std::optional<std::string> got = html::UrlResolver(base).parse(input);
        ++cases;
        webCases += web;
        if (got == expected) {
            ++agreed;
            webAgreed += web;
            if (kKnownDifferences.count(input))
                std::cout << "now agrees, no longer a known difference: <" << input << "> on <" << base << ">\n";
            continue;
        }
        EXPECT_TRUE(kKnownDifferences.count(input) && base.empty())
            << "<" << input << "> on <" << base << ">: " << (got ? *got : "(refused)") << ", a browser "
            << (expected ? *expected : "(refused)");
    }
    std::cout << "WHATWG URL tests with an http(s) base: " << webAgreed << " of " << webCases << " agree; all: " << agreed
              << " of " << cases << "\n";
    EXPECT_GT(webCases, 150);
    EXPECT_EQ(webAgreed, webCases);
}

// What a link check meets most: Japanese host names and the forms a browser repairs.
TEST(Url, HostsAndRepairedFormsAsABrowserReportsThem) {
    const struct {
        const char* base;
        const char* ref;
        const char* expected;
    } cases[] = {
        {"http://p.example/", "http://日本語.jp/", "http://xn--wgv71a119e.jp/"},
        {"http://p.example/", "http://%E6%97%A5%E6%9C%AC%E8%AA%9E.jp/", "http://xn--wgv71a119e.jp/"},
        {"http://p.example/", "http://日本語。ｊｐ/", "http://xn--wgv71a119e.jp/"},
        {"http://p.example/", "http://ＥＸＡＭＰＬＥ．ＪＰ/Path/File.HTML", "http://example.jp/Path/File.HTML"},
        {"http://p.example/", "HTTP://Own.Example/Dir/", "http://own.example/Dir/"},
        {"http://p.example/", "//日本語.jp/a", "http://xn--wgv71a119e.jp/a"},
        {"https://日本語.jp/x/y.html", "z.html", "https://xn--wgv71a119e.jp/x/z.html"},
        {"http://p.example/", "http:///own.example/", "http://own.example/"},
        {"http://p.example/", "http://@own.example/", "http://own.example/"},
        {"http://p.example/", "http:\\\\own.example\\a", "http://own.example/a"},
        {"http://p.example/", "https:/own.example/", "https://own.example/"},
        {"https://p.example/d/", "https:/own.example/", "https://p.example/own.example/"},
        {"https://p.example/d/", "https:own.example", "https://p.example/d/own.example"},
        {"http://p.example/", "http://0x7f.1/", "http://127.0.0.1/"},
        {"http://p.example/", "http://[0:0::1]:80/", "http://[::1]/"},
        // Refused by a browser: the reference stays as written and links nowhere.
        {"http://p.example/", "http://a b.jp/", "http://a b.jp/"},
        {"http://p.example/", "http://exa%mple.jp/", "http://exa%mple.jp/"},
        {"http://p.example/", "http://example.jp:99999/", "http://example.jp:99999/"},
        {"http://p.example/", "http://@/", "http://@/"},
    };
    for (const auto& c : cases) EXPECT_EQ(html::resolveUrl(c.base, c.ref), c.expected) << c.base << " + " << c.ref;
}

TEST(Url, OwnUrlTakesTheFormTargetsAreReportedIn) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"http://日本語.jp/", "http://xn--wgv71a119e.jp/"},
        {"http://xn--wgv71a119e.jp/", "http://xn--wgv71a119e.jp/"},
        {"  http://日本語。ＪＰ", "http://xn--wgv71a119e.jp"},
        {"HTTP://Own.Example/Dir/Page.html", "http://own.example/Dir/Page.html"},
        {"http://user@日本語.jp:8080/x", "http://user@xn--wgv71a119e.jp:8080/x"},
        // Pattern characters keep their meaning; a label holding one is only lower-cased.
        {"http://*.日本語.jp/", "http://*.xn--wgv71a119e.jp/"},
        {"http://WWW?.Example.jp/a?B#", "http://www?.example.jp/a?B#"},
        {"http://[ab]c.jp/", "http://[ab]c.jp/"},
        // Without "scheme://" there is no host to tell apart: the text is the pattern as typed.
        {"日本語.jp/", "日本語.jp/"},
        {"*://Own.example/", "*://Own.example/"},
        {"http://", "http://"},
        // A host no browser takes is left as typed, lower-cased.
        {"http://A b.jp/", "http://a b.jp/"},
    };
    for (const auto& c : cases) EXPECT_EQ(html::ownUrlAsReported(c.typed), c.expected) << c.typed;
}

} // namespace
