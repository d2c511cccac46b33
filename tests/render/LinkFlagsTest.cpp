// The flag codes a report and the history keep, their lists, and which flags leave a link honest.
#include "core/WorkerJob.h"
#include "render/LinkFlags.h"

#include <set>

#include <gtest/gtest.h>

namespace {

using render::Flag;
using render::FlagSet;

// Walks every Flag value from 0 to kFlagCount - 1. Each code must read back to its own flag, and
// each text must be one line longer than 24 bytes, which is eight Japanese characters in UTF-8.
// Since all fifteen codes must appear and each reads back to its own flag, there are exactly
// fifteen flags.
TEST(LinkFlags, EveryFlagHasItsOwnCodeAndAJapaneseLineThatReadsBack) {
    const std::set<std::string_view> expectedCodes = {"hidden",    "script",    "frame",     "noscript", "cloaked",
                                                      "redirect-link", "elsewhere", "canonical", "refresh",
                                                      "nofollow",  "sponsored", "ugc",       "noindex",  "robots",
                                                      "moved"};
    std::set<std::string_view> codes, texts;
    for (int i = 0; i < render::kFlagCount; ++i) {
        const Flag f = static_cast<Flag>(i);
        const std::string_view code = render::flagCode(f), text = render::flagText(f);
        EXPECT_EQ(render::flagFromCode(code), f) << code;
        // A tooltip line: text, not a code, and one line.
        EXPECT_GT(text.size(), 3 * 8u) << code;
        EXPECT_EQ(text.find('\n'), std::string_view::npos) << code;
        codes.insert(code);
        texts.insert(text);
    }
    EXPECT_EQ(codes, expectedCodes);
    EXPECT_EQ(texts.size(), codes.size()) << "two flags share a text";
    // Codes match exactly: another letter case, an underscore, a trailing space or an extra letter
    // gives no flag.
    for (const char* notACode : {"", "Hidden", "redirect_link", "hidden ", "nofollowx"})
        EXPECT_FALSE(render::flagFromCode(notACode)) << notACode;
}

// parseFlags splits on commas, spaces and tabs and skips empty items and duplicates. Unknown items
// are kept once each, in the order they first appear. formatFlags writes the known flags in one
// fixed order and then the unknown ones, so script,hidden comes back as hidden,script.
TEST(LinkFlags, ListsAreWrittenInOneOrderAndReadForgivingly) {
    const struct {
        const char* text;
        FlagSet flags;
        std::vector<std::string> unknown;
        const char* writtenAgain;
    } cases[] = {
        {"", {}, {}, ""},
        {"hidden", {Flag::Hidden}, {}, "hidden"},
        {"script,hidden", {Flag::Hidden, Flag::Script}, {}, "hidden,script"},
        {" nofollow , ugc ,", {Flag::Nofollow, Flag::Ugc}, {}, "nofollow,ugc"},
        {"canonical,,canonical", {Flag::Canonical}, {}, "canonical"},
        {"redirect-link,moved", {Flag::RedirectLink, Flag::Moved}, {}, "redirect-link,moved"},
        // A newer program's code is kept, not dropped, when the list is written again.
        {"lazy,hidden,lazy", {Flag::Hidden}, {"lazy"}, "hidden,lazy"},
        {",,, ,", {}, {}, ""},
        {"noindex robots\thidden", {Flag::Hidden, Flag::Noindex, Flag::Robots}, {}, "hidden,noindex,robots"},
        {"HIDDEN", {}, {"HIDDEN"}, "HIDDEN"},
    };
    for (const auto& c : cases) {
        const render::ParsedFlags parsed = render::parseFlags(c.text);
        EXPECT_EQ(parsed.flags, c.flags) << c.text;
        EXPECT_EQ(parsed.unknown, c.unknown) << c.text;
        EXPECT_EQ(render::formatFlags(parsed), c.writtenAgain) << c.text;
        // A written list reads back to the same flags.
        EXPECT_EQ(render::parseFlags(render::formatFlags(parsed)).flags, c.flags) << c.text;
    }
    // A set holding every flag survives a write and a read, and list() gives one entry per flag.
    FlagSet all;
    for (int i = 0; i < render::kFlagCount; ++i) all.add(static_cast<Flag>(i));
    EXPECT_EQ(render::parseFlags(render::formatFlags(all)).flags, all);
    EXPECT_EQ(all.list().size(), static_cast<size_t>(render::kFlagCount));
}

// A link that was not found is never honest. Script, Frame, Noscript, RedirectLink and Moved only
// say how the link is made. Any one of the other ten flags makes it dishonest, whether alone or
// alongside the harmless ones.
TEST(LinkFlags, HonestOnlyWhenFoundAndNothingHidesOrDevaluesTheLink) {
    const struct {
        bool found;
        FlagSet flags;
        bool honest;
    } cases[] = {
        {true, {}, true},
        {false, {}, false},
        // How the link is made does not make it less of a link.
        {true, {Flag::Script, Flag::Frame, Flag::Noscript, Flag::RedirectLink, Flag::Moved}, true},
        {true, {Flag::Hidden}, false},
        {true, {Flag::Cloaked}, false},
        {true, {Flag::Elsewhere}, false},
        {true, {Flag::Canonical}, false},
        {true, {Flag::Refresh}, false},
        {true, {Flag::Noindex}, false},
        {true, {Flag::Robots}, false},
        {true, {Flag::Nofollow}, false},
        {true, {Flag::Sponsored}, false},
        {true, {Flag::Ugc}, false},
        {true, {Flag::Script, Flag::Ugc}, false},
        {false, {Flag::Script}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::isHonest(c.found, c.flags), c.honest) << c.found << " " << render::formatFlags(c.flags);
}

TEST(LinkFlags, TheWorkersFactsBecomeTheirFlags) {
    // Builds facts with status 200 and the given rel values, meta flags, robots.txt answer,
    // redirect count and final address.
    auto facts = [](std::vector<std::string> rel, bool nofollow, bool noindex, core::LinkFacts::Robots robots,
                    int redirects, std::string finalUrl) {
        core::LinkFacts f;
        f.httpStatus = 200;
        f.rel = std::move(rel);
        f.nofollow = nofollow;
        f.noindex = noindex;
        f.robotsTxt = robots;
        f.redirects = redirects;
        f.finalUrl = std::move(finalUrl);
        return f;
    };
    using R = core::LinkFacts::Robots;
    // The page the worker checked; the final address is compared with this page's host.
    const std::string checked = "http://partner.example.jp/links.html";
    const struct {
        core::LinkFacts facts;
        const char* flags;
    } cases[] = {
        {facts({}, false, false, R::Allowed, 0, checked), ""},
        {facts({"noopener", "nofollow"}, false, false, R::Allowed, 0, checked), "nofollow"},
        {facts({"sponsored", "ugc"}, false, false, R::Unknown, 0, checked), "sponsored,ugc"},
        {facts({}, true, false, R::Allowed, 0, checked), "nofollow"},
        {facts({}, false, true, R::Allowed, 0, checked), "noindex"},
        {facts({}, false, false, R::Disallowed, 0, checked), "robots"},
        // Moving within the host (to https, another port, another path) is no move, as the history's
        // concerns count it; to another host, "www." included, is.
        {facts({}, false, false, R::Allowed, 1, "https://PARTNER.example.jp/new/links.html"), ""},
        {facts({}, false, false, R::Allowed, 1, "http://partner.example.jp:8080/links.html"), ""},
        {facts({}, false, false, R::Allowed, 2, "http://other.example.com/"), "moved"},
        {facts({}, false, false, R::Allowed, 1, "http://www.partner.example.jp/links.html"), "moved"},
        // Facts that say a redirect ended on another host, yet count none, are read as no move.
        {facts({}, false, false, R::Allowed, 0, "http://other.example.com/"), ""},
        {facts({}, false, false, R::Allowed, 1, ""), ""},
    };
    // The rel values nofollow, sponsored and ugc become flags, and others such as noopener are
    // ignored. The nofollow field gives the same nofollow flag, and noindex gives noindex. A
    // disallowing robots.txt gives robots, and an unknown answer gives nothing. Moved needs a
    // positive redirect count and a non-empty final address on another host, compared without
    // letter case.
    for (const auto& c : cases)
        EXPECT_EQ(render::formatFlags(render::flagsFromFacts(c.facts, checked)), c.flags) << c.facts.finalUrl;
}

} // namespace
