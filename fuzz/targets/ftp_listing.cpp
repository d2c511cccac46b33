// A server's folder listings (MLSD, and LIST in Unix or DOS form) and the names shown from them.
#include "FuzzTarget.h"

#include "publish/FtpSession.h"

#include <cstdio>
#include <cstdlib>

namespace {

void run(std::string_view input) {
    const std::string_view text = input;
    for (const auto& entries : {publish::parseMlsd(text), publish::parseList(text)}) {
        for (const auto& e : entries) {
            // Nothing in a listing may name a place outside the folder it lists.
            if (!publish::isPlainRemoteName(e.name)) {
                std::fprintf(stderr, "a listing gave the name \"%s\"\n", e.name.c_str());
                std::abort();
            }
            publish::shownRemoteName(e.name);
        }
    }
    publish::shownRemotePath(text.substr(0, 4096));
    publish::splitHostPort(text.substr(0, 512));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 512 * 1024, 128}, data, size, run);
}
