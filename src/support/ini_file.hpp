#pragma once
// Profile (INI) files: "[Section]" lines and "key=value" lines. Missing file, section or key read as empty;
// nothing here fails loudly.
#include <string>
#include <vector>

namespace tessaloy {

// How names and values are stored on disk; inside the program they are UTF-8 either way.
enum class IniEncoding {
  Cp936,  // the settings files
  Utf8,   // our own site settings
};

// At most this many bytes of a stored value are read; a longer value is cut.
inline constexpr std::size_t kIniValueLimit = 10239;

// The value of the key, or empty when the file (or the section or the key) is missing or unreadable.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key,
                         IniEncoding encoding = IniEncoding::Cp936);

// Creates the file (owner-only), the section and the key as needed and replaces an existing value. The new
// file replaces the old one in one rename, so a failed write leaves the old file as it was. A value is one
// line: it is cut at its first line break. False when nothing was written.
bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, IniEncoding encoding = IniEncoding::Cp936);

struct IniEntry {
  std::string section, key, value;
};
// Sets every entry in one replacement of the file, so that a crash leaves all of them or none. With
// replaceFile the file holds these entries only; otherwise what else it holds stays.
bool WriteIniValues(const std::string& path, const std::vector<IniEntry>& entries, bool replaceFile = false,
                    IniEncoding encoding = IniEncoding::Cp936);

// The sections of the file in the order they stand; empty when the file is missing or unreadable.
std::vector<std::string> IniSections(const std::string& path, IniEncoding encoding = IniEncoding::Cp936);

}  // namespace tessaloy
