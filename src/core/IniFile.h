#pragma once
// Profile (INI) files: data.ini and the upload log. Section and key names ignore letter case,
// values are trimmed, limits are counted in CP932 bytes. Neither operation ever reports an error.
#include <string>
#include <string_view>

namespace core {

// The value of key in section, at most size - 1 bytes (never more than 4095) of its CP932 form,
// trimmed; empty when the file, section or key is missing or unreadable.
std::string readSetting(const std::string& file, std::string_view section, std::string_view key, int size);

// Sets key in section, creating the file, section or key as needed; an existing key keeps its
// place. The file is replaced in one step, so a crash never leaves half of it, and keeps its
// permission bits; a file that exists but cannot be read is left as it is. Failures are ignored.
void writeSetting(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value);

// Flag convention: on only when the value is exactly "1".
inline bool settingFlag(const std::string& value) { return value == "1"; }

} // namespace core
