/*
 * Parses URL references against a base as the WHATWG basic URL parser does and writes the result
 * back out in serialized form. UrlResolver parses its base once into a Parsed record; parse runs
 * parseUrl against it and serialises, and resolve falls back to the cleaned reference when parsing
 * fails. Hosts go through parseHost: bracketed IPv6, an opaque host for non-special schemes, or a
 * domain that is percent-decoded, checked as UTF-8, put through UTS #46 with libidn2 and read as
 * IPv4 when it ends in a number. hostAsReported and ownUrlAsReported apply the same host handling
 * to a lone host or to a typed URL that may hold pattern characters.
 */
#include "html/Url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The parser follows the WHATWG URL standard's basic URL parser step by step (without the state
// overrides only its setters use), because the search must see a link target exactly as the HTML
// engine reports it; RFC 3986 parsers refuse or keep much of what a browser repairs. It works on
// UTF-8 bytes: every character it looks at is ASCII, and a non-ASCII character is percent-encoded
// byte by byte, which is its UTF-8 encoding.

namespace html {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Needs a hexadecimal digit; any other character gives a meaningless value.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    return lower(c) - 'a' + 10;
}

// Lower-cases ASCII letters only; other bytes, UTF-8 included, pass unchanged.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// The prefix must already be lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lowerAscii(s.substr(0, prefix.size())) == prefix;
}

// The percent-encode sets, each the one before it and more.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Every byte below 0x20 or above 0x7E is in every set, so DEL and every byte of a non-ASCII
// character are always encoded.
bool inSet(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
        return inSet(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
        return inSet(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return inSet(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
               (c >= '[' && c <= ']') || c == '|';
    }
    return true;
}

// Writes upper-case hex, e.g. a space in the Path set becomes "%20".
void appendEncoded(std::string& out, char c, EncodeSet set) {
    static const char hex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    if (!inSet(b, set)) {
        out += c;
        return;
    }
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 15];
}

// A "%" not followed by two hex digits stays as it is: "a%2Fb" decodes to "a/b", while "100%"
// stays "100%".
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2])) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Rejects truncated sequences, bad continuation bytes, overlong forms, surrogates and code points
// above U+10FFFF.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0) return false;
        // Keeps the lead byte's payload bits: for a two-byte sequence the mask is 0x7F >> 2, i.e.
        // 0x1F. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so it passes.
        uint32_t cp = b & (0x7F >> length);
        if (i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool isSpecial(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// -1 for file and every non-special scheme, so an explicit port on them is always kept.
int defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool forbiddenHostCodePoint(char c) {
    switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// A domain forbids, beyond the host's code points, "%", all C0 controls and DEL.
bool forbiddenDomainCodePoint(char c) {
    const auto b = static_cast<unsigned char>(c);
    return forbiddenHostCodePoint(c) || b < 0x20 || c == '%' || b == 0x7F;
}

// Keeps empty parts and always returns at least one: "a..b" gives "a", "", "b", and "" gives one
// empty part, which the callers' back() relies on.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// --- Hosts ---------------------------------------------------------------------------------------

// UTS #46 maps these full stops to "." before a name is split into labels.
std::string withAsciiFullStops(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const std::string_view rest = s.substr(i);
        if (rest.substr(0, 3) == "\xE3\x80\x82" || rest.substr(0, 3) == "\xEF\xBC\x8E" || rest.substr(0, 3) == "\xEF\xBD\xA1") {
            out += '.';
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The standard's "domain to ASCII" with beStrict false: UTS #46 non-transitional processing
// (libidn2) label by label, so that empty labels and names longer than DNS allows pass as they do
// in a browser. ASCII labels that are not punycode are only lower-cased, as the standard allows.
std::optional<std::string> domainToAscii(std::string_view domain) {
    const std::string mapped = withAsciiFullStops(domain);
    std::string out;
    bool first = true;
    // Labels are handled one at a time, so an empty label is kept as empty rather than refused.
    for (std::string_view label : split(mapped, '.')) {
        if (!first) out += '.';
        first = false;
        // Empty labels count as ASCII and never reach libidn2.
        if (isAscii(label) && !startsWithNoCase(label, "xn--")) {
            out += lowerAscii(label);
            continue;
        }
        const std::string text(label);
        char* ascii = nullptr;
        // NFC-normalises the input and uses non-transitional mapping; any error fails the whole
        // domain.
        const int rc = idn2_to_ascii_8z(text.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK || !ascii) {
            std::free(ascii);
            return std::nullopt;
        }
        // The result is lower-cased before it joins the other labels.
        out += lowerAscii(ascii);
        std::free(ascii);
    }
    return out;
}

// An IPv4 address part: decimal, octal after "0", hexadecimal after "0x". Nothing when it is none.
std::optional<uint64_t> ipv4Number(std::string_view s) {
    // An empty part is no number, so "1..2" is not an IPv4 address.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // "0x" alone leaves nothing to read and gives 0; "08" is octal and fails on the 8.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : s) {
        int digit = -1;
        if (radix == 16 && isHexDigit(c)) digit = hexValue(c);
        else if (radix == 10 && isDigit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        if (digit < 0) return std::nullopt;
        // Anything past 2^32 fails later the same way; cap it so that it cannot wrap around.
        value = value > (uint64_t{1} << 40) ? value : value * radix + digit;
    }
    return value;
}

// One trailing dot is ignored; the host is read as IPv4 when its last label is all digits or "0x"
// followed by hex digits, e.g. "1.2.3.4." and "a.0x1F".
bool endsInANumber(std::string_view host) {
    std::vector<std::string_view> parts = split(host, '.');
    if (parts.back().empty()) {
        // A host that is only "." gives one empty label after the split.
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && isDigit(c);
        if (digits) return true;
    }
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        for (char c : last.substr(2))
            if (!isHexDigit(c)) return false;
        return true;
    }
    return false;
}

std::optional<std::string> parseIpv4(std::string_view host) {
    std::vector<std::string_view> parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto n = ipv4Number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    uint64_t address = numbers.back();
    // Each earlier part, at most 255 by the check above, is one byte from the top down.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) out += '.';
        out += std::to_string((address >> shift) & 255);
    }
    return out;
}

// Reads eight 16-bit pieces; compress records the piece where "::" stood, and the pieces read
// after it are moved to the end below.
std::optional<std::string> parseIpv6(std::string_view input) {
    std::array<uint16_t, 8> address{};
    size_t pieceIndex = 0;
    std::optional<size_t> compress;
    size_t p = 0;
    auto at = [&](size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto end = input.size();
    // A leading ":" must be "::".
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++pieceIndex;
    }
    while (p < end) {
        if (pieceIndex == 8) return std::nullopt;
        if (input[p] == ':') {
            // A second "::" fails.
            if (compress) return std::nullopt;
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0, length = 0;
        // At most four hex digits per piece; a fifth fails below as an unexpected character.
        while (length < 4 && p < end && isHexDigit(input[p])) {
            value = value * 16 + hexValue(input[p]);
            ++p;
            ++length;
        }
        // An embedded IPv4 address: the digits just read are read again as decimal, it may only
        // follow at most six pieces, and each two numbers make one piece.
        if (p < end && input[p] == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (pieceIndex > 6) return std::nullopt;
            int numbersSeen = 0;
            while (p < end) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (input[p] == '.' && numbersSeen < 4) ++p;
                    else return std::nullopt;
                }
                if (p >= end || !isDigit(input[p])) return std::nullopt;
                while (p < end && isDigit(input[p])) {
                    const int number = input[p] - '0';
                    if (ipv4Piece == -1) ipv4Piece = number;
                    else if (ipv4Piece == 0) return std::nullopt;
                    else ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255) return std::nullopt;
                    ++p;
                }
                address[pieceIndex] = static_cast<uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return std::nullopt;
            break;
        }
        if (p < end && input[p] == ':') {
            ++p;
            // A ":" must be followed by another piece.
            if (p >= end) return std::nullopt;
        } else if (p < end) {
            return std::nullopt;
        }
        address[pieceIndex++] = static_cast<uint16_t>(value);
    }
    // Moves the pieces after "::" to the end, leaving zeros between. Example: "1::2" reads [1, 2],
    // compress 1; one swap moves the 2 to piece 7, giving 1,0,0,0,0,0,0,2.
    if (compress) {
        size_t swaps = pieceIndex - *compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[pieceIndex], address[*compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written "::".
    size_t bestStart = 8, bestLength = 1;
    for (size_t i = 0; i < 8;) {
        size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        // Jumps past a run of zeros, or one piece when there was none.
        i = j == i ? i + 1 : j;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        // At the compressed run ":" is written, or "::" at the start, and the zeros after it are
        // skipped; the ":" already after the previous piece completes the "::", so 1,0,…,0,2 gives
        // "[1::2]".
        if (i == bestStart) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        for (int shift = 12; shift >= 0; shift -= 4)
            if (!piece.empty() || ((address[i] >> shift) & 15) || shift == 0) piece += hex[(address[i] >> shift) & 15];
        out += piece;
        if (i != 7) out += ':';
    }
    return out + "]";
}

std::optional<std::string> parseHost(std::string_view input, bool special) {
    if (!input.empty() && input[0] == '[') {
        // "[" without a closing "]" fails.
        if (input.back() != ']') return std::nullopt;
        return parseIpv6(input.substr(1, input.size() - 2));
    }
    // A non-special scheme keeps an opaque host: forbidden code points fail, and only controls and
    // non-ASCII bytes are percent-encoded.
    if (!special) {
        std::string out;
        for (char c : input) {
            if (forbiddenHostCodePoint(c)) return std::nullopt;
            appendEncoded(out, c, EncodeSet::C0Control);
        }
        return out;
    }
    const std::string domain = percentDecode(input);
    // Broken UTF-8 would decode to U+FFFD, which no domain name may hold.
    if (!validUtf8(domain)) return std::nullopt;
    auto ascii = domainToAscii(domain);
    // A domain that maps to nothing fails.
    if (!ascii || ascii->empty()) return std::nullopt;
    for (char c : *ascii)
        if (forbiddenDomainCodePoint(c)) return std::nullopt;
    // A host ending in a number must be a valid IPv4 address or the URL fails.
    if (endsInANumber(*ascii)) return parseIpv4(*ascii);
    return ascii;
}

} // namespace

// --- URL records ----------------------------------------------------------------------------------

struct UrlResolver::Parsed {
    std::string scheme;
    std::string username, password;
    // No value means there is no authority, as in "mailto:x".
    std::optional<std::string> host; // serialised; empty for a file URL without one
    int port = -1;                   // -1: none, or the scheme's default
    bool opaquePath = false;         // "mailto:x": the path is one string, path[0]
    std::vector<std::string> path;
    std::optional<std::string> query, fragment;

    bool special() const { return isSpecial(scheme); }

    std::string serialise() const {
        std::string out = scheme + ':';
        if (host) {
            out += "//";
            // The userinfo and its "@" are written only when a username or password is set.
            if (!username.empty() || !password.empty()) {
                out += username;
                if (!password.empty()) out += ':' + password;
                out += '@';
            }
            out += *host;
            if (port >= 0) out += ':' + std::to_string(port);
        }
        if (opaquePath) {
            out += path.empty() ? std::string() : path[0];
        } else {
            // Without a host, a path starting with an empty segment would be written as "//"; "/."
            // keeps it from reading as an authority, so path "", "p" gives "/.//p".
            if (!host && path.size() > 1 && path[0].empty()) out += "/.";
            for (const auto& segment : path) out += '/' + segment;
        }
        if (query) out += '?' + *query;
        if (fragment) out += '#' + *fragment;
        return out;
    }
};

namespace {

using Url = UrlResolver::Parsed;

// "c:" or "c|", a letter and then ":" or "|".
bool windowsDriveLetter(std::string_view s) { return s.size() == 2 && isAlpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool normalizedWindowsDriveLetter(std::string_view s) { return windowsDriveLetter(s) && s[1] == ':'; }

bool startsWithWindowsDriveLetter(std::string_view s) {
    if (s.size() < 2 || !windowsDriveLetter(s.substr(0, 2))) return false;
    // The drive letter must be the whole string or be followed by "/", "\\", "?" or "#".
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

void shortenPath(Url& url) {
    // A file path holding only a normalized drive letter keeps it.
    if (url.scheme == "file" && url.path.size() == 1 && normalizedWindowsDriveLetter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

// Percent-encoded dots count as dots in any case: "%2E" and ".%2e" are single and double dots.
bool singleDot(std::string_view s) { return s == "." || lowerAscii(s) == "%2e"; }
bool doubleDot(std::string_view s) {
    const std::string l = lowerAscii(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
std::string cleanInput(std::string_view ref) {
    size_t b = 0, e = ref.size();
    while (b < e && static_cast<unsigned char>(ref[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(ref[e - 1]) <= 0x20) --e;
    std::string out;
    out.reserve(e - b);
    for (size_t i = b; i < e; ++i)
        if (ref[i] != '\t' && ref[i] != '\n' && ref[i] != '\r') out += ref[i];
    return out;
}

enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
    SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
    PathStart, Path, OpaquePath, Query, Fragment
};

// Steps through the cleaned input one character at a time, with a step past the end where eof is
// true. "--p" lets the next state read the same character again, and p = -1 restarts from the
// start. Any failure returns nothing.
std::optional<Url> parseUrl(std::string_view raw, const Url* base) {
    const std::string input = cleanInput(raw);
    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    const ptrdiff_t size = static_cast<ptrdiff_t>(input.size());
    constexpr char kEof = '\0'; // only where p == size: NUL inside the input is an ordinary character
    for (ptrdiff_t p = 0; p <= size; ++p) {
        const bool eof = p == size;
        const char c = eof ? kEof : input[static_cast<size_t>(p)];
        // What follows c, for the states that look one character ahead.
        const std::string_view remaining = eof ? std::string_view() : std::string_view(input).substr(static_cast<size_t>(p) + 1);
        // Read where it is used: the relative state takes the base's scheme first.
        const auto isSlash = [&] { return !eof && (c == '/' || (url.special() && c == '\\')); };
        switch (state) {
        case State::SchemeStart:
            // Input not starting with a letter has no scheme and is read again as relative.
            if (!eof && isAlpha(c)) {
                buffer += lower(c);
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;
        case State::Scheme:
            if (!eof && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) {
                buffer += lower(c);
            } else if (!eof && c == ':') {
                url.scheme = buffer;
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.special() && base && base->scheme == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (!remaining.empty() && remaining[0] == '/') {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url.opaquePath = true;
                    url.path = {std::string()};
                    state = State::OpaquePath;
                }
            } else {
                // No ":" ended the scheme: the whole input is read again from the start as having
                // no scheme.
                buffer.clear();
                url.scheme.clear();
                state = State::NoScheme;
                p = -1;
            }
            break;
        case State::NoScheme:
            // Without a base, or against an opaque-path base unless the input starts with "#", a
            // schemeless reference fails; "#x" against "mailto:a" gives "mailto:a#x".
            if (!base || (base->opaquePath && c != '#')) return std::nullopt;
            if (base->opaquePath) {
                url.scheme = base->scheme;
                url.opaquePath = true;
                url.path = base->path;
                url.query = base->query;
                url.fragment = std::string();
                state = State::Fragment;
            } else {
                state = base->scheme == "file" ? State::File : State::Relative;
                --p;
            }
            break;
        case State::SpecialRelativeOrAuthority:
            // "//" starts an authority; anything else is relative to the base.
            if (c == '/' && !eof && !remaining.empty() && remaining[0] == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;
        case State::PathOrAuthority:
            if (!eof && c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::Relative:
            url.scheme = base->scheme;
            if (isSlash()) {
                state = State::RelativeSlash;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                // An empty reference keeps the whole base except its fragment; "?q" keeps its path
                // with a new query.
                if (!eof && c == '?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (!eof && c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                } else if (!eof) {
                    url.query.reset();
                    shortenPath(url);
                    state = State::Path;
                    --p;
                }
            }
            break;
        case State::RelativeSlash:
            if (url.special() && isSlash()) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (!eof && c == '/') {
                state = State::Authority;
            } else {
                // A single "/" keeps the base's authority and replaces its path.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::Path;
                --p;
            }
            break;
        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            // Skips "//" when present; otherwise the character is read again.
            if (!eof && c == '/' && !remaining.empty() && remaining[0] == '/') ++p;
            else --p;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            // Any run of "/" and "\\" before the authority is skipped.
            if (eof || (c != '/' && c != '\\')) {
                state = State::Authority;
                --p;
            }
            break;
        case State::Authority:
            if (!eof && c == '@') {
                if (atSignSeen) buffer = "%40" + buffer;
                atSignSeen = true;
                for (char b : buffer) {
                    // The first ":" separates the password; a later one is encoded into it.
                    if (b == ':' && !passwordTokenSeen) {
                        passwordTokenSeen = true;
                        continue;
                    }
                    appendEncoded(passwordTokenSeen ? url.password : url.username, b, EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (eof || c == '?' || c == '#' || isSlash()) {
                if (atSignSeen && buffer.empty()) return std::nullopt;
                // Steps back to the start of the buffered host, so the Host state reads it again.
                p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += c;
            }
            break;
        case State::Host:
            // Brackets keep an IPv6 address's colons from starting the port.
            if (!eof && c == ':' && !insideBrackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = parseHost(buffer, url.special());
                if (!host) return std::nullopt;
                url.host = std::move(host);
                buffer.clear();
                state = State::Port;
            } else if (eof || c == '?' || c == '#' || isSlash()) {
                --p;
                // A special scheme needs a host; a non-special one may have an empty host.
                if (url.special() && buffer.empty()) return std::nullopt;
                auto host = parseHost(buffer, url.special());
                if (!host) return std::nullopt;
                url.host = std::move(host);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') insideBrackets = true;
                if (c == ']') insideBrackets = false;
                buffer += c;
            }
            break;
        case State::Port:
            if (!eof && isDigit(c)) {
                buffer += c;
                // Leading zeros are allowed, so only the value counts; stop it growing without end.
                if (buffer.size() > 6 && buffer[0] == '0') buffer.erase(0, 1);
            } else if (eof || c == '?' || c == '#' || isSlash()) {
                if (!buffer.empty()) {
                    const long port = std::strtol(buffer.c_str(), nullptr, 10);
                    // Still more than six digits after trimming means a value above 999999, which
                    // fails like any port above 65535.
                    if (buffer.size() > 6 || port > 65535) return std::nullopt;
                    url.port = port == defaultPort(url.scheme) ? -1 : static_cast<int>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                // Any other character in the port fails.
                return std::nullopt;
            }
            break;
        case State::File:
            url.scheme = "file";
            // The host is set empty first, so a file URL always has one, even if empty.
            url.host = std::string();
            if (!eof && (c == '/' || c == '\\')) {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (!eof && c == '?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (!eof && c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                } else if (!eof) {
                    url.query.reset();
                    // A drive letter at the start of the reference replaces the base's path
                    // instead of shortening it.
                    if (!startsWithWindowsDriveLetter(std::string_view(input).substr(static_cast<size_t>(p))))
                        shortenPath(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileSlash:
            if (!eof && (c == '/' || c == '\\')) {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    // "/x" against a file base keeps the base's host and its drive letter, unless
                    // the reference starts with its own.
                    if (!startsWithWindowsDriveLetter(std::string_view(input).substr(static_cast<size_t>(p))) &&
                        !base->path.empty() && normalizedWindowsDriveLetter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --p;
            }
            break;
        case State::FileHost:
            if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (windowsDriveLetter(buffer)) {
                    state = State::Path; // the buffer is the path's first segment
                } else if (buffer.empty()) {
                    url.host = std::string();
                    state = State::PathStart;
                } else {
                    auto host = parseHost(buffer, true);
                    if (!host) return std::nullopt;
                    // "localhost" becomes the empty host.
                    if (*host == "localhost") host->clear();
                    url.host = std::move(host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += c;
            }
            break;
        case State::PathStart:
            if (url.special()) {
                state = State::Path;
                // A leading slash is consumed; otherwise the character starts the first segment.
                if (!isSlash()) --p;
            } else if (!eof && c == '?') {
                url.query = std::string();
                state = State::Query;
            } else if (!eof && c == '#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (!eof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;
        case State::Path:
            if (eof || isSlash() || c == '?' || c == '#') {
                // ".." removes the last segment, and adds an empty one when it ends the path, so
                // "/a/.." gives "/" and "/a/b/../c" gives "/a/c".
                if (doubleDot(buffer)) {
                    shortenPath(url);
                    if (!isSlash()) url.path.emplace_back();
                } else if (singleDot(buffer) && !isSlash()) {
                    url.path.emplace_back();
                } else if (!singleDot(buffer)) {
                    // A drive letter as a file path's first segment is normalized, "c|" to "c:".
                    if (url.scheme == "file" && url.path.empty() && windowsDriveLetter(buffer)) buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (!eof && c == '?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (!eof && c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            } else {
                // Each character is encoded as it is added, so a dot test sees encoded dots only
                // as "%2e".
                appendEncoded(buffer, c, EncodeSet::Path);
            }
            break;
        case State::OpaquePath:
            if (!eof && c == '?') {
                url.query = std::string();
                state = State::Query;
            } else if (!eof && c == '#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (!eof && c == ' ') {
                // A space the query or fragment would end the path with is kept visible.
                const bool beforeQueryOrFragment = !remaining.empty() && (remaining[0] == '?' || remaining[0] == '#');
                url.path[0] += beforeQueryOrFragment ? "%20" : " ";
            } else if (!eof) {
                // Only controls and non-ASCII bytes are encoded in an opaque path.
                appendEncoded(url.path[0], c, EncodeSet::C0Control);
            }
            break;
        case State::Query:
            if (eof || c == '#') {
                // The query is encoded once it ends; "'" is encoded only for special schemes.
                for (char b : buffer) appendEncoded(*url.query, b, url.special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                buffer.clear();
                if (!eof) {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            } else {
                buffer += c;
            }
            break;
        case State::Fragment:
            // Each fragment character is encoded as read.
            if (!eof) appendEncoded(*url.fragment, c, EncodeSet::Fragment);
            break;
        }
    }
    return url;
}

} // namespace

UrlResolver::UrlResolver(std::string_view base) {
    // An unparseable base leaves m_base null: absolute references still parse, relative ones fail.
    if (auto parsed = parseUrl(base, nullptr)) m_base = std::make_unique<Parsed>(std::move(*parsed));
}

UrlResolver::~UrlResolver() = default;

std::optional<std::string> UrlResolver::parse(std::string_view ref) const {
    const auto url = parseUrl(ref, m_base.get());
    if (!url) return std::nullopt;
    return url->serialise();
}

std::string UrlResolver::resolve(std::string_view ref) const {
    // An unparseable reference is returned only cleaned, not resolved.
    if (auto url = parse(ref)) return std::move(*url);
    return cleanInput(ref);
}

// Parses the base again on each call.
std::string resolveUrl(std::string_view base, std::string_view ref) { return UrlResolver(base).resolve(ref); }

// Parses the host as a special scheme's host would be.
std::optional<std::string> hostAsReported(std::string_view host) { return parseHost(host, true); }

std::string ownUrlAsReported(std::string_view ownUrl) {
    const std::string typed = cleanInput(ownUrl);
    const size_t colon = typed.find("://");
    // Without a scheme before "://", the typed text is returned only cleaned.
    if (colon == std::string::npos || colon == 0) return typed;
    for (size_t i = 0; i < colon; ++i)
        if (!isAlpha(typed[i]) && !(i > 0 && (isDigit(typed[i]) || typed[i] == '+' || typed[i] == '-' || typed[i] == '.')))
            return typed;
    // The host runs to the path; "?" and "#" are pattern characters here, not a query's start.
    const size_t authorityBegin = colon + 3;
    // The authority ends at the first "/" or "\\", or the string's end.
    const size_t authorityEnd = std::min(typed.find_first_of("/\\", authorityBegin), typed.size());
    const std::string_view authority = std::string_view(typed).substr(authorityBegin, authorityEnd - authorityBegin);
    const size_t at = authority.rfind('@');
    const size_t hostBegin = at == std::string_view::npos ? 0 : at + 1;
    size_t hostEnd = authority.size();
    // A port is split off only when the host has no "["; with no "@", hostBegin is 0.
    if (authority.substr(hostBegin).find('[') == std::string_view::npos) {
        const size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && portColon >= hostBegin) hostEnd = portColon;
    }
    const std::string mapped = withAsciiFullStops(authority.substr(hostBegin, hostEnd - hostBegin));
    std::string host;
    bool first = true;
    for (std::string_view label : split(mapped, '.')) {
        if (!first) host += '.';
        first = false;
        std::optional<std::string> reported;
        // Labels holding "*?#[]", empty labels and labels libidn2 refuses are only lower-cased.
        if (label.find_first_of("*?#[]") == std::string_view::npos && !label.empty()) reported = domainToAscii(label);
        host += reported ? *reported : lowerAscii(label);
    }
    return lowerAscii(typed.substr(0, colon)) + "://" + std::string(authority.substr(0, hostBegin)) + host +
           std::string(authority.substr(hostEnd)) + typed.substr(authorityEnd);
}

} // namespace html
