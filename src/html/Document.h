#pragma once
// The off-screen HTML document: an HTML5 tree (gumbo) of a page already decoded to UTF-8, with the
// page's own address to make link targets absolute. No script ever runs and nothing is fetched.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace html {

// One `a` or `area` element as the link searches, the overlay and the web import see it.
struct AnchorRecord {
    std::string tagName;            // "a" or "area"
    bool hasHref = false;           // only elements with a target are links
    std::string href;               // absolute target (against the page address and <base href>)
    std::string text;               // rendered text, white space collapsed as a browser's innerText
    std::string innerHtml;          // serialised children
    std::string firstChildName;     // DOM node name of the first child node ("IMG", "#text"), or empty
    std::string firstChildAlt;      // its alt attribute, when it has one
    std::vector<std::string> childAlts; // alt of each child element that carries one, in order
    std::string rel;                // the rel attribute as written
};

// What one parse may take. The parser has no bound of its own on the tree a page makes it build
// (formatting elements re-created at every block, scope checks through a deep stack, attributes
// compared with every earlier one), so it runs on a heap of its own and under a CPU-time budget;
// past either the tree is dropped whole and the page is read by a linear scan of its tags instead.
struct ParseBudget {
    static constexpr size_t kMaxHeapBytes = 192 * 1024 * 1024;
    static constexpr long long kMaxCpuMilliseconds = 1500;
    size_t heapBytes = kMaxHeapBytes;
    long long cpuMilliseconds = kMaxCpuMilliseconds;
    // What a page of this many bytes may take: a fixed part and a part per byte (several times what
    // an ordinary page's tree takes), up to the maximum, so that a small page that goes quadratic is
    // stopped early rather than at what the largest page may take.
    static ParseBudget forPage(size_t bytes);
};

class ParseArena;

class Document {
public:
    // Parses UTF-8 text. pageUrl is the address the page came from, after redirects. The budget
    // is the page's own (ParseBudget::forPage) unless one is given.
    Document(std::string utf8, std::string pageUrl);
    Document(std::string utf8, std::string pageUrl, ParseBudget budget);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // An empty page (no content in head or body) is not a usable document.
    bool isEmpty() const;
    // True when the page was past the parse's memory or time budget: its tree was dropped and
    // what the searches see (anchors, title, metas, base) was read by a linear scan of its tags.
    bool readRoughly() const { return m_rough; }

    // Every `a` and `area` element in document order (with or without a target).
    std::vector<AnchorRecord> anchors() const;
    // The same records one at a time, each built when visited, until visit returns false. When
    // wanted is given, an anchor it refuses (seeing only tag name, hasHref and href) is skipped
    // before its text and markup are made.
    using AnchorFilter = std::function<bool(const AnchorRecord&)>;
    void forEachAnchor(const std::function<bool(const AnchorRecord&)>& visit, const AnchorFilter& wanted = {}) const;

    // The base address links resolve against: <base href> resolved against the page address.
    const std::string& baseUrl() const { return m_baseUrl; }
    std::string title() const;
    // content of the first <meta> whose name, lower-cased, equals name (lower case); empty if none.
    std::string metaContent(std::string_view name) const;
    // Every <meta> with a name, in document order: its name lower-cased and its content.
    std::vector<std::pair<std::string, std::string>> namedMetas() const;

    // An anchor's text and inner HTML are cut after kAnchorTextLimit bytes; once the snapshot holds
    // kSnapshotBudget bytes of them, further anchors get kAnchorTextLimitSpent. Anchors nested
    // through table cells would otherwise grow the snapshot with the square of the page size.
    static constexpr size_t kAnchorTextLimit = 16 * 1024;
    static constexpr size_t kAnchorTextLimitSpent = 512;
    static constexpr size_t kSnapshotBudget = 16 * 1024 * 1024;

private:
    std::string m_text; // gumbo's tree points into it
    std::string m_pageUrl;
    std::string m_baseUrl;
    GumboInternalOutput* m_output = nullptr;
    GumboInternalNode* m_root = nullptr;
    std::unique_ptr<ParseArena> m_arena; // owns every byte of the tree
    bool m_rough = false;

    void load(const ParseBudget& budget);
    bool parseWithin(const char* text, size_t size, const ParseBudget& budget);
};

// Rendered text and serialised inner HTML of one node (exposed for tests and other readers).
std::string renderedText(const GumboInternalNode* node, size_t limit = Document::kAnchorTextLimit);
std::string innerHtml(const GumboInternalNode* node, size_t limit = Document::kAnchorTextLimit);

} // namespace html
