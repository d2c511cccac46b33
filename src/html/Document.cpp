#include "html/Document.h"

#include "html/RoughScan.h"
#include "html/Url.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace html {

namespace {

bool isElement(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }
// What a <template> holds is a fragment kept for scripts, never shown: no link, title or meta of
// the page is in it.
bool isTemplate(const GumboNode* n) { return n->type == GUMBO_NODE_TEMPLATE; }
bool isText(const GumboNode* n) {
    return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}
const GumboVector* childrenOf(const GumboNode* n) {
    if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
    if (isElement(n)) return &n->v.element.children;
    return nullptr;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string tagName(const GumboNode* n) {
    const GumboElement& e = n->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    if (!piece.data || piece.length == 0) return {};
    gumbo_tag_from_original_text(&piece);
    return lowerAscii(std::string(piece.data, piece.length));
}

const char* attribute(const GumboNode* n, const char* name) {
    if (!isElement(n)) return nullptr;
    const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? a->value : nullptr;
}

bool isTag(const GumboNode* n, GumboTag tag) {
    return isElement(n) && n->v.element.tag == tag && n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Cuts s to at most limit bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string& s, size_t limit) {
    if (s.size() <= limit) return;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

// Visits the subtree below root in document order without recursion: enter(node) returns whether
// to descend; leave(node) follows the node's children. Stops when stop() turns true.
template <class Enter, class Leave, class Stop>
void walk(const GumboNode* root, Enter enter, Leave leave, Stop stop) {
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack;
    if (const GumboVector* kids = childrenOf(root); kids && kids->length) stack.push_back({root, 0});
    while (!stack.empty()) {
        if (stop()) return;
        Frame& f = stack.back();
        const GumboVector* kids = childrenOf(f.node);
        if (f.next >= kids->length) {
            const GumboNode* done = f.node;
            stack.pop_back();
            if (done != root) leave(done);
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(kids->data[f.next++]);
        if (enter(child)) {
            const GumboVector* ck = childrenOf(child);
            if (ck && ck->length) stack.push_back({child, 0});
            else leave(child);
        }
    }
}

bool isBlock(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_LI: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
    case GUMBO_TAG_FORM: case GUMBO_TAG_CENTER: case GUMBO_TAG_HR: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGURE: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_DIR: case GUMBO_TAG_MENU: case GUMBO_TAG_BODY: case GUMBO_TAG_LEGEND:
        return true;
    default:
        return false;
    }
}

bool isUnrendered(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_META: case GUMBO_TAG_LINK: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED:
        return true;
    default:
        return false;
    }
}

bool isVoid(GumboTag t) {
    switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
    case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_FRAME: case GUMBO_TAG_KEYGEN:
        return true;
    default:
        return false;
    }
}

bool rawTextParent(const GumboNode* n) {
    if (!n || !isElement(n)) return false;
    switch (n->v.element.tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

void appendEscaped(std::string& out, const char* s, bool attributeMode) {
    for (const char* p = s; *p; ++p) {
        const char c = *p;
        if (c == '&') out += "&amp;";
        else if (c == '\xC2' && p[1] == '\xA0') {
            out += "&nbsp;";
            ++p;
        } else if (attributeMode && c == '"') out += "&quot;";
        else if (!attributeMode && c == '<') out += "&lt;";
        else if (!attributeMode && c == '>') out += "&gt;";
        else out += c;
    }
}

bool isCollapsible(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Rendered-text builder: white space runs collapse to one blank, block boundaries and <br> give
// line breaks, and blanks next to a line break disappear.
struct TextBuilder {
    std::string out;
    int preDepth = 0;
    bool lineStart = false; // white space right after a block boundary is not rendered

    void lineBreak() {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty() && out.back() != '\n') out += '\n';
        lineStart = true;
    }
    void forcedBreak() {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        lineStart = true;
    }
    void text(const char* s) {
        for (const char* p = s; *p; ++p) {
            if (preDepth > 0) {
                if (*p != '\r') out += *p;
                lineStart = false;
            } else if (isCollapsible(*p)) {
                if (!lineStart && (out.empty() || out.back() != ' ')) out += ' ';
            } else {
                out += *p;
                lineStart = false;
            }
        }
    }
    std::string finish() {
        // Line breaks at the ends are layout, not text; a blank at the ends is kept (untrimmed).
        size_t b = 0;
        while (b < out.size() && out[b] == '\n') ++b;
        size_t e = out.size();
        while (e > b && out[e - 1] == '\n') --e;
        return out.substr(b, e - b);
    }
};

} // namespace

std::string renderedText(const GumboNode* node, size_t limit) {
    TextBuilder tb;
    size_t visited = 0; // elements without text still cost time: bounded as well
    walk(
        node,
        [&](const GumboNode* n) {
            if (isText(n)) {
                tb.text(n->v.text.text);
                return false;
            }
            if (!isElement(n)) return false;
            const GumboTag t = n->v.element.tag;
            if (isUnrendered(t)) return false;
            if (t == GUMBO_TAG_BR) {
                tb.forcedBreak();
                return false;
            }
            if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
                if (!tb.out.empty() && tb.out.back() != '\n' && tb.out.back() != ' ') tb.out += ' ';
            }
            if (isBlock(t)) tb.lineBreak();
            if (t == GUMBO_TAG_PRE) ++tb.preDepth;
            return true;
        },
        [&](const GumboNode* n) {
            if (!isElement(n)) return;
            const GumboTag t = n->v.element.tag;
            if (t == GUMBO_TAG_PRE) --tb.preDepth;
            if (isBlock(t)) tb.lineBreak();
        },
        [&] { return tb.out.size() > limit || ++visited > limit; });
    std::string s = tb.finish();
    cutUtf8(s, limit);
    return s;
}

std::string innerHtml(const GumboNode* node, size_t limit) {
    std::string out;
    walk(
        node,
        [&](const GumboNode* n) {
            switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
                if (rawTextParent(n->parent)) out += n->v.text.text;
                else appendEscaped(out, n->v.text.text, false);
                return false;
            case GUMBO_NODE_CDATA:
                out += "<![CDATA[";
                out += n->v.text.text;
                out += "]]>";
                return false;
            case GUMBO_NODE_COMMENT:
                out += "<!--";
                out += n->v.text.text;
                out += "-->";
                return false;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                out += '<';
                out += tagName(n);
                const GumboVector& attrs = n->v.element.attributes;
                for (unsigned i = 0; i < attrs.length; ++i) {
                    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
                    out += ' ';
                    out += a->name;
                    out += "=\"";
                    appendEscaped(out, a->value, true);
                    out += '"';
                }
                out += '>';
                return !isVoid(n->v.element.tag);
            }
            default:
                return false;
            }
        },
        [&](const GumboNode* n) {
            if (!isElement(n) || isVoid(n->v.element.tag)) return;
            out += "</";
            out += tagName(n);
            out += '>';
        },
        [&] { return out.size() > limit; });
    cutUtf8(out, limit);
    return out;
}

// The parser's heap: every block it takes is counted and linked, so that a parse past its budget
// can be left at once and all it built freed without walking a tree that may be half made.
class ParseArena {
public:
    ParseArena() = default;
    ~ParseArena() { release(); }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // Armed for the length of one parse: past the budget, allocate() leaves the parse through it.
    std::jmp_buf* escape = nullptr;

    void start(const ParseBudget& budget) {
        m_budget = budget;
        m_calls = 0;
        m_cpuStart = threadCpuNanoseconds();
    }

    static void* allocate(void* self, size_t size) { return static_cast<ParseArena*>(self)->take(size); }
    static void deallocate(void* self, void* p) { static_cast<ParseArena*>(self)->give(p); }

    // Frees every block at once; the tree must not be touched afterwards.
    void release() {
        for (Header* h = m_head; h;) {
            Header* next = h->next;
            std::free(h);
            h = next;
        }
        m_head = nullptr;
        m_live = 0;
    }

private:
    struct alignas(std::max_align_t) Header {
        Header* prev;
        Header* next;
        size_t size;
    };
    // Reading the clock costs more than most of the parser's allocations; every sixteenth is
    // checked. The parser allocates for every tag and text run, so no long stretch of its work
    // goes unchecked.
    static constexpr unsigned kClockEvery = 16;

    static long long threadCpuNanoseconds() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    // The parser only allocates inside a parse, where escape is armed.
    [[noreturn]] void spent() {
        if (!escape) std::abort();
        std::longjmp(*escape, 1);
    }

    void* take(size_t size) {
        const size_t total = sizeof(Header) + size;
        if (escape) {
            if (total > m_budget.heapBytes || m_live > m_budget.heapBytes - total) spent();
            if (++m_calls % kClockEvery == 0 &&
                threadCpuNanoseconds() - m_cpuStart > m_budget.cpuMilliseconds * 1'000'000)
                spent();
        }
        auto* h = static_cast<Header*>(std::malloc(total));
        if (!h) spent(); // memory that ran out is a budget reached early

        h->prev = nullptr;
        h->next = m_head;
        h->size = total;
        if (m_head) m_head->prev = h;
        m_head = h;
        m_live += total;
        return h + 1;
    }

    void give(void* p) {
        if (!p) return;
        Header* h = static_cast<Header*>(p) - 1;
        if (h->prev) h->prev->next = h->next;
        else m_head = h->next;
        if (h->next) h->next->prev = h->prev;
        m_live -= h->size;
        std::free(h);
    }

    ParseBudget m_budget;
    Header* m_head = nullptr;
    size_t m_live = 0;
    unsigned m_calls = 0;
    long long m_cpuStart = 0;
};

// Runs the parse with the arena armed; false when it went past the budget (the arena then holds
// nothing). Nothing with a destructor lives in this frame, so leaving it by longjmp is sound.
bool Document::parseWithin(const char* text, size_t size, const ParseBudget& budget) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // errors of a hostile page would only cost memory
    options.allocator = &ParseArena::allocate;
    options.deallocator = &ParseArena::deallocate;
    options.userdata = m_arena.get();
    std::jmp_buf escape;
    m_arena->escape = &escape;
    m_arena->start(budget);
    if (setjmp(escape) != 0) {
        m_arena->escape = nullptr;
        m_arena->release();
        m_output = nullptr;
        return false;
    }
    GumboOutput* output = gumbo_parse_with_options(&options, text, size);
    m_arena->escape = nullptr;
    m_output = output;
    return true;
}

ParseBudget ParseBudget::forPage(size_t bytes) {
    ParseBudget b;
    b.heapBytes = std::min(kMaxHeapBytes, 16 * 1024 * 1024 + 64 * bytes);
    b.cpuMilliseconds = std::min<long long>(kMaxCpuMilliseconds, 300 + static_cast<long long>(bytes / 1000));
    return b;
}

Document::Document(std::string utf8, std::string pageUrl)
    : m_text(std::move(utf8)), m_pageUrl(std::move(pageUrl)), m_arena(std::make_unique<ParseArena>()) {
    load(ParseBudget::forPage(m_text.size()));
}

Document::Document(std::string utf8, std::string pageUrl, ParseBudget budget)
    : m_text(std::move(utf8)), m_pageUrl(std::move(pageUrl)), m_arena(std::make_unique<ParseArena>()) {
    load(budget);
}

void Document::load(const ParseBudget& budget) {
    if (!parseWithin(m_text.data(), m_text.size(), budget)) {
        // The links are read by a scan of the tags that costs one pass over the page; what it
        // finds is put as flat markup, whose parse is linear in its size and no larger than the
        // page's: the ordinary budget holds it.
        m_rough = true;
        m_text = roughMarkup(m_text);
        if (!parseWithin(m_text.data(), m_text.size(), ParseBudget{})) m_text.clear();
    }
    m_root = m_output ? m_output->document : nullptr;

    m_baseUrl = m_pageUrl;
    if (!m_root) return;
    bool found = false;
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (!isElement(n)) return false;
            if (isTemplate(n)) return false;
            if (isTag(n, GUMBO_TAG_BASE)) {
                if (const char* href = attribute(n, "href")) {
                    // A base a browser cannot parse leaves the page's own address as the base.
                    if (auto base = UrlResolver(m_pageUrl).parse(href)) m_baseUrl = *base;
                    found = true;
                }
                return false;
            }
            return true;
        },
        [](const GumboNode*) {}, [&] { return found; });
}

// The tree is freed with its arena, block by block: gumbo's own free recurses through the tree,
// which a page nested a few hundred thousand levels deep would turn into a stack overflow.
Document::~Document() = default;

bool Document::isEmpty() const {
    // A page past the budget is not empty, even when the scan found nothing the searches read.
    if (m_rough) return false;
    if (!m_root) return true;
    bool content = false;
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
                content = true;
                return false;
            }
            if (!isElement(n)) return false;
            const GumboTag t = n->v.element.tag;
            if (t == GUMBO_TAG_HTML || t == GUMBO_TAG_HEAD || t == GUMBO_TAG_BODY) return true;
            content = true;
            return false;
        },
        [](const GumboNode*) {}, [&] { return content; });
    return !content;
}

std::vector<AnchorRecord> Document::anchors() const {
    std::vector<AnchorRecord> records;
    forEachAnchor([&](const AnchorRecord& r) {
        records.push_back(r);
        return true;
    });
    return records;
}

void Document::forEachAnchor(const std::function<bool(const AnchorRecord&)>& visit, const AnchorFilter& wanted) const {
    if (!m_root) return;
    const UrlResolver resolver(m_baseUrl);
    size_t spent = 0;
    bool stopped = false;
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (!isElement(n)) return false;
            if (isTemplate(n)) return false;
            if (!isTag(n, GUMBO_TAG_A) && !isTag(n, GUMBO_TAG_AREA)) return true;
            AnchorRecord r;
            r.tagName = n->v.element.tag == GUMBO_TAG_A ? "a" : "area";
            if (const char* href = attribute(n, "href")) {
                r.hasHref = true;
                r.href = resolver.resolve(href);
            }
            if (const char* rel = attribute(n, "rel")) r.rel = rel;
            const size_t limit = spent < kSnapshotBudget ? kAnchorTextLimit : kAnchorTextLimitSpent;
            r.text = renderedText(n, limit);
            r.innerHtml = innerHtml(n, limit);
            spent += r.text.size() + r.innerHtml.size();
            const GumboVector& kids = n->v.element.children;
            bool firstSeen = false;
            for (unsigned i = 0; i < kids.length; ++i) {
                const auto* c = static_cast<const GumboNode*>(kids.data[i]);
                // Old engines kept no white-space-only text nodes; the first child is the first
                // one an author sees.
                if (!firstSeen && c->type != GUMBO_NODE_WHITESPACE) {
                    firstSeen = true;
                    if (isElement(c)) {
                        std::string name = tagName(c);
                        for (char& ch : name)
                            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                        r.firstChildName = name;
                        if (const char* alt = attribute(c, "alt")) r.firstChildAlt = alt;
                    } else if (c->type == GUMBO_NODE_COMMENT) {
                        r.firstChildName = "#comment";
                    } else {
                        r.firstChildName = "#text";
                    }
                }
                if (isElement(c))
                    if (const char* alt = attribute(c, "alt")) r.childAlts.emplace_back(alt);
            }
            stopped = !visit(r);
            return true; // an anchor can hold others (through table cells)
        },
        [](const GumboNode*) {}, [&] { return stopped; });
}

std::string Document::title() const {
    std::string t;
    bool found = false;
    if (!m_root) return t;
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (!isElement(n)) return false;
            if (isTemplate(n)) return false;
            if (isTag(n, GUMBO_TAG_TITLE)) {
                found = true;
                TextBuilder tb;
                for (unsigned i = 0; i < n->v.element.children.length; ++i) {
                    const auto* c = static_cast<const GumboNode*>(n->v.element.children.data[i]);
                    if (isText(c)) tb.text(c->v.text.text);
                }
                t = tb.out;
                return false;
            }
            return n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
        },
        [](const GumboNode*) {}, [&] { return found; });
    size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

std::string Document::metaContent(std::string_view name) const {
    std::string content;
    bool found = false;
    if (!m_root) return content;
    const std::string wanted = lowerAscii(std::string(name));
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (!isElement(n)) return false;
            if (isTemplate(n)) return false;
            if (isTag(n, GUMBO_TAG_META)) {
                const char* nm = attribute(n, "name");
                if (nm && lowerAscii(nm) == wanted) {
                    found = true;
                    const char* c = attribute(n, "content");
                    content = c ? c : "";
                }
                return false;
            }
            return true;
        },
        [](const GumboNode*) {}, [&] { return found; });
    return content;
}

std::vector<std::pair<std::string, std::string>> Document::namedMetas() const {
    std::vector<std::pair<std::string, std::string>> metas;
    if (!m_root) return metas;
    walk(
        m_root,
        [&](const GumboNode* n) {
            if (!isElement(n)) return false;
            if (isTemplate(n)) return false;
            if (isTag(n, GUMBO_TAG_META)) {
                if (const char* name = attribute(n, "name")) {
                    const char* content = attribute(n, "content");
                    metas.emplace_back(lowerAscii(name), content ? content : "");
                }
                return false;
            }
            return true;
        },
        [](const GumboNode*) {}, [] { return false; });
    return metas;
}

} // namespace html
