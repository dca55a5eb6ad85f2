#include "taobao/decode_escapes.hpp"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace tessaloy
