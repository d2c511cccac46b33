/*
 * Mirrors an HTML5 tree builder closely enough to know its stack of open elements and its list of
 * active formatting elements, and rewrites the page only where a start tag would take either past
 * TreeBounds. run finds each "<", text runs and markup go to text, startTag or endTag, which push
 * and pop Frames and list Entries the way the parser would. Each push gets a serial indexing
 * m_open, so a list entry can tell whether its element is still open after later pops. Output is
 * built lazily: copyUpTo appends the page up to a point, drop skips a tag, and recreate writes end
 * tags once the budget is spent. run returns nothing when neither was needed.
 */
#include "html/TreeBounds.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace html {
namespace {

// Bits of one mask per tag name, combined by the table below; a name can carry several, e.g. "td"
// is a marker, a scope end, special and no-recreate at once.
enum Kind : unsigned {
    kVoid = 1u << 0,
    kFormatting = 1u << 1,
    kMarker = 1u << 2,      // a boundary of the formatting list (cells, captions, objects)
    kScopeEnd = 1u << 3,    // where a search of the stack "in scope" stops
    kClosesP = 1u << 4,     // a start tag that ends an open <p>
    kSpecial = 1u << 5,     // the parser's "special" elements
    kRawText = 1u << 6,     // content is text up to the matching end tag
    kNoRecreate = 1u << 7,  // a start tag at which the parser does not re-create formatting elements
    kForeign = 1u << 8,
};

// Built once on first use. The keys are views of string literals, which live for the whole
// program, so they stay valid in the static map.
const std::unordered_map<std::string_view, unsigned>& kinds() {
    static const std::unordered_map<std::string_view, unsigned> table = [] {
        std::unordered_map<std::string_view, unsigned> t;
        auto add = [&](std::initializer_list<const char*> names, unsigned k) {
            for (const char* n : names) t[n] |= k;
        };
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
             "keygen", "link", "meta", "param", "source", "track", "wbr"},
            kVoid);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            kFormatting);
        add({"td", "th", "caption", "applet", "object", "marquee", "template"}, kMarker);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"}, kScopeEnd);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "hr", "xmp",
             "li", "dd", "dt", "plaintext"},
            kClosesP);
        add({"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
             "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
             "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
             "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
             "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
             "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select", "source", "style",
             "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
             "track", "ul", "wbr", "xmp"},
            kSpecial);
        add({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"}, kRawText);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li", "dd",
             "dt", "table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "html", "head",
             "body", "frameset", "plaintext", "hr"},
            kNoRecreate);
        add({"svg", "math"}, kForeign);
        return t;
    }();
    return table;
}

// Names not in the table get 0: they act as ordinary elements that are not special, not raw text
// and do re-create formatting elements.
unsigned kindOf(std::string_view name) {
    const auto& t = kinds();
    auto it = t.find(name);
    return it == t.end() ? 0u : it->second;
}

// The tokenizer's whitespace: space, tab, line feed, form feed and carriage return.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Tag {
    std::string name;        // lower case
    std::string_view attrs;  // the text after the name, up to ">"
    size_t end = 0;          // position after ">"
    bool selfClosing = false;
    bool complete = false;   // a tag cut off by the end of the page is no tag
};

// Reads a tag whose name starts at p, as the tokenizer does: a ">" inside a quoted value does
// not end it.
Tag readTag(std::string_view s, size_t p) {
    // Example: at `<a href="x>y">` the name is "a", attrs is ` href="x>y"` and end is the position
    // after the last ">", since the first ">" sits inside a quoted value.
    Tag t;
    size_t i = p;
    while (i < s.size() && !isSpace(s[i]) && s[i] != '/' && s[i] != '>') t.name += lower(s[i++]);
    const size_t attrsBegin = i;
    // A small copy of the tokenizer's attribute states; only whether a ">" ends the tag and
    // whether the tag is self-closing are kept.
    enum { BeforeName, Name, AfterName, BeforeValue, Double, Single, Unquoted, AfterQuoted } st = BeforeName;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        switch (st) {
        case BeforeName:
        case AfterQuoted:
        case Name:
        case AfterName:
            if (c == '>') {
                t.attrs = s.substr(attrsBegin, i - attrsBegin);
                // "<br/>" is self-closing; the flag only matters for void elements and foreign
                // content.
                t.selfClosing = i > attrsBegin && s[i - 1] == '/' && st != Name;
                t.end = i + 1;
                t.complete = true;
                return t;
            }
            if (c == '/') st = BeforeName;
            else if (isSpace(c)) st = st == Name ? AfterName : (st == AfterQuoted ? BeforeName : st);
            else if (c == '=' && (st == Name || st == AfterName)) st = BeforeValue;
            else st = Name;
            break;
        case BeforeValue:
            if (c == '"') st = Double;
            else if (c == '\'') st = Single;
            else if (c == '>') --i, st = BeforeName;
            else if (!isSpace(c)) st = Unquoted;
            break;
        case Double:
            if (c == '"') st = AfterQuoted;
            break;
        case Single:
            if (c == '\'') st = AfterQuoted;
            break;
        case Unquoted:
            if (isSpace(c)) st = BeforeName;
            else if (c == '>') --i, st = BeforeName;
            break;
        }
    }
    // Reached when the page ends inside the tag; complete stays false and markup treats the rest
    // of the page as read.
    return t;
}

// Position of the end tag "</name" that ends a raw text element, or the end of the page.
size_t rawTextEnd(std::string_view s, size_t from, const std::string& name) {
    // Matches case-insensitively against the lower-case name, and the name must be followed by
    // whitespace, "/", ">" or the page end, so "</titles>" does not end a title. Returns the "<"
    // itself, so markup then reads that end tag and pops the element.
    for (size_t i = from; i < s.size(); ++i) {
        const void* lt = std::memchr(s.data() + i, '<', s.size() - i);
        if (!lt) break;
        i = static_cast<size_t>(static_cast<const char*>(lt) - s.data());
        // Too close to the end to hold "</name", or not an end tag: the search goes on from the
        // next byte.
        if (i + 2 + name.size() > s.size() || s[i + 1] != '/') continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k) same = lower(s[i + 2 + k]) == name[k];
        const size_t after = i + 2 + name.size();
        if (same && (after == s.size() || isSpace(s[after]) || s[after] == '/' || s[after] == '>')) return i;
    }
    return s.size();
}

class Model {
public:
    explicit Model(std::string_view s) : m_s(s) {}

    // Every run of text before a "<" is a point where the parser re-creates formatting elements,
    // so it goes through text first.
    std::optional<std::string> run() {
        size_t i = 0;
        while (i < m_s.size()) {
            const void* lt = std::memchr(m_s.data() + i, '<', m_s.size() - i);
            const size_t next = lt ? static_cast<size_t>(static_cast<const char*>(lt) - m_s.data()) : m_s.size();
            if (next > i) text(i);
            if (next >= m_s.size()) break;
            i = markup(next);
        }
        // Nothing was dropped or added: the caller uses the page as it is and no copy is made.
        if (!m_changed) return std::nullopt;
        // The tail after the last change is copied as is.
        m_out.append(m_s.substr(m_copied));
        return std::move(m_out);
    }

private:
    // serial is the element's index in m_open, given at push and never reused.
    struct Frame {
        std::string name;
        unsigned kind;
        size_t serial;
    };
    // Marker entries have no name or attributes; for a formatting entry, serial follows the
    // element's newest copy after recreate.
    struct Entry {
        bool marker;
        std::string name;
        std::string_view attrs;
        size_t serial; // the element's, while it is open
    };

    // Positions of markup; returns where reading goes on.
    size_t markup(size_t lt) {
        const std::string_view s = m_s;
        // "<!-->" and "<!--->" end at once, as the tokenizer ends them; otherwise the comment ends
        // at "-->" or "--!>", and an unclosed one takes the rest of the page.
        if (s.compare(lt, 4, "<!--") == 0) {
            if (s.compare(lt + 4, 1, ">") == 0) return lt + 5;
            if (s.compare(lt + 4, 2, "->") == 0) return lt + 6;
            for (size_t d = s.find("--", lt + 4); d != std::string_view::npos; d = s.find("--", d + 1)) {
                if (s.compare(d + 2, 1, ">") == 0) return d + 3;
                if (s.compare(d + 2, 2, "!>") == 0) return d + 4;
            }
            return s.size();
        }
        // Doctypes, other "<!" declarations and "<?" are bogus comments up to the next ">".
        if (lt + 1 < s.size() && (s[lt + 1] == '!' || s[lt + 1] == '?')) {
            const size_t e = s.find('>', lt + 2);
            return e == std::string_view::npos ? s.size() : e + 1;
        }
        // "</>" is skipped, and "</" followed by anything but a letter is a bogus comment up to
        // ">".
        if (lt + 1 < s.size() && s[lt + 1] == '/') {
            if (lt + 2 < s.size() && isAlpha(s[lt + 2])) {
                const Tag t = readTag(s, lt + 2);
                if (!t.complete) return s.size();
                endTag(t.name);
                return t.end;
            }
            if (lt + 2 < s.size() && s[lt + 2] == '>') return lt + 3;
            const size_t e = s.find('>', lt + 2);
            return e == std::string_view::npos ? s.size() : e + 1;
        }
        if (lt + 1 < s.size() && isAlpha(s[lt + 1])) {
            const Tag t = readTag(s, lt + 1);
            if (!t.complete) return s.size();
            const unsigned k = kindOf(t.name);
            // After <plaintext> everything is text to the parser, so reading stops here.
            if (t.name == "plaintext") {
                startTag(lt, t, k);
                return s.size();
            }
            const bool kept = startTag(lt, t, k);
            // The content of a kept raw-text element is skipped to its end tag; inside SVG or
            // MathML the same names hold markup and are read as tags.
            if ((k & kRawText) && kept && m_foreign == 0) return rawTextEnd(s, t.end, t.name);
            return t.end;
        }
        // A "<" not followed by a letter, "/", "!" or "?" is text, as in "a < b".
        text(lt);
        return lt + 1;
    }

    // Text is a point where the parser re-creates formatting elements that are no longer open.
    void text(size_t at) { recreate(at); }

    // A start tag at position at; false when it is left out.
    bool startTag(size_t at, const Tag& t, unsigned k) {
        const std::string& n = t.name;
        // These are never pushed: the model starts inside the body, and repeats of them only merge
        // attributes in the parser.
        if (n == "html" || n == "head" || n == "body" || n == "frameset") return true;
        // Outside a table the parser ignores the table's parts.
        if (m_tables == 0 && (n == "td" || n == "th" || n == "tr" || n == "tbody" || n == "thead" ||
                              n == "tfoot" || n == "caption" || n == "colgroup" || n == "col"))
            return true;
        // Void elements and self-closing tags in foreign content push nothing but may still
        // re-create formatting elements.
        if ((k & kVoid) || (t.selfClosing && m_foreign > 0)) {
            if (!(k & kNoRecreate)) recreate(at);
            return true;
        }
        // Implied ends run first, so the new element is pushed at the depth the parser would give
        // it.
        impliedEnds(n, k);
        if (k & kFormatting) {
            if (n == "a") {
                // A new link ends the one still open.
                for (size_t j = m_list.size(); j-- > 0 && !m_list[j].marker;)
                    if (m_list[j].name == "a") {
                        endFormatting(j);
                        break;
                    }
            } else if (m_spent || formattingOpen() >= TreeBounds::kMaxFormatting) {
                return drop(at, t.end);
            }
            recreate(at);
            // The depth bound does not drop a link, which the searches need.
            if (n != "a" && m_stack.size() >= TreeBounds::kMaxDepth) return drop(at, t.end);
            // Makes room in the list before the new entry is added below.
            noahsArk(n, t.attrs);
            push(n, k);
            // The entry records the serial of the frame just pushed, so later pops show whether it
            // is still open.
            m_list.push_back({false, n, t.attrs, m_stack.back().serial});
            return true;
        }
        if (!(k & kNoRecreate)) recreate(at);
        // Raw-text elements are never dropped, so that their content is still skipped as raw text
        // rather than read as tags.
        if (m_stack.size() >= TreeBounds::kMaxDepth && !(k & kRawText)) return drop(at, t.end);
        push(n, k);
        // The marker goes with the element, so popping it clears the formatting entries added
        // inside it.
        if (k & kMarker) m_list.push_back({true, {}, {}, 0});
        return true;
    }

    void endTag(const std::string& n) {
        const unsigned k = kindOf(n);
        // These end tags are ignored, as the model never pushes these elements.
        if (n == "html" || n == "body" || n == "head") return;
        // Nothing is pushed for <br>, so there is nothing to pop.
        if (n == "br") return; // read as <br>
        // Only entries after the last marker count; with no match the end tag is handled below as
        // an ordinary one.
        if (k & kFormatting) {
            for (size_t j = m_list.size(); j-- > 0 && !m_list[j].marker;)
                if (m_list[j].name == n) {
                    endFormatting(j);
                    return;
                }
        }
        if (n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "tr") {
            // A table's end tags close a cell left open inside them: they are looked for in
            // table scope, which only the table itself (or html, template) ends.
            for (size_t j = m_stack.size(); j-- > 0;) {
                if (m_stack[j].name == n) {
                    popTo(j);
                    return;
                }
                const std::string& name = m_stack[j].name;
                if (name == "table" || name == "html" || name == "template") return;
            }
            return;
        }
        // A special element's end tag looks for it in scope: an applet, caption, html, table,
        // cell, marquee, object or template above it hides it.
        if (k & kSpecial) {
            // Ends the element only when it is open in scope.
            for (size_t j = m_stack.size(); j-- > 0;) {
                if (m_stack[j].name == n) {
                    popTo(j);
                    return;
                }
                if (m_stack[j].kind & kScopeEnd) return;
            }
            return;
        }
        // Any other end tag pops to the nearest element of that name, unless a special element
        // stands above it, which hides it.
        for (size_t j = m_stack.size(); j-- > 0;) {
            if (m_stack[j].name == n) {
                popTo(j);
                return;
            }
            if (m_stack[j].kind & kSpecial) return;
        }
    }

    // The ends a start tag implies: an open paragraph, list item, cell or row, option.
    void impliedEnds(const std::string& n, unsigned k) {
        // The counter spares a search of the stack when no paragraph is open.
        if ((k & kClosesP) && m_openParagraphs > 0) closeInScope("p", kScopeEnd);
        // A list item ends an open one, looking past address, div and p but stopping at any other
        // special element.
        if (n == "li") closeListItem({"li"});
        else if (n == "dd" || n == "dt") closeListItem({"dd", "dt"});
        else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
            // A heading ends another heading only when that heading is the current element.
            if (!m_stack.empty() && m_stack.back().name.size() == 2 && m_stack.back().name[0] == 'h' &&
                m_stack.back().name[1] >= '1' && m_stack.back().name[1] <= '6')
                popTo(m_stack.size() - 1);
        } else if (n == "td" || n == "th" || n == "tr" || n == "tbody" || n == "thead" || n == "tfoot" ||
                   n == "caption" || n == "colgroup" || n == "col") {
            // A table part ends an open cell; any part but a cell also ends a row, and a
            // section-level part ends an open tbody, thead or tfoot, each search stopping at the
            // table.
            closeInTable({"td", "th"});
            if (n != "td" && n != "th") closeInTable({"tr"});
            if (n == "tbody" || n == "thead" || n == "tfoot" || n == "caption" || n == "colgroup")
                closeInTable({"tbody", "thead", "tfoot"});
        } else if (n == "option" || n == "optgroup") {
            // An option ends an open option; an optgroup also ends an open optgroup after that.
            if (!m_stack.empty() && m_stack.back().name == "option") popTo(m_stack.size() - 1);
            if (n == "optgroup" && !m_stack.empty() && m_stack.back().name == "optgroup") popTo(m_stack.size() - 1);
        }
    }

    // A search of the stack from the top, stopping at an element of stopKind or at a button, which
    // the paragraph search also stops at.
    void closeInScope(std::string_view name, unsigned stopKind) {
        for (size_t j = m_stack.size(); j-- > 0;) {
            if (m_stack[j].name == name) {
                popTo(j);
                return;
            }
            if ((m_stack[j].kind & stopKind) || m_stack[j].name == "button") return;
        }
    }

    // Stops at special elements other than address, div and p, which list items are looked for
    // past.
    void closeListItem(std::initializer_list<std::string_view> names) {
        for (size_t j = m_stack.size(); j-- > 0;) {
            for (std::string_view n : names)
                if (m_stack[j].name == n) {
                    popTo(j);
                    return;
                }
            const std::string& here = m_stack[j].name;
            if ((m_stack[j].kind & kSpecial) && here != "address" && here != "div" && here != "p") return;
        }
    }

    // Searches only within the nearest table, html or template.
    void closeInTable(std::initializer_list<std::string_view> names) {
        for (size_t j = m_stack.size(); j-- > 0;) {
            for (std::string_view n : names)
                if (m_stack[j].name == n) {
                    popTo(j);
                    return;
                }
            if (m_stack[j].name == "table" || m_stack[j].name == "html" || m_stack[j].name == "template") return;
        }
    }

    // The serial is m_open's size, so each push gets a new one; m_open grows by one per push and
    // is never shrunk, keeping old serials readable.
    void push(const std::string& n, unsigned k) {
        m_stack.push_back({n, k, m_open.size()});
        m_open.push_back(true);
        if (k & kForeign) ++m_foreign;
        if (n == "p") ++m_openParagraphs;
        if (n == "table") ++m_tables;
    }

    // Pops every frame at index j or above, marking each closed and keeping the counters in step
    // with push; a marker element also clears the list back to its marker.
    void popTo(size_t j) {
        while (m_stack.size() > j) {
            const Frame& f = m_stack.back();
            m_open[f.serial] = false;
            if (f.kind & kForeign) --m_foreign;
            if (f.name == "p") --m_openParagraphs;
            if (f.name == "table") --m_tables;
            const bool marker = f.kind & kMarker;
            m_stack.pop_back();
            if (marker) clearToMarker();
        }
    }

    // The end of the formatting element at list entry j. With a block opened inside it the parser
    // moves that block into a copy of the element and keeps both open, the copy in the list.
    void endFormatting(size_t j) {
        // Already closed: the entry is dropped and the stack is left alone.
        const size_t serial = m_list[j].serial;
        if (!m_open[serial]) {
            m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(j));
            return;
        }
        size_t at = m_stack.size();
        // An entry whose serial is open has its frame on the stack, since only popTo closes
        // serials, so this search finds it.
        while (at-- > 0 && m_stack[at].serial != serial) {}
        // With a special element above it the stack and list stay as they are: the element stays
        // open with its entry in the list.
        for (size_t k = at + 1; k < m_stack.size(); ++k)
            if (m_stack[k].kind & kSpecial) return;
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(j));
        popTo(at);
    }

    // Pops entries up to and including the last marker; on a list with no marker it empties the
    // list.
    void clearToMarker() {
        while (!m_list.empty()) {
            const bool marker = m_list.back().marker;
            m_list.pop_back();
            if (marker) return;
        }
    }

    // Counts the entries after the last marker, open or not.
    size_t formattingOpen() const {
        size_t n = 0;
        for (size_t j = m_list.size(); j-- > 0 && !m_list[j].marker;) ++n;
        return n;
    }

    // At most three entries with the same name and attributes stand in the list.
    void noahsArk(const std::string& n, std::string_view attrs) {
        // Attributes compare as raw text, so `class=x` and `class="x"` count as different entries.
        size_t same = 0, earliest = 0;
        for (size_t j = m_list.size(); j-- > 0 && !m_list[j].marker;)
            if (m_list[j].name == n && m_list[j].attrs == attrs) ++same, earliest = j;
        // With three matching entries, the earliest is erased, so at most three stand once the new
        // one is pushed.
        if (same >= 3) m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(earliest));
    }

    // The parser re-creates the formatting elements no longer open, from the last one open on.
    // Past the budget they are ended instead, before position at.
    void recreate(size_t at) {
        // Nothing to re-create when the list is empty, ends in a marker, or its last entry is
        // still open.
        if (m_list.empty() || m_list.back().marker || m_open[m_list.back().serial]) return;
        // Walks back to the first closed entry after the last open one or marker. Example:
        // [marker, b open, i closed, u closed] gives first at i, re-creating i and then u.
        size_t first = m_list.size() - 1;
        while (first > 0 && !m_list[first - 1].marker && !m_open[m_list[first - 1].serial]) --first;
        if (!m_spent) {
            size_t bytes = 0;
            // Each entry costs its name and attributes plus 2 for "<" and ">".
            for (size_t j = first; j < m_list.size(); ++j) bytes += m_list[j].name.size() + m_list[j].attrs.size() + 2;
            m_recreated += m_list.size() - first;
            m_recreatedBytes += bytes;
            // Once set, m_spent never clears, so every later re-creation takes the branch that
            // ends the entries.
            m_spent = m_recreated > TreeBounds::kMaxRecreated || m_recreatedBytes > TreeBounds::kMaxRecreatedBytes;
        }
        if (!m_spent) {
            for (size_t j = first; j < m_list.size(); ++j) {
                // The copy is pushed as a formatting element, and the entry now follows the copy's
                // serial.
                push(m_list[j].name, kFormatting);
                m_list[j].serial = m_stack.back().serial;
            }
            return;
        }
        // Past the budget, an end tag for each waiting entry is written before position at, last
        // first, and the entry is removed, so the parser removes them from its own list instead of
        // re-creating them.
        copyUpTo(at);
        while (m_list.size() > first) {
            m_out += "</" + m_list.back().name + ">";
            m_list.pop_back();
        }
    }

    // Copies the page up to the tag and moves past it, so the tag is left out of the output; false
    // tells markup the tag was not kept.
    bool drop(size_t at, size_t end) {
        copyUpTo(at);
        m_copied = end;
        return false;
    }

    // Needs at >= m_copied; any call marks the output as changed.
    void copyUpTo(size_t at) {
        m_out.append(m_s.substr(m_copied, at - m_copied));
        m_copied = at;
        m_changed = true;
    }

    std::string_view m_s;
    std::string m_out;
    // How much of the page is already in m_out.
    size_t m_copied = 0;
    bool m_changed = false;
    std::vector<Frame> m_stack;
    std::vector<bool> m_open; // by serial: whether that element is still open
    std::vector<Entry> m_list;
    // Open svg and math elements: while any is open, self-closing tags push nothing and raw-text
    // content is read as markup.
    size_t m_foreign = 0;
    size_t m_openParagraphs = 0; // spares the search of the stack at every block
    // Open tables: outside every table, table parts are ignored.
    size_t m_tables = 0;
    size_t m_recreated = 0, m_recreatedBytes = 0;
    bool m_spent = false;
};

} // namespace

std::optional<std::string> boundedMarkup(std::string_view html) { return Model(html).run(); }

} // namespace html
