/*
 * Maps each flag to its stable code and Japanese text through one table indexed by the enum, and
 * keeps a set of flags as bits in that same order. formatFlags writes a list and parseFlags reads
 * it back, keeping unknown codes so that the ParsedFlags overload of formatFlags writes them after
 * the known ones. isHonest weighs a set against the flags that hide a link or stop it counting,
 * and flagsFromFacts derives the flags the worker's own facts already show.
 */
#include "render/LinkFlags.h"

#include "core/WorkerJob.h"
#include "render/PageAddress.h"

#include <algorithm>
#include <array>

namespace render {

namespace {

struct FlagInfo {
    std::string_view code;
    std::string_view text;
};

// Indexed by the enum. The codes of the worker's facts are the words it already uses (rel tokens,
// robots directives); the texts say what the webmaster would see on the page.
constexpr std::array<FlagInfo, kFlagCount> kFlags = {{
    {"hidden", "リンクはありますが、訪問者には見えません（非表示、大きさがない、背景と同じ色など）"},
    {"script", "リンクはページのスクリプトが書き込んだものです（ページのソースにはありません）"},
    {"frame", "リンクはページの中のフレームにだけあります"},
    {"noscript", "リンクは <noscript> の中にだけあります（スクリプトが動くブラウザーには表示されません）"},
    {"cloaked", "検索エンジンのクローラーには、リンクについて別の内容のページが返されています"},
    {"redirect-link", "リンクは転送（ジャンプ用のスクリプトや短縮URL）を経て自サイトに届きます"},
    {"elsewhere", "リンクの転送先が自サイトではありません"},
    {"canonical", "ページが別のページを正規のページ（canonical）に指定しています"},
    {"refresh", "ページを開くとすぐに別のページへ移ります"},
    {"nofollow", "リンクかページ全体に nofollow が付いています（検索エンジンには評価されません）"},
    {"sponsored", "リンクに rel=\"sponsored\" が付いています（広告として扱われ、評価されません）"},
    {"ugc", "リンクに rel=\"ugc\" が付いています（利用者の投稿として扱われます）"},
    {"noindex", "ページが noindex です（検索エンジンに登録されません）"},
    {"robots", "robots.txt がこのページへのアクセスを禁止しています"},
    {"moved", "ページが別のホストへ転送されています"},
}};
static_assert(static_cast<int>(Flag::Moved) + 1 == kFlagCount);
// Catches a table shorter than kFlagCount: entries left out would be value-initialised with empty
// code and text.
static_assert(std::ranges::none_of(kFlags, [](const FlagInfo& f) { return f.code.empty() || f.text.empty(); }),
              "a flag without its code or text");

} // namespace

std::string_view flagCode(Flag f) { return kFlags[static_cast<size_t>(f)].code; }

std::string_view flagText(Flag f) { return kFlags[static_cast<size_t>(f)].text; }

// Linear search; the index found is cast back to the enum because the table's order is the enum's.
std::optional<Flag> flagFromCode(std::string_view code) {
    for (size_t i = 0; i < kFlags.size(); ++i)
        if (kFlags[i].code == code) return static_cast<Flag>(i);
    return std::nullopt;
}

FlagSet::FlagSet(std::initializer_list<Flag> flags) {
    for (Flag f : flags) add(f);
}

// Walking bits 0 to kFlagCount-1 yields the enum's order, whatever order the flags were added in.
std::vector<Flag> FlagSet::list() const {
    std::vector<Flag> out;
    for (int i = 0; i < kFlagCount; ++i)
        if (has(static_cast<Flag>(i))) out.push_back(static_cast<Flag>(i));
    return out;
}

std::string formatFlags(FlagSet flags) {
    std::string out;
    for (Flag f : flags.list()) {
        if (!out.empty()) out += ',';
        out += flagCode(f);
    }
    return out;
}

ParsedFlags parseFlags(std::string_view text) {
    ParsedFlags parsed;
    while (!text.empty()) {
        // No code holds a blank: a list typed with blanks between its codes reads as well.
        const size_t end = text.find_first_of(", \t\r\n");
        const std::string_view code = text.substr(0, end);
        // Drops the separator as well; with no separator left the rest becomes empty and the loop
        // ends after this code.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Two separators in a row, as in "hidden, script", leave an empty code that is skipped.
        if (code.empty()) continue;
        if (const std::optional<Flag> f = flagFromCode(code)) {
            parsed.flags.add(*f);
        } else if (std::find(parsed.unknown.begin(), parsed.unknown.end(), code) == parsed.unknown.end()) {
            parsed.unknown.emplace_back(code);
        }
    }
    return parsed;
}

std::string formatFlags(const ParsedFlags& parsed) {
    std::string out = formatFlags(parsed.flags);
    // Example: flags {Hidden} with unknown {"zz"} gives "hidden,zz".
    for (const std::string& code : parsed.unknown) out += (out.empty() ? "" : ",") + code;
    return out;
}

bool isHonest(bool found, FlagSet flags) {
    // Script, Frame, Noscript, RedirectLink and Moved are absent here, so on their own they never
    // make a site dishonest.
    static const FlagSet kDishonest = {Flag::Hidden,    Flag::Cloaked,  Flag::Elsewhere, Flag::Canonical,
                                       Flag::Refresh,   Flag::Noindex,  Flag::Robots,    Flag::Nofollow,
                                       Flag::Sponsored, Flag::Ugc};
    // A link that was not found is never honest, even with no flags at all.
    if (!found) return false;
    for (Flag f : flags.list())
        if (kDishonest.has(f)) return false;
    return true;
}

FlagSet flagsFromFacts(const core::LinkFacts& facts, std::string_view checkedUrl) {
    FlagSet flags;
    // Tokens are compared exactly, so only the lower-case spellings set a flag.
    for (const std::string& token : facts.rel) {
        if (token == "nofollow") flags.add(Flag::Nofollow);
        if (token == "sponsored") flags.add(Flag::Sponsored);
        if (token == "ugc") flags.add(Flag::Ugc);
    }
    // A page-wide nofollow sets the same flag as the rel token.
    if (facts.nofollow) flags.add(Flag::Nofollow);
    if (facts.noindex) flags.add(Flag::Noindex);
    if (facts.robotsTxt == core::LinkFacts::Robots::Disallowed) flags.add(Flag::Robots);
    if (facts.redirects > 0) {
        const std::optional<std::string> from = pageHost(checkedUrl), to = pageHost(facts.finalUrl);
        if (from && to && *from != *to) flags.add(Flag::Moved);
    }
    return flags;
}

} // namespace render
