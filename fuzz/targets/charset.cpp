// A partner page's bytes: the charset chosen from its header, <meta> and content, and the decoding.
#include "FuzzTarget.h"

#include "fetch/Charset.h"

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 2);
    const std::string_view contentType = parts[0].substr(0, 512), page = parts[1];
    fetch::charsetFromContentType(contentType);
    fetch::charsetFromMeta(page);
    fetch::iconvName(contentType);
    const std::string chosen = fetch::choosePageCharset(page, contentType);
    fetch::decodeToUtf8(page, chosen.empty() ? "CP932" : chosen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 1024 * 1024, 64}, data, size, run);
}
