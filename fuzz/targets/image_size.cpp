// Banner headers: the pixel size read from a file's first bytes.
#include "FuzzTarget.h"

#include "publish/ImageSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::CostGuard guard({5, 5, 256 * 1024, 16}, size);
    const std::string path = fuzzing::scratchFile("banner", {reinterpret_cast<const char*>(data), size});
    publish::getImageSize(path);
    return 0;
}
