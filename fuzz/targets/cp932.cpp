// The program's own text files are CP932: whatever bytes such a file holds decode to UTF-8, and
// the cuts and conversions keep their promises on any text.
#include "FuzzTarget.h"

#include "core/TextCodec.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

void run(std::string_view input) {
    std::string_view in = input;
    const size_t cut = fuzzing::takeByte(in);

    const std::string utf8 = core::fromCp932(in);
    require(validUtf8(utf8), "CP932 decodes to valid UTF-8");
    const std::string back = core::toCp932(utf8);
    require(core::cp932Size(utf8) == back.size(), "cp932Size is the size of the CP932 form");
    require(core::fromCp932(back) == core::fromCp932(core::toCp932(core::fromCp932(back))), "a second round trip is stable");

    const std::string prefix = core::cutToCp932Bytes(utf8, cut);
    require(core::cp932Size(prefix) <= cut, "a cut fits its bytes");
    require(utf8.compare(0, prefix.size(), prefix) == 0, "a cut is a prefix");

    // Arbitrary bytes taken as UTF-8, as text from a page or the clipboard arrives.
    core::toCp932(in);
    core::cutToCp932Bytes(in, cut);
    require(core::fromU32(core::toU32(utf8)) == utf8, "code points of valid UTF-8 give it back");
    core::splitLines(in);
    core::toCrLf(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 256 * 1024, 64}, data, size, run);
}
