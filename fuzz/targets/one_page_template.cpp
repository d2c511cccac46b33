// The one-page collection's block templates ([[Loop]], [[SiteName]], …) as the user writes them.
#include "FuzzTarget.h"

#include "publish/TopPage.h"

namespace {

// Names go out as stored; a banner is wrapped in an img tag.
struct Writer : publish::TopFieldWriter {
    std::string siteName(const publish::SiteRecord& s) const override { return s.siteName; }
    std::string siteBanner(const publish::SiteRecord& s) const override { return "<img src=\"" + s.bannerUrl + "\">"; }
};

void run(std::string_view input) {
    std::string_view in = input;
    // The low 6 bits give 0 to 63 sites and bit 6 the credit flag; the low 5 bits also give the
    // length for shortenSiteName. For example, 0x45 gives 5 sites, credit on and length 5.
    const uint8_t shape = fuzzing::takeByte(in);
    std::vector<publish::SiteRecord> sites;
    // Odd-numbered sites have the last field set to true.
    for (int i = 0; i < (shape & 63); ++i)
        sites.push_back({i + 1, "http://127.0.0.1/s" + std::to_string(i) + "/", "サイト" + std::to_string(i),
                         "", "b" + std::to_string(i) + ".gif", "", (i & 1) != 0});
    publish::CreditFlag credit{(shape & 64) != 0};
    publish::SiteCursor cursor{&sites, 0};
    Writer writer;
    publish::expandTemplate(credit, cursor, in, writer);
    publish::shortenSiteName(in.substr(0, 256), shape & 31, "...");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 400 ms, and 64 MiB plus 512 bytes per input byte.
    return fuzzing::judge({400, 64 * 1024 * 1024, 512}, data, size, run);
}
