// Banner headers: the pixel size read from a file's first bytes.
#include "FuzzTarget.h"

#include "publish/ImageSize.h"

namespace {

void run(std::string_view input) {
    const std::string path = fuzzing::scratchFile("banner", input);
    publish::getImageSize(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 256 * 1024, 16}, data, size, run);
}
