#pragma once
// The maker's web site: help pages, start pages and the credit lines of generated pages all point
// here, so a move of the site is one edit.
namespace core {

constexpr const char* kMakerSite = "https://korvane.example.jp";

} // namespace core
