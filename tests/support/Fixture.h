/*
 * Declares the fixture writers that put genres and sites straight into a link.mdb, and the
 * SiteSpec that describes one site with usable defaults.
 */
#pragma once
// Small fixture databases: genres and sites written straight into a link.mdb.
#include "core/Database.h"

#include <optional>
#include <string>

namespace testing_support {

// Defaults describe an ordinary site: genre 3, sinsei and checked set to kJetFalse, view set to
// kJetTrue, and an empty but present link text. The request date is absent, and an empty url is
// given a per-ID address by addSite.
struct SiteSpec {
    long long id = 0;
    long long genre = 3;
    std::string name = "site";
    std::string url;
    std::string linkRef;
    std::optional<long long> sinsei = core::kJetFalse;
    std::optional<long long> checked = core::kJetFalse;
    std::optional<long long> view = core::kJetTrue;
    long long sort = 0;
    std::optional<std::string> linkText = std::string();
    std::optional<std::string> sinseiDate;
    std::string comment;
};

// htmlName is written only for TGenreMaster and ignored for other tables.
void addGenre(core::Database& db, const std::string& table, long long id, const std::string& name, long long sort,
              const std::string& htmlName = {});
void addSite(core::Database& db, const std::string& table, const SiteSpec& s);

} // namespace testing_support
