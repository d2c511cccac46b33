#pragma once
// What the base-file and default-banner choosers of both upload windows do with the chosen file.
#include <optional>
#include <string>
#include <string_view>

namespace publish {

// Copies the chosen file over the base file, unless it is that very file. False when the copy
// failed (the label then tells whether a base file is set).
bool installBaseFile(const std::string& chosen, const std::string& basePath);

// Installs the chosen picture as the default banner `stem` + extension ("img_default" for the
// multi-page collection, "timg_default" for the one-page one) in the banner folder, removing the
// copies with the other extensions. nullopt when the file title has no "."; else the installed path.
std::optional<std::string> installDefaultBanner(const std::string& bannerFolder, const std::string& chosen,
                                                std::string_view stem);

// The first existing default banner of a stem (".jpg", ".gif", ".png" in this order); empty if none.
std::string existingDefaultBanner(const std::string& bannerFolder, std::string_view stem);

// A whole number without "." that fits 16 bits, as the name-limit and banner-size boxes require.
bool isShortWholeNumber(std::string_view text);

} // namespace publish
