// Every entry point of the support library takes any bytes: it answers with its empty result, never
// crashes and never runs away. One corpus of hostile inputs goes through all of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/html_document.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "support/regex_matcher.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

using namespace std::string_literals;

struct Hostile {
  const char* name;
  std::string bytes;
  bool isJson = false;  // parses as JSON
  int cells = -1;       // <td> elements of the page, when checked
};

// Keeps test names short: the name, not the bytes.
void PrintTo(const Hostile& input, std::ostream* out) { *out << input.name; }

std::string Repeat(std::string_view piece, size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

std::string RandomBytes(size_t size) {
  std::string text(size, '\0');
  uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1664525 + 1013904223;
    c = static_cast<char>(state >> 24);
  }
  return text;
}

const std::vector<Hostile>& Corpus() {
  static const std::vector<Hostile> corpus = {
      {"Empty", "", false, 0},
      {"InvalidUtf8", "ok\xFF\xFE\xC3\x28\xE2\x82\xED\xA0\x80\xF8\x88\x80\x80\x80\xC0\xAF"s},
      {"TruncatedUtf8", "中\xE6\x96"s},
      {"InvalidGbk", "\x81\x20\xFF\x80\xA1\xD6"s},
      {"NulBytes", "a\0b\0\0c=1; \0=deleted\r\n\0:\0"s},
      {"OnlySeparators", "; ; ;;\r\n\r\n::==,,，，"},
      {"UnbalancedHtml",
       "<html><body><div><table><tr><td>x<td><span>y</div></div></div><script>alert(1)</script><!--<td>", false,
       2},
      {"ScriptAndMeta",
       "<meta charset=\"gbk\"><script>while(true){}</script><img src=x onerror=alert(1)><table><td>z</td></table>", false, 1},
      {"DeepHtml", Repeat("<div><span>", 200000)},
      {"DeepJsonArray", std::string(100000, '[')},
      {"DeepJsonObject", Repeat("{\"a\":", 60000)},
      {"MalformedJson", "{\"a\":1,\"b\":[1,2,],'c':tru"},
      {"BadJsonEscape", "{\"a\":\"\\u12\\ud800\\x\"}"},
      {"JsonStringOfGarbage", "\"[1,2\"", true},
      {"HugeJsonNumber", "[1e99999,-1e99999,123456789012345678901234567890]", true},
      {"Megabyte", Repeat("中文<td>a\xFF</td>\0<meta charset=\"\"/>Set-Cookie: x=deleted\r\n"s, 1 << 20)},
      {"RandomBytes", RandomBytes(1 << 16)},
      {"BadCharacterReferences", "<p title='&#xD800;\xFF&#x110000;'>&#0;&#xDFFF;\xC3</p>"s},
  };
  return corpus;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

bool OnlyOf(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

class HostileInputTest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileInputTest, TextHelpers) {
  const std::string& x = GetParam().bytes;

  const std::string trimmed = TrimText(x);
  EXPECT_NE(x.find(trimmed), std::string::npos);

  // Splitting loses nothing but a trailing separator.
  std::string joined;
  for (const std::string& piece : SplitText(x, ",")) joined += piece + ",";
  std::string expectedJoin = x;
  if (!expectedJoin.empty() && !expectedJoin.ends_with(',')) expectedJoin += ',';
  EXPECT_EQ(joined, expectedJoin);
  for (const std::string& piece : SplitNonEmpty(x, "\r\n", 3)) EXPECT_FALSE(piece.empty());
  for (const std::string& piece : SplitNonEmpty(x, x.substr(0, 2))) EXPECT_FALSE(piece.empty());

  EXPECT_TRUE(IsUtf8(Utf8FromCodePage936(x)));
  EXPECT_TRUE(IsUtf8(Utf8FromCodePage936(CodePage936FromUtf8(x))));
  EXPECT_TRUE(IsUtf8(TextFromUtf16(x)));
  EXPECT_TRUE(IsUtf8(TextFromUtf16(Utf16Bytes(x))));
  EXPECT_EQ(Utf16Bytes(x, true).size() % 2, 0u);
  EXPECT_EQ(Utf8Bytes(x), x);
  EXPECT_EQ(Utf8Text(x), x);

  EXPECT_TRUE(OnlyOf(Md5Hex(x, true, false), "0123456789ABCDEF"));
  EXPECT_EQ(Md5Text(x).size(), 32u);
  EXPECT_EQ(Md5Hex(x, false, true).size(), 16u);

  EXPECT_EQ(UrlEncode(x, false, true).size(), 3 * x.size());
  const std::string encoded = UrlEncode(x, true, false);
  EXPECT_TRUE(OnlyOf(encoded, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.%"));

  EXPECT_EQ(FindText(x, x), x.empty() ? -1 : 1);
  EXPECT_EQ(FindText(x, ""), -1);

  AllTextsBetweenParams pieces{.source = x, .startMarker = "<td>", .endMarker = "</td>", .ignoreCase = true};
  const int found = AllTextsBetween(pieces);
  EXPECT_EQ(found, static_cast<int>(pieces.results.size()));
  AllTextsBetweenParams asMarkers{.source = "[a]<td>b</td>", .startMarker = x, .endMarker = x, .startPosition = -1};
  EXPECT_LE(AllTextsBetween(asMarkers), 1);
}

TEST_P(HostileInputTest, HttpText) {
  const std::string& x = GetParam().bytes;

  for (const std::string& line : SplitText(NormaliseHeaderNames(x), "\r\n")) {
    EXPECT_NE(line.find(':'), std::string::npos);
  }
  EXPECT_EQ(TextBetween(x, "\x01\x02\x03", ";"), "");
  EXPECT_EQ(TextBefore(x, "\x01\x02\x03"), "");
  EXPECT_FALSE(HeaderName(x).starts_with(' '));
  EXPECT_FALSE(HeaderValue(x).ends_with(' '));

  std::string cookies = x;
  const std::string merged = MergeCookies(cookies, x);
  EXPECT_EQ(cookies, merged);
  std::vector<std::string> items = SplitText(merged, "; ");
  for (size_t k = 0; k < items.size(); ++k) {
    EXPECT_FALSE(items[k].ends_with("=deleted"));
    for (size_t j = 0; j < k; ++j) EXPECT_NE(items[j], items[k]);
  }

  EXPECT_EQ(UrlHost(x, true).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  const int port = UrlPort(x);
  EXPECT_GE(port, 0);
  EXPECT_LE(port, 99999);
  EXPECT_TRUE(UrlPath(x).starts_with('/'));
}

TEST_P(HostileInputTest, RegexMatcher) {
  const std::string& x = GetParam().bytes;
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("<meta.+?charset=[^\\w]?([-\\w]+)", x.substr(0, 1024)));
  EXPECT_TRUE(IsUtf8(matcher.GroupText(1, 1)));
  ASSERT_TRUE(matcher.Execute("(<td>)?([^<]*)", x));
  // Every match is its two groups, so putting them back rebuilds the subject, bad bytes included.
  EXPECT_EQ(matcher.ReplaceAll("$1$2"), x);
  EXPECT_EQ(matcher.ReplaceAll("$&"), x);
  for (int k = 1; k <= matcher.MatchCount() && k < 50; ++k) EXPECT_TRUE(IsUtf8(matcher.MatchText(k)));

  // The input as a pattern: either it compiles and runs, or it is refused and leaves nothing behind.
  if (!matcher.Execute(x, x, false, true, true, true)) {
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_EQ(matcher.MatchText(1), "");
  }
  if (!IsUtf8(x)) {
    EXPECT_FALSE(matcher.Execute(x, "abc"));
  }
}

TEST_P(HostileInputTest, JsonDocument) {
  const Hostile& input = GetParam();
  for (const bool direct : {true, false}) {
    JsonDocument document;
    const bool parsed = document.Parse(input.bytes, direct);
    if (!input.isJson) {
      EXPECT_FALSE(parsed) << "direct " << direct;
      EXPECT_EQ(document.ToText(), "");
    }
    EXPECT_EQ(document.GetText("a.b[3].c"), "");
    EXPECT_EQ(document.GetNumber("a"), 0);
    EXPECT_EQ(document.Count("a"), 0);
    EXPECT_TRUE(IsUtf8(document.ToText()));
  }
  // Hostile text as a value and as a path: the document stays serialisable.
  JsonDocument document;
  document.Set("value", input.bytes);
  document.Set(input.bytes.substr(0, 64), "x");
  document.SetJson("json", input.bytes);
  EXPECT_FALSE(document.ToText().empty());
  EXPECT_EQ(document.GetText(input.bytes.substr(0, 64) + "[0].zz"), "");
}

TEST_P(HostileInputTest, HtmlDocument) {
  const Hostile& input = GetParam();
  HtmlDocument document;
  ASSERT_TRUE(document.Load(input.bytes));
  const HtmlElementList cells = document.QuerySelectorAll("td");
  if (input.cells >= 0) {
    EXPECT_EQ(cells.Length(), input.cells);
  }
  for (int k = 1; k <= cells.Length() && k <= 20; ++k) {
    EXPECT_EQ(cells.Item(k).TagName(), "TD");
    cells.Item(k).InnerText();
  }
  EXPECT_EQ(cells.Item(cells.Length() + 1).NodeType(), 0);
  EXPECT_EQ(cells.Item(0).NodeType(), 0);
  EXPECT_EQ(document.QuerySelectorAll("td:nth-child(").Length(), 0);
  document.QuerySelectorAll(input.bytes.substr(0, 64));
  EXPECT_EQ(document.ElementById("\x01missing").NodeType(), 0);
  const HtmlDocument body = document.Body();
  // Whatever the page's bytes, every text the document hands out is UTF-8.
  EXPECT_TRUE(IsUtf8(body.InnerText()));
  EXPECT_TRUE(IsUtf8(body.TextContent()));
  EXPECT_TRUE(IsUtf8(body.OuterHtml()));
  const HtmlElementList all = document.All();
  for (int k = 1; k <= all.Length() && k <= 200; ++k) {
    EXPECT_TRUE(IsUtf8(all.Item(k).TagName()));
    EXPECT_TRUE(IsUtf8(all.Item(k).Title()));
  }
  body.GetAttribute(input.bytes.substr(0, 64));
  document.ElementsByTagName(input.bytes.substr(0, 64)).Length();
  document.ElementsByClassName(input.bytes.substr(0, 64)).Length();

  const HtmlDocument nothing = document.ElementById("\x01missing");
  EXPECT_EQ(nothing.InnerText(), "");
  EXPECT_EQ(nothing.QuerySelectorAll("td").Length(), 0);
  EXPECT_EQ(nothing.ParentNode().NodeType(), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileInputTest, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaloy
