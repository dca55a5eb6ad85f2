#include "memberweb/download_name.hpp"

#include <vector>

#include "support/text.hpp"

namespace tessaloy {

std::string DownloadFileName(std::string_view head, std::string_view address) {
  const std::vector<std::string> halves = SplitNonEmpty(head, "filename=", 2);
  if (halves.size() == 2) {
    // Only when "filename=" is on the head's last line: a later line makes a second piece.
    const std::vector<std::string> lines = SplitNonEmpty(halves[1], "\r\n", 2);
    if (lines.size() == 1) return lines[0];
  }
  return LastPathPart(address);
}

std::string PlainFileName(std::string_view name) {
  name = TrimView(name);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string plain;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) plain += c;
  }
  plain = TrimText(plain);
  // Never a hidden file, and never a name the shop keeper would not take for a table (node.dll, Config.ini).
  const size_t start = plain.find_first_not_of('.');
  if (start == std::string::npos) return {};
  plain.erase(0, start);
  const size_t dot = plain.rfind('.');
  const std::string suffix = dot == std::string::npos ? std::string() : AsciiLowerCopy(plain.substr(dot));
  if (suffix == ".xls" || suffix == ".xlsx" || suffix == ".csv") return plain;
  return plain.substr(0, dot) + ".xls";
}

}  // namespace tessaloy
