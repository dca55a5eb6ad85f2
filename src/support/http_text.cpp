#include "support/http_text.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "support/text.hpp"

namespace tessaloy {
namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string CookieName(std::string_view item) { return TrimText(item.substr(0, item.find('='))); }

// A trailing ";" gets a space so that splitting at "; " leaves no empty last item.
std::vector<std::string> CookieItems(std::string_view cookies) {
  std::string text = TrimText(cookies);
  if (text.ends_with(';')) text += ' ';
  return SplitText(text, "; ");
}

}  // namespace

std::string NormaliseHeaderNames(std::string_view block) {
  std::string out;
  out.reserve(block.size());
  for (size_t from = 0; from < block.size();) {
    const size_t end = std::min(block.find("\r\n", from), block.size());
    const std::string_view line = block.substr(from, end - from);
    from = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!out.empty()) out += "\r\n";
    const size_t start = out.size();
    out += line;
    for (size_t k = 0; k < colon; ++k) {
      if (k == 0 || out[start + k - 1] == '-') out[start + k] = AsciiUpper(out[start + k]);
    }
  }
  return out;
}

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  const size_t start = text.find(startMarker);
  if (start == std::string_view::npos) return {};
  const size_t from = start + startMarker.size();
  const size_t end = text.find(endMarker, from);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(from, end - from));
}

std::string TextBefore(std::string_view text, std::string_view marker) {
  const size_t hit = text.find(marker);
  if (hit == std::string_view::npos) return {};
  return std::string(text.substr(0, hit));
}

std::string HeaderName(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimText(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimText(line.substr(colon + 1));
}

std::string MergeCookies(std::string& oldCookies, std::string_view newCookies) {
  // The answer's values win; of several old items with one name only the first survives.
  std::vector<std::string> merged = CookieItems(newCookies);
  std::unordered_set<std::string> names;
  for (const std::string& item : merged) names.insert(CookieName(item));
  for (std::string& item : CookieItems(oldCookies)) {
    if (names.insert(CookieName(item)).second) merged.push_back(std::move(item));
  }
  std::string joined;
  std::unordered_set<std::string_view> seen;
  for (const std::string& item : merged) {
    if (item.ends_with("=deleted")) continue;
    if (!seen.insert(item).second) continue;
    if (!joined.empty() || seen.size() > 1) joined += "; ";
    joined += item;
  }
  oldCookies = joined;
  return joined;
}

std::string UrlHost(std::string_view url, bool keepPort) {
  std::string lowered = AsciiLowerCopy(url);
  if (!lowered.ends_with('/')) lowered += '/';
  std::string_view prefix = "https://";
  if (!lowered.starts_with(prefix)) {
    prefix = "http://";
    if (lowered.find(prefix) == std::string::npos) lowered.insert(0, prefix);
  }
  std::string authority = TextBetween(lowered, prefix, "/");
  if (!keepPort) authority = authority.substr(0, authority.find(':'));
  return authority;
}

int UrlPort(std::string_view url) {
  const std::string authority = UrlHost(url, true);
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos) return AsciiLowerCopy(url.substr(0, 5)) == "https" ? 443 : 80;
  // Leading digits, as a decimal reading of the text would take them; capped so it cannot overflow.
  int port = 0;
  for (size_t k = colon + 1; k < authority.size() && authority[k] >= '0' && authority[k] <= '9'; ++k) {
    port = port * 10 + (authority[k] - '0');
    if (port > 99999) return 0;
  }
  return port;
}

std::string UrlPath(std::string_view url) {
  const std::string host = UrlHost(url);
  size_t at = AsciiLowerCopy(url).find(host);
  if (at == std::string::npos) at = 0;
  const size_t slash = url.find('/', at);
  if (slash == std::string_view::npos) return "/";
  return std::string(url.substr(slash));
}

std::string EncodeParam(std::string_view text) { return UrlEncode(Utf8Text(TrimText(text)), true, true); }

}  // namespace tessaloy
