#include "support/ini_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // header-only: the templates are instantiated here
#include <SimpleIni.h>

#include "support/text.hpp"
#include "support/write_all.hpp"

namespace tessaloy {
namespace {

// A settings file is a few lines; anything far larger is not one of ours and is not parsed.
constexpr off_t kLargestFile = 16 * 1024 * 1024;

enum class Load { Missing, Loaded, Unreadable };

std::string ToDisk(const std::string& text, IniEncoding encoding) {
  return encoding == IniEncoding::Cp936 ? CodePage936FromUtf8(text) : text;
}

std::string FromDisk(std::string_view bytes, IniEncoding encoding) {
  if (encoding == IniEncoding::Cp936) return Utf8FromCodePage936(bytes);
  // A hand-edited file may hold anything; inside the program every text is UTF-8.
  std::string text;
  DecodeCharsetToUtf8(bytes, "UTF-8", text);
  return text;
}

Load LoadIni(const std::string& path, CSimpleIniA& ini) {
  ini.SetUnicode(false);  // bytes as they stand; the encoding is ours to convert
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);  // "key=value"
  // Values are trimmed on reading, so one that starts or ends with a space is written in quotes, and a pair
  // of quotes around a value is taken off on reading, as profile files do.
  ini.SetQuotes(true);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Load::Missing : Load::Unreadable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestFile) {
    ::close(fd);
    return Load::Unreadable;
  }
  std::string bytes;
  char buffer[8192];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= static_cast<std::size_t>(kLargestFile))
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return Load::Unreadable;
  if (ini.LoadData(bytes.data(), bytes.size()) < 0) return Load::Unreadable;
  return Load::Loaded;
}

// A value that itself starts and ends with a quote would lose that pair on reading: one more pair keeps it.
void KeepOuterQuotes(CSimpleIniA& ini) {
  CSimpleIniA::TNamesDepend sections, keys;
  ini.GetAllSections(sections);
  for (const auto& section : sections) {
    ini.GetAllKeys(section.pItem, keys);
    for (const auto& key : keys) {
      const std::string_view value = ini.GetValue(section.pItem, key.pItem, "");
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        ini.SetValue(section.pItem, key.pItem, ('"' + std::string(value) + '"').c_str());
    }
  }
}

}  // namespace

std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key,
                         IniEncoding encoding) {
  CSimpleIniA ini;
  if (LoadIni(path, ini) != Load::Loaded) return {};
  const char* value =
      ini.GetValue(ToDisk(section, encoding).c_str(), ToDisk(key, encoding).c_str(), nullptr);
  if (!value) return {};
  std::string_view bytes(value);
  if (bytes.size() > kIniValueLimit) bytes = bytes.substr(0, kIniValueLimit);
  return FromDisk(bytes, encoding);
}

bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, IniEncoding encoding) {
  return WriteIniValues(path, {{section, key, value}}, false, encoding);
}

bool WriteIniValues(const std::string& path, const std::vector<IniEntry>& entries, bool replaceFile,
                    IniEncoding encoding) {
  CSimpleIniA ini;
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);
  ini.SetQuotes(true);
  // An unreadable file is left alone: rewriting it would lose what it holds.
  if (!replaceFile && LoadIni(path, ini) == Load::Unreadable) return false;
  for (const IniEntry& entry : entries) {
    const std::string line = entry.value.substr(0, entry.value.find_first_of("\r\n"));
    if (ini.SetValue(ToDisk(entry.section, encoding).c_str(), ToDisk(entry.key, encoding).c_str(),
                     ToDisk(line, encoding).c_str()) < 0)
      return false;
  }
  KeepOuterQuotes(ini);
  std::string bytes;
  if (ini.Save(bytes, false) < 0) return false;
  return ReplaceFileWith(path, bytes);
}

std::vector<std::string> IniSections(const std::string& path, IniEncoding encoding) {
  CSimpleIniA ini;
  if (LoadIni(path, ini) != Load::Loaded) return {};
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> names;
  for (const auto& section : sections) names.push_back(FromDisk(section.pItem, encoding));
  return names;
}

}  // namespace tessaloy
