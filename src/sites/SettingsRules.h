#pragma once
// Rules of the settings dialog: banner folder names and moves, and the own site names file.
#include <string>

namespace sites {

// Only a-z, 0-9 and "_", not empty, not "data" or "backup".
bool isValidBannerFolderName(const std::string& name);

// True when the folder exists and holds at least one ordinary file.
bool folderHasOrdinaryFile(const std::string& dir);

// True when the file name, in lower case, ends in .gif, .jpg, .png or .bmp.
bool isBannerImageName(const std::string& fileName);

// Moves every banner image (hidden files included) from oldDir into newDir, which is created:
// copy, then delete. A failing file does not stop the others. Returns false when any copy or
// deletion failed.
bool moveBannerImages(const std::string& oldDir, const std::string& newDir);

// After a clean move: an old folder left with no subfolder and exactly one file is deleted with
// that file; failures are ignored, and an empty old folder stays.
void removeOldBannerFolder(const std::string& oldDir);

// LCSiteNames.txt as the dialog shows it: its non-blank lines, trimmed, joined by "\n".
std::string loadOwnSiteNamesText(const std::string& path);
// Writes the box text followed by a line break, in CP932 with CR LF.
void saveOwnSiteNamesText(const std::string& path, const std::string& boxText);

} // namespace sites
