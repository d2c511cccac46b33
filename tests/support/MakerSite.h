#pragma once
// Sets the maker's address for the life of a test: pages are tested for builds with and without one.
#include "core/Maker.h"

#include <string>

namespace testing_support {

class MakerSiteScope {
public:
    explicit MakerSiteScope(std::string site) : m_before(core::makerSite()) { core::setMakerSite(std::move(site)); }
    ~MakerSiteScope() { core::setMakerSite(m_before); }
    MakerSiteScope(const MakerSiteScope&) = delete;
    MakerSiteScope& operator=(const MakerSiteScope&) = delete;

private:
    std::string m_before;
};

inline const std::string kTestMakerSite = "https://maker.test";

} // namespace testing_support
