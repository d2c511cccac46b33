#pragma once
// The maker's web site, a build option (cmake -DKORVANE_MAKER_SITE=https://…). Empty by default:
// a build that names no site links none, so the credit lines of generated pages are plain text
// and the program opens only its own local pages.
#include <string>

namespace core {

const std::string& makerSite();
inline bool hasMakerSite() { return !makerSite().empty(); }

// Pages of both kinds of build are tested in one process.
void setMakerSite(std::string site);

} // namespace core
