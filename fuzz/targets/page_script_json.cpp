// What a partner page's scripts hand back to the check browser: its anchors and its form fields
// as JSON, read and turned into the link overlay and the form writes.
#include "FuzzTarget.h"

#include "checkbrowser/FormFill.h"
#include "checkbrowser/InputItems.h"
#include "checkbrowser/LinkOverlay.h"

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 2);
    const QByteArray anchorsJson(parts[0].data(), static_cast<qsizetype>(parts[0].size()));
    const auto anchors = checkbrowser::anchorsFromJson(anchorsJson);
    const auto report = checkbrowser::buildOverlayReport(anchors, "http://127.0.0.1/", "http://127.0.0.1/p.html");
    checkbrowser::injectScript(report, true);

    const QByteArray fieldsJson(parts[1].data(), static_cast<qsizetype>(parts[1].size()));
    const auto fields = checkbrowser::formFieldsFromJson(fieldsJson);
    const auto values = checkbrowser::fillValues(checkbrowser::designInputItems(), true, "link.html");
    for (const char* address : {"http://127.0.0.1/form.cgi", "http://formbox.example.jp/bbs"})
        checkbrowser::applyFormFillScript(checkbrowser::planFormFill(fields, address, values));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 2 * 1024 * 1024, 1024}, data, size, run);
}
