#pragma once
// Profile (INI) files: data.ini and the upload log. Section and key names ignore letter case,
// values are trimmed, limits are counted in CP932 bytes. A read never fails: what cannot be read is
// missing.
#include <string>
#include <string_view>

namespace core {

// The value of key in section, at most size - 1 bytes (never more than 4095) of its CP932 form,
// trimmed; empty when the file, section or key is missing or unreadable.
std::string readSetting(const std::string& file, std::string_view section, std::string_view key, int size);

// Sets key in section, creating the file, section or key as needed; an existing key keeps its
// place. The file is replaced in one step, so a crash never leaves half of it, and keeps its
// permission bits. A file that exists but cannot be read, or that its mode (or the folder) does not
// let the user write, is left as it is: false, and the old value stays, as for any failed write.
bool writeSetting(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value);

// Flag convention: on only when the value is exactly "1".
inline bool settingFlag(const std::string& value) { return value == "1"; }

} // namespace core
