/*
 * Keeps the maker's site in one function-local string, first taken from the build option without
 * trailing slashes; setMakerSite replaces it unchanged.
 */
#include "core/Maker.h"

#ifndef KORVANE_MAKER_SITE
#define KORVANE_MAKER_SITE ""
#endif

namespace core {
namespace {

std::string& site() {
    static std::string s = [] {
        std::string v = KORVANE_MAKER_SITE;
        while (!v.empty() && v.back() == '/') v.pop_back(); // paths are appended with their "/"
        return v;
    }();
    return s;
}

} // namespace

const std::string& makerSite() { return site(); }

void setMakerSite(std::string s) { site() = std::move(s); }

} // namespace core
