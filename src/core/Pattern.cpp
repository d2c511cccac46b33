/*
 * Turns the pattern into tokens once, then walks text and tokens together, both as code points, so
 * "?" takes one whole character. patternEscape puts each special character in brackets, which
 * compile reads as a one-member set.
 */
#include "core/Pattern.h"

#include "core/TextCodec.h"

#include <vector>

namespace core {
namespace {

struct Token {
    enum Kind { Literal, Any, Star, Digit, Set };
    Kind kind = Literal;
    // ch serves only Literal tokens.
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t c) const {
        switch (kind) {
        case Literal: return c == ch;
        case Any: return true;
        case Digit: return c >= U'0' && c <= U'9';
        case Set: {
            bool in = false;
            for (auto [lo, hi] : ranges)
                if (c >= lo && c <= hi) in = true;
            // negate flips the result: "[!a-c]" matches "d" but not "b".
            return in != negate;
        }
        case Star: return true;
        }
        return false;
    }
};

Token make(Token::Kind kind, char32_t ch = 0) {
    Token t;
    t.kind = kind;
    t.ch = ch;
    return t;
}

std::vector<Token> compile(const std::u32string& p) {
    std::vector<Token> out;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == U'*') {
            // Runs of stars become one token: "a**b" compiles as "a*b".
            if (out.empty() || out.back().kind != Token::Star) out.push_back(make(Token::Star));
        } else if (c == U'?') {
            out.push_back(make(Token::Any));
        } else if (c == U'#') {
            out.push_back(make(Token::Digit));
        } else if (c == U'[') {
            // The set ends at the first "]" after the "[", so "]" itself can never be a member.
            size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) { // an unclosed bracket stands for itself
                out.push_back(make(Token::Literal, c));
                continue;
            }
            Token t = make(Token::Set);
            size_t j = i + 1;
            if (j < close && p[j] == U'!') {
                t.negate = true;
                ++j;
            }
            for (; j < close; ++j) {
                // A dash makes a range only between two members: in "[a-]" it is a member itself,
                // and "[z-a]" is read as a-z.
                if (j + 2 < close && p[j + 1] == U'-') {
                    char32_t lo = p[j], hi = p[j + 2];
                    if (lo > hi) std::swap(lo, hi);
                    t.ranges.emplace_back(lo, hi);
                    j += 2;
                } else {
                    t.ranges.emplace_back(p[j], p[j]);
                }
            }
            out.push_back(std::move(t));
            i = close;
        } else {
            out.push_back(make(Token::Literal, c));
        }
    }
    return out;
}

} // namespace

bool patternMatch(std::string_view textUtf8, std::string_view patternUtf8) {
    const std::u32string text = toU32(textUtf8);
    const std::vector<Token> toks = compile(toU32(patternUtf8));
    // Greedy matching with backtracking to the last star: linear for the patterns used here and
    // never exponential, whatever a hostile page puts into the text.
    size_t t = 0, k = 0;
    // starTok is npos until a star is seen, so without one the first mismatch fails the match.
    size_t starTok = std::u32string::npos, starText = 0;
    while (t < text.size()) {
        if (k < toks.size() && toks[k].kind == Token::Star) {
            starTok = k++;
            starText = t;
        } else if (k < toks.size() && toks[k].matches(text[t])) {
            ++k;
            ++t;
        } else if (starTok != std::u32string::npos) {
            k = starTok + 1;
            // The last star takes one more character and matching restarts after it: "*b" against
            // "ab" first fails on "a", then the star takes "a" and "b" matches.
            t = ++starText;
        } else {
            return false;
        }
    }
    while (k < toks.size() && toks[k].kind == Token::Star) ++k;
    // Once the text is used up, trailing stars match the empty rest; any other token left fails.
    return k == toks.size();
}

std::string patternEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '#' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace core
