#include "taobao/decode_escapes.hpp"

#include <optional>

#include "support/text.hpp"

namespace tessaloy {
namespace {

constexpr std::string_view kLineBreakMark = "{$}";
constexpr std::string_view kRightQuote = "\xE2\x80\x99";  // "’", A1 AF in code page 936

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string_view::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at);
  return out;
}

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The code points of UTF-8 text; a byte that does not decode stands for "?".
std::u32string CodePoints(std::string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = DecodeUtf8(text, i);
    points += c == kInvalidCodePoint ? U'?' : c;
  }
  return points;
}

// The string body with its backslash escapes resolved, as UTF-16 code units; nothing when it is no valid
// single-quoted string body.
std::optional<std::u16string> ResolveBackslashes(const std::u32string& body) {
  std::u16string units;
  units.reserve(body.size());
  const auto put = [&](char32_t c) {
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  };
  const auto isLineEnd = [](char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; };
  for (size_t i = 0; i < body.size(); ++i) {
    const char32_t c = body[i];
    if (c == U'\'' || isLineEnd(c)) return std::nullopt;
    if (c != U'\\') {
      put(c);
      continue;
    }
    // A backslash at the end or before a line end leaves the string open.
    if (++i == body.size() || isLineEnd(body[i])) return std::nullopt;
    const char32_t e = body[i];
    switch (e) {
      case U'b': put(U'\b'); break;
      case U't': put(U'\t'); break;
      case U'n': put(U'\n'); break;
      case U'f': put(U'\f'); break;
      case U'r': put(U'\r'); break;
      case U'x':
        if (i + 2 < body.size() && HexValue(body[i + 1]) >= 0 && HexValue(body[i + 2]) >= 0) {
          put(static_cast<char32_t>(HexValue(body[i + 1]) * 16 + HexValue(body[i + 2])));
          i += 2;
        } else {
          put(e);
        }
        break;
      default:
        if (e >= U'0' && e <= U'7') {
          // Up to three octal digits, the value staying below 256.
          unsigned value = e - U'0';
          const size_t most = e <= U'3' ? 2 : 1;
          for (size_t k = 0; k < most && i + 1 < body.size() && body[i + 1] >= U'0' && body[i + 1] <= U'7'; ++k)
            value = value * 8 + (body[++i] - U'0');
          put(value);
        } else {
          put(e);
        }
    }
  }
  return units;
}

std::u16string Unescape(const std::u16string& units) {
  std::u16string out;
  out.reserve(units.size());
  const auto hex = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t k = 0; k < digits; ++k) {
      const int digit = at + k < units.size() ? HexValue(units[at + k]) : -1;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'%') {
      if (i + 1 < units.size() && units[i + 1] == u'u' && hex(i + 2, 4) >= 0) {
        out += static_cast<char16_t>(hex(i + 2, 4));
        i += 5;
        continue;
      }
      if (hex(i + 1, 2) >= 0) {
        out += static_cast<char16_t>(hex(i + 1, 2));
        i += 2;
        continue;
      }
    }
    out += units[i];
  }
  return out;
}

// As the program's texts end at a zero character, so does the decoded one.
std::string Utf8Of(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return TextFromUtf16(bytes);
}

}  // namespace

std::string TextFromUnicodeStream(std::string_view text) {
  std::string out;
  if (!DecodeCharsetToUtf8(CodePage936FromUtf8(text), "UTF-16LE", out)) return {};
  return out;
}

std::string DecodeEscapes(std::string_view text) {
  std::string prepared = ReplaceAll(text, "\r\n", kLineBreakMark);
  if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
  prepared = ReplaceAll(prepared, "\\u", "%u");
  prepared = ReplaceAll(prepared, "'", kRightQuote);
  std::string decoded;
  if (const std::optional<std::u16string> units = ResolveBackslashes(CodePoints(prepared)))
    decoded = Utf8Of(Unescape(*units));
  if (decoded.empty()) decoded = TextFromUnicodeStream(prepared);
  return ReplaceAll(ReplaceAll(decoded, kRightQuote, "'"), kLineBreakMark, "\r\n");
}

}  // namespace tessaloy
