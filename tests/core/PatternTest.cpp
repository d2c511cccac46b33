/*
 * Checks core::patternMatch on a table of text and pattern pairs, where * takes any run, ? one
 * character, # one digit and brackets one character from a set or, after !, outside it. It also
 * checks patternEscape and tagValue, which returns the trimmed text between [+NAME+] and
 * [+/NAME+], or an empty string.
 */
#include "core/Pattern.h"
#include "core/TagValue.h"

#include <gtest/gtest.h>

using core::patternMatch;

TEST(Pattern, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"http://example.com/", "http*", true},
        {"HTTP://example.com/", "http*", false}, // case-sensitive
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a5c", "a#c", true},
        {"abc", "a#c", false},
        {"b", "[a-c]", true},
        {"d", "[a-c]", false},
        {"d", "[!a-c]", true},
        {"#", "[#]", true},
        {"1", "[#]", false},
        {"x*y", "x[*]y", true},
        {"xay", "x[*]y", false},
        {"12日経過　申請日時：2006", "*日経過*申請日時*", true},
        {"日本語", "日?語", true},
        {"", "*", true},
        {"", "?", false},
        {"a[b", "a[b", true}, // an unclosed bracket stands for itself
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
    };
    // The last row has no c, so every way of spreading the a's over the stars fails; it must still
    // end false in a test's time.
    for (const auto& c : cases) EXPECT_EQ(patternMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(Pattern, EscapedTextMatchesOnlyItself) {
    const std::string text = "a*b?c#d[e]";
    EXPECT_TRUE(patternMatch(text, core::patternEscape(text)));
    EXPECT_FALSE(patternMatch("aXb?c#d[e]", core::patternEscape(text)));
}

TEST(TagValue, Table) {
    EXPECT_EQ(core::tagValue("x[+SN+]  名前 [+/SN+]y", "SN"), "名前");
    EXPECT_EQ(core::tagValue("[+SN+]abc", "SN"), "");
    EXPECT_EQ(core::tagValue("abc[+/SN+]", "SN"), "");
    EXPECT_EQ(core::tagValue("[+sn+]a[+/sn+]", "SN"), "");
    // The closing tag before the opening one is passed over: the value runs from [+SN+] to the
    // next [+/SN+] after it, here "v".
    EXPECT_EQ(core::tagValue("[+/SN+]x[+SN+]v[+/SN+]", "SN"), "v");
}
