// The check browser's input items as kept in data.ini ("[LMBR]" for each line break).
#include "FuzzTarget.h"

#include "checkbrowser/InputItems.h"

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 2);
    const std::string ini = fuzzing::scratchFile("data.ini", parts[0]);
    const auto items = checkbrowser::readInputItems(ini);
    for (const auto& item : items) checkbrowser::itemLengthText(item);
    checkbrowser::readSearchUrl(ini);
    if (auto decoded = checkbrowser::decodeInputItem(std::string(parts[1])))
        checkbrowser::decodeInputItem(checkbrowser::encodeInputItem(*decoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 512 * 1024, 256}, data, size, run);
}
