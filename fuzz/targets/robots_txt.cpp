// robots.txt as a partner's host answers it, the address checked against its rules, and the answer
// kept for the rest of a check run.
#include "FuzzTarget.h"

#include "fetch/RobotsTxt.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 3);
    fetch::RobotsGroup group = fetch::parseRobotsTxt(parts[0]);
    fetch::RobotsAnswer answer{true, std::move(group.rules), std::move(group.agent)};
    const std::string url = parts[1].empty() ? "http://127.0.0.1/dir/page.html" : std::string(parts[1].substr(0, 2048));
    fetch::robotsAllow(answer.rules, fetch::robotsPath(url));

    const std::string origin = fetch::robotsOrigin(url);
    if (!origin.empty()) {
        const auto back = fetch::parseRobotsCache(fetch::robotsCacheBytes(origin, answer), origin);
        if (!back || !(*back == answer)) {
            std::fprintf(stderr, "a kept robots.txt answer reads back different\n");
            std::abort();
        }
    }
    fetch::parseRobotsCache(parts[2], origin.empty() ? "http://127.0.0.1:80" : origin);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 1024 * 1024, 256}, data, size, run);
}
