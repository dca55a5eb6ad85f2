// The INI reader over any file content, and a value written into such a file read back.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_input.hpp"
#include "support/ini_file.hpp"

using namespace tessaloy;

namespace {

const std::string& ScratchPath() {
  // A static local, so mkstemp runs once per process and later inputs reuse the one file. The name
  // is a local array because mkstemp writes the chosen letters over the X's in place.
  static const std::string path = [] {
    char name[] = "/tmp/tessaloy-ini-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The lowest bit of the first byte picks the encoding: 0x03 gives Utf8, 0x02 gives Cp936.
  const IniEncoding encoding = (input.Byte() & 1) != 0 ? IniEncoding::Utf8 : IniEncoding::Cp936;
  const std::string section(input.Piece().substr(0, 32));
  const std::string key(input.Piece().substr(0, 32));
  const std::string value(input.Piece().substr(0, 64));
  const std::string_view content = input.Rest();
  const std::string& path = ScratchPath();
  // Mode "wb" empties the file first, so a shorter input leaves no tail of an earlier, longer one.
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  fuzz::Check(fuzz::IsUtf8(ReadIniValue(path, section, key, encoding)), "read values are UTF-8");
  ReadIniValue(path, "Site", "Host", encoding);
  // Only such names and values are held to an exact read-back. For example, "a b" qualifies as a
  // value, but " a" does not, because TrimText changes it.
  const bool plain = !section.empty() && !key.empty() &&
                     section.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
                         std::string::npos &&
                     key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
                         std::string::npos &&
                     value.find_first_of("\r\n") == std::string::npos && TrimText(value) == value &&
                     fuzz::IsUtf8(value) && value.find('\0') == std::string::npos;
  // The write stands before plain in the condition, so it runs for every input, and only the
  // comparison is limited to plain ones.
  if (WriteIniValue(path, section, key, value, encoding) && plain) {
    fuzz::Check(ReadIniValue(path, section, key, encoding) == value, "a written value reads back");
  }
  return 0;
}
