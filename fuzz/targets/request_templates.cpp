// Listing-request and reply letters: the user's template files (CP932 or UTF-8, written by any
// editor) filled with a site's values, and the tag marking of the editor.
#include "FuzzTarget.h"

#include "checkbrowser/RequestTemplates.h"

#include <cstdio>
#include <cstdlib>

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 3);
    const auto text = checkbrowser::readTemplateFile(fuzzing::scratchFile("irai_mail.txt", parts[0]));
    checkbrowser::TemplateValues v;
    v.siteName = QString::fromUtf8(parts[1].data(), static_cast<qsizetype>(parts[1].size()));
    v.siteUrl = "http://127.0.0.1/";
    v.genreName = QString::fromUtf8(parts[2].data(), static_cast<qsizetype>(parts[2].size()));
    v.genreFileName = "link.html";
    v.siteRank = 3;
    const QString filled = checkbrowser::fillTemplate(text.text, v);
    checkbrowser::characterCount(filled);
    for (const QString& t : {text.text, filled}) {
        for (const auto& [start, length] : checkbrowser::tagSpans(t)) {
            if (start < 0 || length < 0 || start + length > t.size()) {
                std::fprintf(stderr, "a tag span lies outside its text\n");
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 1024 * 1024, 512}, data, size, run);
}
