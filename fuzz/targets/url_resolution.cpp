// Link targets resolved against a page address (and its <base href>), and the origin and path the
// robots.txt check takes from an address; an address against the own-site pattern.
#include "FuzzTarget.h"

#include "core/Pattern.h"
#include "fetch/RobotsTxt.h"
#include "html/Url.h"

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 2);
    const std::string resolved = html::resolveUrl(parts[0], parts[1]);
    html::UrlResolver resolver(parts[0]);
    resolver.resolve(parts[1]);
    resolver.resolve(resolved);
    fetch::robotsOrigin(resolved);
    fetch::robotsPath(resolved);
    fetch::robotsOrigin(parts[1]);
    fetch::robotsPath(parts[1]);
    core::patternMatch(resolved, parts[1].substr(0, 512));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 512 * 1024, 64}, data, size, run);
}
