/*
 * Checks the text helpers for trimming, splitting, searching, encoding, hashing, time stamps and
 * cutting out text between markers, mostly by running tables of inputs through one function and
 * printing the input that fails. Two tests also compare a function with a slower, simpler
 * computation over random texts from a fixed seed: ValidUtf8Prefix against DecodeUtf8, and
 * FindNoCase against EqualsNoCase. Strings that contain zero bytes are built with an explicit
 * length or the s suffix, because a plain literal would end at the first zero. The tests that
 * change the time zone or the event pump alter state of the whole process and put it back before
 * they end.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <random>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {

using Pieces = std::vector<std::string>;

// Both kinds of space may be mixed at either end. Trimming stops at the first other character, so
// the tab in " \t a" also protects the space behind it.
TEST(TextTest, TrimRemovesOnlySpacesAndIdeographicSpaces) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\xE3\x80\x80 x \xE3\x80\x80\xE3\x80\x80", "x"},
      {"\ta\r\n", "\ta\r\n"},
      {" \t a", "\t a"},
      {"", ""},
      {"   ", ""},
      {" \xE3\x80", "\xE3\x80"},  // a cut-off ideographic space is not a space
      {std::string(" a\0b ", 5), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimText(c.text), c.expected) << c.text;
}

// Just one empty piece is dropped, and only at the end: "a\r\nb\r\n\r\n" splits into a, b and two
// empty pieces, of which one stays. In the same way "," gives one empty piece. An empty separator
// leaves the text whole.
TEST(TextTest, SplitKeepsInnerEmptyPiecesAndDropsTheLastEmptyOne) {
  const struct {
    std::string text, separator;
    Pieces expected;
  } cases[] = {
      {"a,,b,", ",", {"a", "", "b"}},
      {",a", ",", {"", "a"}},
      {",", ",", {""}},
      {"", ",", {}},
      {"a", ",", {"a"}},
      {"a=1; b=2; ", "; ", {"a=1", "b=2"}},
      {"a\r\nb\r\n\r\n", "\r\n", {"a", "b", ""}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.expected) << c.text;
}

TEST(TextTest, SplitNonEmpty) {
  const struct {
    std::string text, separator;
    // Zero or a negative number means no limit. Otherwise splitting stops after that many pieces
    // and the rest of the text is lost, not joined to the last piece: "a,b,c" with 2 gives a and
    // b. Empty pieces are removed after counting, which is why "name\r\n\r\nvalue" with 2 gives
    // just the name.
    int mostPieces;
    Pieces expected;
  } cases[] = {
      {"a,,b,", ",", 0, {"a", "b"}},
      {"filename=x.csv", "filename=", 2, {"x.csv"}},
      {",a,b", ",", 2, {"a"}},  // the empty first piece counts towards the limit
      {"a,b,c", ",", 2, {"a", "b"}},
      {"a,b,c", ",", -1, {"a", "b", "c"}},
      {"a,b", "", 0, {"a", "b"}},  // an empty separator counts as ","
      {"张三，13800000000，，", "，", 0, {"张三", "13800000000"}},
      {"name\r\n\r\nvalue", "\r\n", 2, {"name"}},
      {"", ",", 0, {}},
      {",,,", ",", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitNonEmpty(c.text, c.separator, c.mostPieces), c.expected) << c.text;
}

// Each Chinese character takes three bytes, so the x in "中文x" is at 7. An empty sought text counts
// as not found, unlike in FindNoCase, which returns 0 for it.
TEST(TextTest, FindTextCountsBytesFromOne) {
  const struct {
    std::string text, sought;
    int expected;
  } cases[] = {
      {"abcabc", "ca", 3}, {"abcabc", "x", -1}, {"abcabc", "", -1}, {"", "a", -1},
      {"abc", "ABC", -1},  {"中文x", "x", 7},    {std::string("a\0b", 3), "b", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(FindText(c.text, c.sought), c.expected) << c.text << " / " << c.sought;
}

TEST(TextTest, UrlEncode) {
  const struct {
    std::string text;
    // keepUnreserved leaves letters, digits, "-" and "." as they are but still escapes "_" and
    // "~"; without it every byte is escaped. asUtf8 selects the bytes behind the escapes: 中 is
    // %E4%B8%AD in UTF-8 and %D6%D0 in code page 936. A space becomes %20, not "+".
    bool keepUnreserved, asUtf8;
    std::string expected;
  } cases[] = {
      {"a b_c~", true, false, "a%20b%5Fc%7E"},
      {"a b_c~", false, false, "%61%20%62%5F%63%7E"},
      {"中文", true, true, "%E4%B8%AD%E6%96%87"},
      {"中文", true, false, "%D6%D0%CE%C4"},
      {"A-z.0+/", true, true, "A-z.0%2B%2F"},
      {"", true, true, ""},
      {std::string("\0\xFF", 2), false, true, "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text, c.keepUnreserved, c.asUtf8), c.expected) << c.text;
}

TEST(TextTest, CodePage936Conversions) {
  EXPECT_EQ(CodePage936FromUtf8("中文 ok"), "\xD6\xD0\xCE\xC4 ok");
  EXPECT_EQ(Utf8FromCodePage936("\xD6\xD0\xCE\xC4 ok"), "中文 ok");
  EXPECT_EQ(Utf8FromCodePage936("\xA1\xA1"), "\xE3\x80\x80");
  // A character outside GBK survives the round trip (GB18030 four-byte form).
  EXPECT_EQ(Utf8FromCodePage936(CodePage936FromUtf8("😀")), "😀");
  // Bytes that do not decode become "?" and the rest still converts.
  EXPECT_EQ(Utf8FromCodePage936("a\xFF\xD6\xD0"), "a?中");
  EXPECT_EQ(Utf8FromCodePage936("\xD6"), "?");
  // Each byte that cannot be decoded gives its own "?": one for FF and two for the cut-off start
  // of a three-byte character.
  EXPECT_EQ(CodePage936FromUtf8("a\xFF\xE4\xB8"), "a???");
  EXPECT_EQ(CodePage936FromUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(CodePage936FromUtf8(""), "");
}

TEST(TextTest, ValidUtf8PrefixStopsAtTheFirstBadSequence) {
  const struct {
    std::string text;
    // The result counts bytes, not characters: 中 followed by the first two bytes of another
    // character gives 3.
    size_t expected;
  } cases[] = {
      {"abc", 3},          {"中\xE6\x96", 3},        {"\xFF", 0},
      {"a\xED\xA0\x80", 1},  // encoded surrogate
      {"\xC0\xAF", 0},          // overlong
      {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"😀x", 5},          {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8Prefix(c.text), c.expected) << c.text;
}

TEST(TextTest, CharsetDecodingAlwaysGivesValidUtf8) {
  const struct {
    std::string bytes, charset, expected;
  } cases[] = {
      {"ok \xE4\xB8\xAD", "utf-8", "ok \xE4\xB8\xAD"},
      // Above U+10FFFF and a surrogate: iconv's own UTF-8 reader lets both through.
      {"a\xF4\x90\x80\x80" "b", "UTF-8", "a????b"},
      {"a\xED\xA0\x80" "b", "utf8", "a???b"},
      {"\xD6\xD0\xFF", "GB18030", "\xE4\xB8\xAD?"},
      {std::string("A\0B\0", 4), "UTF-16LE", "AB"},
      // One decoding leaves nothing behind for the next: the byte order of the first text, a half character.
      {std::string("\xFF\xFE" "A\0", 4), "UTF-16", "A"},
      {std::string("\xFE\xFF\0" "B", 4), "UTF-16", "B"},
      {"\xD6", "GB18030", "?"},
      {"\xD0\xD6", "GB18030", "兄"},
  };
  // The order of the table matters. The lone D6 comes right before "\xD0\xD6": if it were kept, it
  // would pair with D0 and the result would start with 中 instead of being 兄. Likewise, the
  // little-endian UTF-16 text comes right before the big-endian one.
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(DecodeCharsetToUtf8(c.bytes, c.charset, out)) << c.charset;
    EXPECT_EQ(out, c.expected) << c.charset;
    EXPECT_EQ(ValidUtf8Prefix(out), out.size());
  }
  std::string out;
  // An unknown character set is reported by the return value, whereas bad bytes in a known one
  // still count as success.
  EXPECT_FALSE(DecodeCharsetToUtf8("x", "no-such-set", out));
}

// The valid start of any bytes is what decoding character by character accepts.
TEST(TextTest, ValidUtf8PrefixIsWhatStrictDecodingAccepts) {
  // The pieces lie on both sides of the limits of UTF-8: shortest and longest forms, overlong
  // forms, surrogates and values past U+10FFFF. Fragments can also join up: "\xE4\xB8" followed by
  // "\x80" is a valid character, so validity depends on the neighbours.
  const std::vector<std::string> pieces = {"a", "abcdefgh", "\x7F", "\xC2\x80", "\xDF\xBF", "\xC0\x80", "\xC1\xBF",
                                           "\xE0\xA0\x80", "\xE0\x9F\xBF", "\xED\x9F\xBF", "\xED\xA0\x80",
                                           "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF",
                                           "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE4\xB8", "\x80", "\xFF", "\xE4"};
  // The generator's sequence is fixed by the standard, and the remainder is taken directly instead
  // of through a distribution, so a failing round comes back in every run.
  std::mt19937 random(8);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = static_cast<int>(random() % 8); k > 0; --k) text += pieces[random() % pieces.size()];
    size_t expected = 0;
    for (size_t i = 0; i < text.size();) {
      if (DecodeUtf8(text, i) == kInvalidCodePoint) break;
      // DecodeUtf8 moves i past the character it read. The end is recorded only after a success,
      // so expected stays at the start of the bad sequence whatever happens to i.
      expected = i;
    }
    ASSERT_EQ(ValidUtf8Prefix(text), expected) << ::testing::PrintToString(text);
  }
}

TEST(TextTest, CaseInsensitiveSearchComparesAsciiOnly) {
  EXPECT_EQ(FindNoCase("xx<META charset", "<meta"), 2u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(FindNoCase("abc", ""), 0u);
  EXPECT_TRUE(StartsWithNoCase("Location: /x", "location:"));
  EXPECT_FALSE(StartsWithNoCase("Loc", "location:"));
  EXPECT_TRUE(EqualsNoCase("GBK", "gbk"));
  // These are Ä and ä in UTF-8. They differ in a byte beyond ASCII, so they do not count as equal.
  EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));
  // Every byte value at every place of an eight-byte word: only A-Z change.
  std::string all;
  for (int round = 0; round < 9; ++round)
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // 256 is a multiple of eight, so without the shift each value would keep the same place in its
  // word. Dropping bytes from the front moves it: "A", value 65, is at place 1 with no shift, 0
  // with one and 7 with two.
  for (size_t shift = 0; shift < 8; ++shift) {
    const std::string text = all.substr(shift);
    std::string expected = text;
    for (char& c : expected) c = AsciiLower(c);
    EXPECT_EQ(AsciiLowerCopy(text), expected) << shift;
  }
  // The first byte matches in either case; a first byte beyond ASCII only as it is.
  EXPECT_EQ(FindNoCase("aBcAbCD", "ABCD"), 3u);
  EXPECT_EQ(FindNoCase("x\xC3\xA4" "b", "\xC3\xA4" "B"), 1u);
  EXPECT_EQ(FindNoCase("x\xC3\x84" "b", "\xC3\xA4" "B"), std::string_view::npos);
  EXPECT_EQ(FindNoCase("-Cookie:", "cookie:"), 1u);
  // Against a plain scan: texts and sought texts with and without bytes of one case, at every place.
  const std::string alphabet = "aAbB:-<x\xC3";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text, sought;
    for (int k = static_cast<int>(random() % 12); k > 0; --k) text += alphabet[random() % alphabet.size()];
    for (int k = static_cast<int>(random() % 4); k > 0; --k) sought += alphabet[random() % alphabet.size()];
    // An empty sought text is found at 0 even in an empty text, so the scan below is skipped for
    // it.
    size_t expected = sought.empty() ? 0 : std::string_view::npos;
    // The sum is compared instead of a difference, because text.size() - sought.size() would wrap
    // around to a huge number when the sought text is the longer one.
    for (size_t at = 0; !sought.empty() && at + sought.size() <= text.size(); ++at) {
      if (EqualsNoCase(std::string_view(text).substr(at, sought.size()), sought)) {
        expected = at;
        break;
      }
    }
    ASSERT_EQ(FindNoCase(text, sought), expected) << text << " / " << sought;
  }
}

TEST(TextTest, Utf8FormsAreTheTextItself) {
  EXPECT_EQ(Utf8Bytes("中文"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(Utf8Text("中文"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(Utf8Bytes(""), "");
}

TEST(TextTest, Utf16Bytes) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    // The terminator is one zero unit, two bytes, but an empty text gets none and stays empty.
    // Units are stored low byte first: 😀 is the pair D83D DE00 and becomes 3D D8 00 DE. Each
    // undecodable byte becomes a "?" unit.
    bool withoutTerminator;
    std::string expected;
  } cases[] = {
      {"A", false, "A\0\0\0"s},
      {"A", true, "A\0"s},
      {"", false, ""},
      {"中", true, "\x2D\x4E"s},
      {"😀", true, "\x3D\xD8\x00\xDE"s},
      {"\xFF", true, "?\0"s},
      {"\xE4\xB8", true, "?\0?\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16Bytes(c.text, c.withoutTerminator), c.expected) << c.text;
}

// Reading ends at the first zero unit, so the C behind it in the first case is ignored.
TEST(TextTest, TextFromUtf16) {
  using namespace std::string_literals;
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"A\0B\0\0\0C\0"s, "AB"},
      {"\x2D\x4E\x87\x65"s, "中文"},
      {"\x3D\xD8\x00\xDE"s, "😀"},
      {"\x00\xD8" "A\0"s, "?A"},  // lone surrogate
      {"A\0B"s, "A"},              // odd last byte
      {""s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextFromUtf16(c.bytes), c.expected);
  // The round trip holds with or without a terminator, since reading stops there.
  EXPECT_EQ(TextFromUtf16(Utf16Bytes("价格 ¥12")), "价格 ¥12");
}

TEST(TextTest, Md5) {
  EXPECT_EQ(Md5Text(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Text("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("abc", true, false), "900150983CD24FB0D6963F7D28E17F72");
  // The short form is the middle 16 of the 32 digits: the first eight, 90015098, and the last
  // eight, 28E17F72, are left out.
  EXPECT_EQ(Md5Hex("abc", true, true), "3CD24FB0D6963F7D");
  EXPECT_EQ(Md5Hex("abc", false, true), "3cd24fb0d6963f7d");
  // The zero byte does not end the input; otherwise both would hash just the "a".
  EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
}

TEST(TextTest, UnixTimeTextCountsFromEightOClockLocal) {
  const struct {
    int year, month, day, hour, minute, second, milliseconds;
    std::string expected;
  } cases[] = {
      {2024, 1, 1, 8, 0, 0, 0, "1704067200"},
      {2024, 1, 1, 8, 0, 0, 999, "1704067200"},
      {2001, 9, 9, 9, 46, 40, 0, "1000000000"},
      // Before 2001-09-09 the millisecond digits fill the ten places.
      {1999, 1, 1, 8, 0, 0, 5, "9151488000"},
      {1970, 1, 1, 8, 0, 0, 123, "0123000000"},
  };
  // The text is the seconds since 1970-01-01 08:00 on the local clock, then three millisecond
  // digits, brought to ten places. In 2024 the seconds fill all ten and the 999 is cut off. In
  // 1999, 915148800 and 005 give 915148800005, cut to 9151488000. In 1970, 0 and 123 give 0123,
  // filled up with zeros on the right.
  for (const auto& c : cases) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0.
    local.tm_year = c.year - 1900, local.tm_mon = c.month - 1, local.tm_mday = c.day;
    local.tm_hour = c.hour, local.tm_min = c.minute, local.tm_sec = c.second;
    EXPECT_EQ(UnixTimeTextAt(local, c.milliseconds), c.expected) << c.year;
  }
}

TEST(TextTest, UnixTimeTextFollowsTheLocalClock) {
  const char* saved = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string savedZone = saved ? saved : "";
  const struct {
    const char* zone;
    // The count starts at eight o'clock local time, so it equals Unix time only in a zone eight
    // hours ahead of UTC. A UTC clock reads eight hours less, giving 28,800 seconds too few, and
    // Tokyo one hour more.
    long long offsetFromUnixTime;
  } zones[] = {{"Asia/Shanghai", 0}, {"UTC", -8 * 3600}, {"Asia/Tokyo", 3600}};
  for (const auto& z : zones) {
    setenv("TZ", z.zone, 1);
    // The C library has to be told to read TZ again, or it may go on using the previous zone.
    tzset();
    // The same clock as the program's: time() reads a coarser one that can lag a second boundary.
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const long long before = now();
    const std::string text = UnixTimeText();
    const long long after = now();
    ASSERT_EQ(text.size(), 10u) << z.zone;
    const long long seconds = std::stoll(text) - z.offsetFromUnixTime;
    // The clock can tick between the readings, so the result is held between the two instead of
    // being compared with one.
    EXPECT_GE(seconds, before) << z.zone;
    EXPECT_LE(seconds, after) << z.zone;
  }
  // A variable that was not set must be removed again: an empty TZ would mean UTC, not the
  // system's zone, for the tests that follow.
  if (saved) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// After each find the search goes on right behind the start marker, not behind the end marker, so
// results can overlap: "[a[b]" gives "a[b" and then "b". A start marker without an end marker
// after it gives nothing.
TEST(TextTest, AllTextsBetween) {
  // maximumLength is exclusive and counts the prefix: with 3, "ab" passes and "abc" does not; with
  // 4 and the prefix "-", "-ab" passes and "-abc" does not. Prefix and suffix go inside markers
  // that are kept, as in "x=<1>;".
  const struct {
    // startPosition counts bytes from one, so 4 in "[a][b]" is the second "[". A negative position
    // searches from the start, and one past the end finds nothing. An empty start marker finds
    // nothing, while an empty end marker gives an empty piece for each start marker.
    AllTextsBetweenParams params;
    Pieces expected;
  } cases[] = {
      {{.source = "[a[b]", .startMarker = "[", .endMarker = "]"}, {"a[b", "b"}},
      {{.source = "[[x]]", .startMarker = "[", .endMarker = "]"}, {"[x", "x"}},
      {{.source = "[a]x[b]", .startMarker = "[", .endMarker = "]"}, {"a", "b"}},
      {{.source = "x=1;", .startMarker = "x=", .endMarker = ";", .keepStartMarker = true, .keepEndMarker = true},
       {"x=1;"}},
      {{.source = "x=1;",
        .startMarker = "x=",
        .endMarker = ";",
        .prefix = "<",
        .suffix = ">",
        .keepStartMarker = true,
        .keepEndMarker = true},
       {"x=<1>;"}},
      {{.source = "[ab][abc]", .startMarker = "[", .endMarker = "]", .maximumLength = 3}, {"ab"}},
      {{.source = "[ab][abc]", .startMarker = "[", .endMarker = "]", .maximumLength = 4, .prefix = "-"}, {"-ab"}},
      {{.source = "[a][b", .startMarker = "[", .endMarker = "]"}, {"a"}},
      {{.source = "<TD>x</td><td>y</TD>", .startMarker = "<td>", .endMarker = "</td>", .ignoreCase = true},
       {"x", "y"}},
      {{.source = "<TD>x</td><td>y</TD>", .startMarker = "<td>", .endMarker = "</td>"}, {}},
      {{.source = "[a][b]", .startMarker = "[", .endMarker = "]", .startPosition = 4}, {"b"}},
      {{.source = "[a][b]", .startMarker = "[", .endMarker = "]", .startPosition = -5}, {"a", "b"}},
      {{.source = "[a][b]", .startMarker = "[", .endMarker = "]", .startPosition = 99}, {}},
      {{.source = "[a][b]", .startMarker = "", .endMarker = "]"}, {}},
      {{.source = "[a][b]", .startMarker = "[", .endMarker = ""}, {"", ""}},
      {{.source = "", .startMarker = "[", .endMarker = "]"}, {}},
      {{.source = "名称：张三；电话：1；", .startMarker = "：", .endMarker = "；"}, {"张三", "1"}},
  };
  for (const auto& c : cases) {
    AllTextsBetweenParams params = c.params;
    // The old entry shows that results are replaced, not appended to, even when nothing is found.
    params.results = {"left over"};
    EXPECT_EQ(AllTextsBetween(params), static_cast<int>(c.expected.size())) << c.params.source;
    EXPECT_EQ(params.results, c.expected) << c.params.source;
  }
}

TEST(TextTest, AllTextsBetweenLetsEventsRun) {
  // The pump is reached at most once per 16 ms: an earlier test's call must not swallow this one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int pumped = 0;
  SetEventPump([&](PumpMode mode) { pumped += mode == PumpMode::LetEventsRun; });
  AllTextsBetweenParams params{.source = "[a][b][c]", .startMarker = "[", .endMarker = "]"};
  EXPECT_EQ(AllTextsBetween(params), 3);
  // The pump refers to the local counter, so it has to be removed before this function returns.
  SetEventPump({});
  // The number of calls depends on timing: three quick finds may fall within one 16 ms span and
  // reach the pump just once.
  EXPECT_GE(pumped, 1);
}

}  // namespace
}  // namespace tessaloy
