#pragma once
// The machine's processes as /proc lists them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Whether a process runs (a zombie has no arguments left) whose arguments hold the text.
inline bool runningWithArgument(const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (args.find(text) != std::string::npos) return true;
    }
    return false;
}

} // namespace testing_support
