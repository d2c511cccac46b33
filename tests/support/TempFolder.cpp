/*
 * Makes a uniquely named folder under the system temporary directory and removes it, with
 * everything in it, on destruction. Files are addressed relative to it, and the build's programs
 * and database template are hard-linked or copied in.
 */
#include "support/TempFolder.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

TempFolder::TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so tmpl then names the created folder; on failure it
    // throws, since the test cannot go on.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl + "/";
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

std::string TempFolder::file(const std::string& relative) const { return core::inFolder(m_path, relative); }

static void linkOrCopy(const std::string& from, const std::string& to) {
    std::error_code ec;
    // Removed first because create_hard_link fails on an existing target. If linking still fails,
    // for example across file systems, the file is copied, and a failed copy throws.
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void TempFolder::installPrograms(bool withMain) const {
    linkOrCopy(KORVANE_WORKER_PATH, file("Korvane.dll"));
    linkOrCopy(KORVANE_READER_PATH, file("korvane-reader"));
    if (withMain) linkOrCopy(KORVANE_MAIN_PATH, file("コルヴェイン"));
    fs::copy_file(std::string(KORVANE_BUILD_DIR) + "/initlink.mdb", file("initlink.mdb"),
                  fs::copy_options::overwrite_existing);
}

void TempFolder::installDatabase() const {
    fs::copy_file(std::string(KORVANE_BUILD_DIR) + "/initlink.mdb", file("link.mdb"),
                  fs::copy_options::overwrite_existing);
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(file(relative)).parent_path());
    if (!core::writeFileAtomic(file(relative), bytes)) throw std::runtime_error("write failed: " + relative);
}

std::string TempFolder::read(const std::string& relative) const {
    auto b = core::readFileBytes(file(relative));
    // A missing or unreadable file reads as empty; use exists() to tell the two apart.
    return b ? *b : std::string();
}

bool TempFolder::exists(const std::string& relative) const { return fs::exists(file(relative)); }

std::string testData(const std::string& relative) { return std::string(KORVANE_TEST_DATA) + "/" + relative; }

} // namespace testing_support
