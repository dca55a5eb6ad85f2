#include "taobao/decode_escapes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/text.hpp"

namespace tessaloy {
namespace {

struct EscapeCase {
  const char* input;
  const char* decoded;
};

TEST(DecodeEscapes, ResolvesTheStringBodyThenUnescapes) {
  const EscapeCase cases[] = {
      {"\\u4e2d\\u6587", "中文"},
      {"\\\"", "\""},
      {"O'Neil", "O'Neil"},
      {"O\\'Neil", "O'Neil"},
      {"O’Neil", "O'Neil"},  // a right quotation mark in the page comes back as an apostrophe
      {"100%25", "100%"},
      {"%u4E2D%41%zz%", "中A%zz%"},
      {"%E4%B8%AD", "\xC3\xA4\xC2\xB8\xC2\xAD"},  // unescape gives one character per %XX, not UTF-8 bytes
      {"\\x41\\x4", "Ax4"},
      {"a\\/b\\\\c\\qd", "a/b\\cqd"},
      {"\\t\\n\\r\\b\\f", "\t\n\r\b\f"},
      {"line1\r\nline2", "line1\r\nline2"},
      {"\rfirst", "first"},
      {"{$}", "\r\n"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
      {"\\u4E2D\\u00e9", "中é"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(DecodeEscapes(c.input), c.decoded) << c.input;
  }
  // Octal: up to three digits while the value stays below 256; \8 is the digit itself.
  EXPECT_EQ(DecodeEscapes("\\101\\7a\\477\\8"), "A\aa'78");
  // A zero character ends the text, as it ends every text of the program.
  EXPECT_EQ(DecodeEscapes("a\\0b"), "a");
}

TEST(DecodeEscapes, NoValidStringBodyFallsBackToTheUnicodeStream) {
  // "ab\" and a lone line feed leave the string open: the bytes are read as UTF-16LE instead.
  for (const char* input : {"ab\\", "ab\ncd", "a\\\nb"}) {
    const std::string decoded = DecodeEscapes(input);
    EXPECT_EQ(decoded, TextFromUnicodeStream(input)) << input;
    EXPECT_NE(decoded, input);
  }
  EXPECT_EQ(TextFromUnicodeStream("ab\ncd"), "\xE6\x89\xA1\xE6\x8C\x8A?");  // 0x6261 0x630A, then the odd byte
  // The bytes are code page 936's own: "€" is 0x80 (GB18030 would write A2 E3), so 80 41 is U+4180.
  EXPECT_EQ(DecodeEscapes("\xE2\x82\xAC" "A\\"), "\xE4\x86\x80?");
  // The stream's text ends at its first zero character: 41 42 00 00 43 44 5C gives U+4241 alone.
  EXPECT_EQ(DecodeEscapes(std::string("AB\0\0CD\\", 7)), "\xE4\x89\x81");
}


// The decoding as first written, step by step over whole copies of the text: the rewrite must agree
// with it on every text (its fallback is the same stream reading).
namespace reference {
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

std::string ReferenceDecode(std::string_view text) {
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

}  // namespace reference

TEST(DecodeEscapes, AgreesWithTheStepByStepDecodingOnGeneratedTexts) {
  const std::vector<std::string> pieces = {
      "\\", "u", "x", "0", "3", "7", "8", "a", "F", "4e2d", "'", "\"", "%", "%u", "%2", "%41", "\r", "\n",
      "\r\n", "{$}", "{", "$", "}", "\xE2\x80\x99", "\xE4\xB8\xAD", "\xE4", "\xB8", "\x80", "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80", "\\u", "\\x", "\\ud83d", "\\ude00", "%uD83D", "%uDE00", std::string(1, '\0'), " ",
      "/", "b", "t", "n", "f", "r", "\xE2\x80\xA8", "\\\r\n", "\\u00"};
  std::mt19937 random(25);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    ASSERT_EQ(DecodeEscapes(text), reference::ReferenceDecode(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tessaloy
