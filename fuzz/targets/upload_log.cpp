// The upload log (data/updatelog.dat): one section per image file sent, named by the file.
#include "FuzzTarget.h"

#include "core/IniFile.h"
#include "publish/FtpSession.h"

#include <cstdio>
#include <cstdlib>

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 3);
    const std::string log = fuzzing::scratchFile("updatelog.dat", parts[0]);
    const std::string name(parts[1].substr(0, 255));
    core::readSetting(log, name, "UpDatetime", 255);
    core::readSetting(log, name, "UpFileSize", 255);

    // Any file the upload may send is found again by the next run: otherwise it is sent on every
    // run, and the log grows by a section each time.
    if (!publish::isPlainRemoteName(name)) return;
    const std::string time = "2026-12-13 08:00:00", bytes = std::to_string(parts[2].size());
    core::writeSetting(log, name, "UpDatetime", time);
    core::writeSetting(log, name, "UpFileSize", bytes);
    if (core::readSetting(log, name, "UpDatetime", 255) != time ||
        core::readSetting(log, name, "UpFileSize", 255) != bytes) {
        std::fprintf(stderr, "the log does not find file %s again\n", name.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 256 * 1024, 64}, data, size, run);
}
