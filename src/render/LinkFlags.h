#pragma once
// What a look at a partner page can say about its link back, each with a code that stays the same in
// reports and history, and a one-line Japanese text for the tooltip and the history views.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
struct LinkFacts;
}

namespace render {

// The order here is the order a list is written and shown in: first what the rendered look finds,
// then what the worker already knew. Append new flags at the end of their group; codes never change.
enum class Flag : std::uint8_t {
    Hidden,       // "hidden": no link back remains that a visitor can see
    Script,       // "script": the link exists only after the page's scripts ran
    Frame,        // "frame": the link is only inside a frame
    Noscript,     // "noscript": the link is only inside <noscript>
    Cloaked,      // "cloaked": a crawler is served another source as to the link
    RedirectLink, // "redirect-link": the link reaches the own site through redirects
    Elsewhere,    // "elsewhere": the link's redirects end outside the own site
    Canonical,    // "canonical": the page names another page as its canonical one
    Refresh,      // "refresh": the page sends its visitors on at once
    Nofollow,     // "nofollow": rel="nofollow" on the link, or nofollow for the whole page
    Sponsored,    // "sponsored": rel="sponsored" on the link
    Ugc,          // "ugc": rel="ugc" on the link
    Noindex,      // "noindex": the page keeps itself out of search engines
    Robots,       // "robots": robots.txt shuts search engines out of the page
    Moved,        // "moved": the page itself was redirected to another host
};
inline constexpr int kFlagCount = 15;

std::string_view flagCode(Flag f);
std::optional<Flag> flagFromCode(std::string_view code); // exact, lower-case code
std::string_view flagText(Flag f);                       // Japanese, one line

// A set of flags, always listed in the enum's order.
class FlagSet {
public:
    FlagSet() = default;
    FlagSet(std::initializer_list<Flag> flags);
    void add(Flag f) { m_bits |= bit(f); }
    void add(FlagSet other) { m_bits |= other.m_bits; }
    bool has(Flag f) const { return (m_bits & bit(f)) != 0; }
    bool empty() const { return m_bits == 0; }
    std::vector<Flag> list() const;
    bool operator==(const FlagSet&) const = default;

private:
    static std::uint32_t bit(Flag f) { return std::uint32_t{1} << static_cast<unsigned>(f); }
    std::uint32_t m_bits = 0;
};

// "hidden,script": the codes joined by commas, in the enum's order; empty for no flag.
std::string formatFlags(FlagSet flags);

struct ParsedFlags {
    FlagSet flags;
    // Codes this program does not know (written by a newer one), kept so that they are not lost
    // when a list is read and written again.
    std::vector<std::string> unknown;
};
// Reads a list written by formatFlags, forgiving blanks for commas or beside them, empty entries
// and repeats; never fails.
ParsedFlags parseFlags(std::string_view text);
// formatFlags, followed by the unknown codes as they were read.
std::string formatFlags(const ParsedFlags& parsed);

// A site is honest when its link back was found and nothing keeps a visitor from seeing it or a
// search engine from counting it. Flags that only say how the link is made (script, frame,
// noscript, redirect-link, moved) leave it honest.
bool isHonest(bool found, FlagSet flags);

// The flags the worker's facts already carry. checkedUrl is the address the worker was sent to:
// "moved" when its redirects ended on another host.
FlagSet flagsFromFacts(const core::LinkFacts& facts, std::string_view checkedUrl);

} // namespace render
