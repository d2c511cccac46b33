#include "html/RoughScan.h"

#include <array>
#include <cstddef>

namespace html {

namespace {

constexpr size_t npos = std::string_view::npos;
// Text kept per link: the snapshot cuts a link's text at 16 kB anyway.
constexpr size_t kAnchorTextBytes = 32 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsLower(std::string_view raw, std::string_view lowered) {
    if (raw.size() != lowered.size()) return false;
    for (size_t i = 0; i < raw.size(); ++i)
        if (lower(raw[i]) != lowered[i]) return false;
    return true;
}

template <size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// The attributes the searches read; the tokenizer keeps the first of repeated ones.
enum Wanted { Href, Rel, Alt, Src, Name, Content, Color, Face, Size, WantedCount };
constexpr std::array<std::string_view, WantedCount> kWanted = {"href", "rel",   "alt",  "src", "name",
                                                               "content", "color", "face", "size"};

struct Tag {
    bool end = false;
    bool selfClosing = false;
    std::string name; // lower case; left empty for names longer than any the scan knows
    std::array<std::string_view, WantedCount> value{};
    std::array<bool, WantedCount> has{};
};

// Reads the tag whose '<' is at i (a start tag, or an end tag when s[i + 1] is '/'), as the
// tokenizer does: the name, then attributes with quoted or bare values. Returns the position after
// its '>', or npos when the page ends inside it (the tokenizer then drops the tag).
size_t readTag(std::string_view s, size_t i, Tag& tag) {
    const size_t n = s.size();
    size_t p = i + 1;
    tag.end = s[p] == '/';
    if (tag.end) ++p;
    const size_t nameStart = p;
    while (p < n && !isSpace(s[p]) && s[p] != '/' && s[p] != '>') ++p;
    const std::string_view name = s.substr(nameStart, p - nameStart);
    if (name.size() <= 16)
        for (char c : name) tag.name += lower(c);
    for (;;) {
        while (p < n && isSpace(s[p])) ++p;
        if (p >= n) return npos;
        if (s[p] == '>') return p + 1;
        if (s[p] == '/') {
            if (p + 1 < n && s[p + 1] == '>') {
                tag.selfClosing = true;
                return p + 2;
            }
            ++p;
            continue;
        }
        const size_t attrStart = p++; // a first '=' belongs to the name
        while (p < n && !isSpace(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=') ++p;
        const std::string_view attr = s.substr(attrStart, p - attrStart);
        while (p < n && isSpace(s[p])) ++p;
        std::string_view value;
        if (p < n && s[p] == '=') {
            ++p;
            while (p < n && isSpace(s[p])) ++p;
            if (p >= n) return npos;
            if (s[p] == '"' || s[p] == '\'') {
                const size_t close = s.find(s[p], p + 1);
                if (close == npos) return npos;
                value = s.substr(p + 1, close - p - 1);
                p = close + 1;
            } else {
                const size_t start = p;
                while (p < n && !isSpace(s[p]) && s[p] != '>') ++p;
                value = s.substr(start, p - start);
            }
        }
        if (attr.size() <= 7)
            for (size_t w = 0; w < WantedCount; ++w)
                if (!tag.has[w] && equalsLower(attr, kWanted[w])) {
                    tag.has[w] = true;
                    tag.value[w] = value;
                }
    }
}

// Where the end tag of a raw-text or RCDATA element begins ("</name" then a blank, '/' or '>'),
// or the end of the page.
size_t findEndTag(std::string_view s, size_t p, std::string_view name) {
    for (;;) {
        const size_t q = s.find("</", p);
        if (q == npos) return s.size();
        const size_t after = q + 2 + name.size();
        if (after < s.size() && equalsLower(s.substr(q + 2, name.size()), name) &&
            (isSpace(s[after]) || s[after] == '/' || s[after] == '>'))
            return q;
        p = q + 2;
    }
}

// Where a comment that starts at i ("<!--") ends, as the tokenizer ends it.
size_t commentEnd(std::string_view s, size_t i) {
    size_t p = i + 4;
    if (p < s.size() && s[p] == '>') return p + 1;
    if (p + 1 < s.size() && s[p] == '-' && s[p + 1] == '>') return p + 2;
    for (;;) {
        const size_t q = s.find("--", p);
        if (q == npos) return s.size();
        if (q + 2 < s.size() && s[q + 2] == '>') return q + 3;
        if (q + 3 < s.size() && s[q + 2] == '!' && s[q + 3] == '>') return q + 4;
        p = q + 1;
    }
}

size_t pastNext(std::string_view s, size_t p, char c) {
    const size_t q = s.find(c, p);
    return q == npos ? s.size() : q + 1;
}

constexpr std::array<std::string_view, 6> kRawText = {"script", "style", "xmp", "iframe", "noembed", "noframes"};

// Start tags that end SVG or MathML content, as the parser breaks out of it.
constexpr std::array<std::string_view, 44> kBreakOut = {
    "b",  "big",  "blockquote", "body", "br",      "center", "code",  "dd",    "div",    "dl",  "dt",
    "em", "embed", "h1",        "h2",   "h3",      "h4",     "h5",    "h6",    "head",   "hr",  "i",
    "img", "li",  "listing",    "menu", "meta",    "nobr",   "ol",    "p",     "pre",    "ruby", "s",
    "small", "span", "strong",  "strike", "sub",   "sup",    "table", "tt",    "u",      "ul",  "var"};

// Elements whose boundaries a link's rendered text shows as a break: kept as an empty block, which
// the rendered text turns into one line break however many meet.
constexpr std::array<std::string_view, 28> kBlocks = {
    "p",  "div", "li", "ul", "ol", "table", "tr", "td", "th", "caption", "h1", "h2", "h3", "h4",
    "h5", "h6", "blockquote", "pre", "address", "dl", "dt", "dd", "form", "center", "hr", "section",
    "article", "nav"};

class Scan {
public:
    explicit Scan(std::string_view s) : m_s(s) { m_out.reserve(s.size() / 4); }

    std::string run() {
        const size_t n = m_s.size();
        size_t i = 0;
        while (i < n && !m_stopped) {
            size_t lt = m_s.find('<', i);
            if (lt == npos) lt = n;
            text(m_s.substr(i, lt - i));
            if (lt >= n) break;
            i = markupAt(lt);
        }
        closeAnchor();
        return std::move(m_out);
    }

private:
    // Reads the markup whose '<' is at i; returns where the scan goes on.
    size_t markupAt(size_t i) {
        const size_t n = m_s.size();
        const char c1 = i + 1 < n ? m_s[i + 1] : '\0';
        if (c1 == '!') {
            if (m_s.compare(i, 4, "<!--") == 0) return commentEnd(m_s, i);
            if (m_foreign > 0 && m_s.compare(i, 9, "<![CDATA[") == 0) {
                const size_t q = m_s.find("]]>", i + 9);
                return q == npos ? n : q + 3;
            }
            return pastNext(m_s, i + 2, '>');
        }
        if (c1 == '?') return pastNext(m_s, i + 1, '>');
        if (c1 == '/') {
            const char c2 = i + 2 < n ? m_s[i + 2] : '\0';
            if (c2 == '>') return i + 3;
            if (!isAlpha(c2)) {
                if (i + 2 >= n) {
                    text("</");
                    return n;
                }
                return pastNext(m_s, i + 2, '>');
            }
        } else if (!isAlpha(c1)) {
            text("<");
            return i + 1;
        }
        Tag tag;
        const size_t after = readTag(m_s, i, tag);
        if (after == npos) return n;
        return tag.end ? endTag(tag, after) : startTag(tag, after);
    }

    size_t startTag(const Tag& tag, size_t after) {
        const std::string& name = tag.name;
        if (m_foreign > 0) {
            const bool fontBreaksOut = name == "font" && (tag.has[Color] || tag.has[Face] || tag.has[Size]);
            if (!fontBreaksOut && !oneOf(name, kBreakOut)) {
                if ((name == "svg" || name == "math") && !tag.selfClosing) ++m_foreign;
                return after;
            }
            m_foreign = 0;
        }
        if (name == "plaintext") {
            // Everything after it is text, whatever it looks like.
            m_stopped = true;
            return m_s.size();
        }
        if (m_inSelect) {
            // Inside a select the parser ignores all but a few tags; an ignored <style> does not
            // make what follows raw text.
            if (name == "select") {
                m_inSelect = false;
                return after;
            }
            if (name == "input" || name == "keygen" || name == "textarea") m_inSelect = false;
            else if (name != "script" && name != "template") return after;
        }
        if (oneOf(name, kRawText) || name == "title" || name == "textarea") {
            const size_t end = findEndTag(m_s, after, name);
            if (name == "title" && !m_titleSeen && m_template == 0) {
                m_titleSeen = true;
                m_out += "<title>";
                m_out += m_s.substr(after, end - after);
                m_out += "</title>";
            }
            return end;
        }
        if (name == "template") {
            ++m_template;
            return after;
        }
        if (m_template > 0) return after;
        if (name == "select") {
            m_inSelect = true;
            return after;
        }
        if (name == "svg" || name == "math") {
            if (!tag.selfClosing) m_foreign = 1;
            return after;
        }
        if (name == "a") {
            closeAnchor();
            m_out += "<a";
            attribute(tag, Href);
            attribute(tag, Rel);
            m_out += '>';
            m_anchorOpen = true;
            m_anchorText = 0;
        } else if (name == "area") {
            m_out += "<area";
            attribute(tag, Href);
            attribute(tag, Rel);
            m_out += '>';
        } else if (name == "base") {
            if (tag.has[Href]) {
                m_out += "<base";
                attribute(tag, Href);
                m_out += '>';
            }
        } else if (name == "meta") {
            if (tag.has[Name]) {
                m_out += "<meta";
                attribute(tag, Name);
                attribute(tag, Content);
                m_out += '>';
            }
        } else if (m_anchorOpen) {
            if (name == "img" || name == "image") {
                m_out += "<img";
                attribute(tag, Alt);
                attribute(tag, Src);
                m_out += '>';
            } else if (name == "br") {
                m_out += "<br>";
            } else if (oneOf(name, kBlocks)) {
                m_out += "<div></div>";
            }
        }
        return after;
    }

    size_t endTag(const Tag& tag, size_t after) {
        const std::string& name = tag.name;
        if (m_foreign > 0) {
            if (name == "svg" || name == "math") --m_foreign;
            else if (name == "br" || name == "p") m_foreign = 0;
            if (m_foreign > 0 || (name != "br" && name != "p")) return after;
        }
        if (name == "template") {
            if (m_template > 0) --m_template;
            return after;
        }
        if (m_template > 0) return after;
        if (m_inSelect) {
            if (name == "select") m_inSelect = false;
            return after;
        }
        if (name == "a") closeAnchor();
        else if (m_anchorOpen && name == "br") m_out += "<br>";
        else if (m_anchorOpen && oneOf(name, kBlocks)) m_out += "<div></div>";
        return after;
    }

    void text(std::string_view t) {
        if (!m_anchorOpen || m_foreign > 0 || m_template > 0 || m_inSelect || t.empty()) return;
        if (m_anchorText >= kAnchorTextBytes) return;
        if (t.size() > kAnchorTextBytes - m_anchorText) {
            size_t cut = kAnchorTextBytes - m_anchorText;
            while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
            t = t.substr(0, cut);
        }
        m_anchorText += t.size();
        // A '<' the page meant as text stays text beside whatever the scan puts after it.
        for (char c : t) {
            if (c == '<') m_out += "&lt;";
            else m_out += c;
        }
    }

    // The value as written, quoted so that its parse gives what the page's own would.
    void attribute(const Tag& tag, Wanted w) {
        if (!tag.has[w]) return;
        m_out += ' ';
        m_out += kWanted[w];
        m_out += "=\"";
        for (char c : tag.value[w]) {
            if (c == '"') m_out += "&quot;";
            else m_out += c;
        }
        m_out += '"';
    }

    void closeAnchor() {
        if (!m_anchorOpen) return;
        m_out += "</a>";
        m_anchorOpen = false;
    }

    std::string_view m_s;
    std::string m_out;
    bool m_stopped = false;
    bool m_anchorOpen = false;
    size_t m_anchorText = 0;
    bool m_titleSeen = false;
    bool m_inSelect = false;
    size_t m_template = 0;
    size_t m_foreign = 0;
};

} // namespace

std::string roughMarkup(std::string_view page) { return Scan(page).run(); }

} // namespace html
