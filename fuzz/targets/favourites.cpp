// The favourites tree of the check browser: a folder of Internet-shortcut files, read as data.
#include "FuzzTarget.h"

#include "checkbrowser/SiteTrees.h"

#include <filesystem>
#include <fstream>

namespace {

// A name the file system takes: no "/" and no NUL, not "." or "..".
std::string fileName(std::string_view raw) {
    std::string n(raw.substr(0, 64));
    std::erase_if(n, [](char c) { return c == '/' || c == '\0'; });
    return n.empty() || n == "." || n == ".." ? std::string("x") : n;
}

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 4);
    checkbrowser::shortcutAddress(fuzzing::scratchFile("one.url", parts[0]));

    // A small tree whose folder and file names come from the input.
    namespace fs = std::filesystem;
    const fs::path root = fuzzing::scratchFolder() + "Favorites";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / fileName(parts[1]), ec);
    std::ofstream(root / fileName(parts[1]) / fileName(parts[2]), std::ios::binary) << parts[0];
    std::ofstream(root / (fileName(parts[3]) + ".URL"), std::ios::binary) << parts[0];
    const std::string folder = root.string() + "/";
    const auto nodes = checkbrowser::buildFavouritesTree(folder);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].folder())
            checkbrowser::shortcutAddress(checkbrowser::shortcutFile(nodes, static_cast<int>(i), folder));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 1024 * 1024, 256}, data, size, run);
}
