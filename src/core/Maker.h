#pragma once
// The maker's web site: help pages, start pages and the credit lines of generated pages.
namespace core {
constexpr const char* kMakerSite = "https://korvane.example.jp";
} // namespace core
