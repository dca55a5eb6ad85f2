#include "support/regex_matcher.hpp"

#include <gtest/gtest.h>

namespace tessaloy {
namespace {

constexpr const char* kMetaCharset = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexMatcherTest, FindsTheDeclaredCharacterSet) {
  const struct {
    std::string head, charset;
  } cases[] = {
      {"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"></head>", "gbk"},
      {"<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GB2312\">", "GB2312"},
      {"<meta charset=\"utf-8\"><title>x</title>", "utf-8"},
      {"<title>no meta</title>", ""},
      // The dot stops at line breaks, so a tag broken before "charset" declares nothing.
      {"<meta\r\ncharset=gbk>", ""},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(kMetaCharset, c.head)) << c.head;
    EXPECT_EQ(matcher.GroupText(1, 1), c.charset) << c.head;
  }
}

TEST(RegexMatcherTest, NoMatchAndInvalidPatterns) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.PatternText(), "");
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.GroupText(1, 1), "");

  EXPECT_TRUE(matcher.Execute("(x)(y)", "abc"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.GroupText(1, 1), "");
  EXPECT_EQ(matcher.GroupCount(), 0);

  for (const char* bad : {"(ab", "a)", "[a", "a{2,1}", "\xFF"}) {
    ASSERT_TRUE(matcher.Execute("a", "a"));
    EXPECT_FALSE(matcher.Execute(bad, "ab")) << bad;
    EXPECT_EQ(matcher.MatchCount(), 0) << bad;
    EXPECT_EQ(matcher.MatchText(1), "") << bad;
  }
}

TEST(RegexMatcherTest, Options) {
  const struct {
    std::string pattern, subject;
    bool caseSensitive, multiline, global, quoteMarker;
    std::vector<std::string> matches;
  } cases[] = {
      {"ab", "AB ab", false, true, true, false, {"AB", "ab"}},
      {"ab", "AB ab", true, true, true, false, {"ab"}},
      {"^\\w", "a\r\nb\nc", false, true, true, false, {"a", "b", "c"}},
      {"^\\w", "a\r\nb\nc", false, false, true, false, {"a"}},
      {"\\w$", "a\nb\n", false, false, true, false, {}},  // without multiline "$" is the very end only
      {"\\d+", "1 22 333", false, true, false, false, {"1"}},
      {"a=#引号(\\w)#引号", "a=\"x\" a=\"y\"", false, true, true, true, {"a=\"x\"", "a=\"y\""}},
      {"a=#引号", "a=\"", false, true, true, false, {}},
      {"a*", "baaa", false, true, true, false, {"", "aaa", ""}},
      {"\\u4E2D.", "中文", false, true, true, false, {"中文"}},
      {"[^]", "\n", false, true, true, false, {"\n"}},
      {"(a)?\\1b", "b", false, true, true, false, {"b"}},  // an unset group matches empty
      {"价.", "单价5 价格", false, true, true, false, {"价5", "价格"}},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global, c.quoteMarker))
        << c.pattern;
    std::vector<std::string> found;
    for (int k = 1; k <= matcher.MatchCount(); ++k) found.push_back(matcher.MatchText(k));
    EXPECT_EQ(found, c.matches) << c.pattern;
  }
}

TEST(RegexMatcherTest, TextsPositionsAndGroups) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("(\\w+)=(\\d+)?;", "中 a=1; b=;", false, true, true, true));
  EXPECT_EQ(matcher.PatternText(), "(\\w+)=(\\d+)?;");
  ASSERT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.GroupCount(), 2);

  int position = 99;
  EXPECT_EQ(matcher.MatchText(1, position, false), "a=1;");
  EXPECT_EQ(position, 99);
  EXPECT_EQ(matcher.MatchText(2, position, true), "b=;");
  EXPECT_EQ(position, 9);  // bytes: "中" is three
  EXPECT_EQ(matcher.GroupText(1, 2, position, true), "1");
  EXPECT_EQ(position, 6);
  EXPECT_EQ(matcher.GroupText(2, 2, position, true), "");  // took part in no match
  EXPECT_EQ(position, -1);

  for (const auto& [match, group] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
    EXPECT_EQ(matcher.GroupText(match, group), "") << match << "," << group;
  }
  EXPECT_EQ(matcher.MatchText(3), "");
}

TEST(RegexMatcherTest, ReplaceAll) {
  const struct {
    std::string pattern, subject;
    bool global;
    std::string replacement, expected;
  } cases[] = {
      {"(\\w)(\\d)", "a1 b2", true, "$2$1", "1a 2b"},
      {"(\\w)(\\d)", "a1 b2", false, "$2$1", "1a b2"},
      {"\\d", "a1", true, "[$&|$$|$0|$9|$]", "a[1|$|$0|$9|$]"},
      {"x", "abc", true, "y", "abc"},
      {"(a)|b", "ab", true, "<$1>", "<a><>"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", true, "$10$11", "ja1"},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject, false, true, c.global));
    EXPECT_EQ(matcher.ReplaceAll(c.replacement), c.expected) << c.pattern << " -> " << c.replacement;
  }
}

TEST(RegexMatcherTest, HostileSubjectsAndPatternsEnd) {
  RegexMatcher matcher;
  // Invalid UTF-8 is never matched but does not hide what surrounds it.
  ASSERT_TRUE(matcher.Execute("a.c", "\xFF" "abc\xFE" "a\xC3" "c abc"));
  ASSERT_EQ(matcher.MatchCount(), 2);
  int position = 0;
  EXPECT_EQ(matcher.MatchText(1, position, true), "abc");
  EXPECT_EQ(position, 1);

  ASSERT_TRUE(matcher.Execute("b", std::string("a\0b\0b", 5)));
  EXPECT_EQ(matcher.MatchCount(), 2);

  // A bad byte is neither a line boundary nor the end of the subject.
  const struct {
    std::string pattern, subject;
    std::vector<std::pair<std::string, int>> matches;
  } barriers[] = {
      {"^b", "a\n\xFF" "b\nb", {{"b", 5}}},
      {"\\w+$", "ab\xFF", {}},
      {"\\w+$", "\xFF" "ab", {{"ab", 1}}},
      {"a*", "\xFF", {{"", 1}}},
      {"(?<=a)b", "a\xFF" "b ab", {{"b", 5}}},
  };
  for (const auto& c : barriers) {
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject)) << c.pattern;
    std::vector<std::pair<std::string, int>> found;
    for (int k = 1; k <= matcher.MatchCount(); ++k) {
      int at = -1;
      std::string text = matcher.MatchText(k, at, true);
      found.emplace_back(text, at);
    }
    EXPECT_EQ(found, c.matches) << c.pattern;
  }

  // A long subject with a bad byte at its end is cut once, not re-checked for every match.
  ASSERT_TRUE(matcher.Execute("(<td>)?([^<]*)", std::string(200000, '<') + "\xFF"));
  EXPECT_EQ(matcher.MatchCount(), 200002);  // empty at every "<", before the bad byte and at the end

  // Catastrophic backtracking runs into the match bound and leaves no match.
  const std::string subject = std::string(40, 'a') + "!";
  EXPECT_TRUE(matcher.Execute("^(\\w+\\s?)*$", subject));
  EXPECT_EQ(matcher.MatchCount(), 0);

  // Every position of a long subject matches empty: one match per character plus the end.
  ASSERT_TRUE(matcher.Execute("x*", std::string(100000, 'y')));
  EXPECT_EQ(matcher.MatchCount(), 100001);
}

TEST(RegexMatcherTest, ABacktrackingSearchStopsAtItsBound) {
  // Every start position of the 1 KB subject backtracks exponentially, each staying under the bound of
  // one attempt; the "x" at the end would match only after all of them were tried, so the search stops
  // before it and reports no match.
  RegexMatcher matcher;
  std::string subject;
  while (subject.size() < 1024) subject += std::string(16, 'a') + "!";
  subject += "x";
  EXPECT_TRUE(matcher.Execute("(a+)+b|x", subject));
  EXPECT_EQ(matcher.MatchCount(), 0);
  // Matches found before the bound stand.
  EXPECT_TRUE(matcher.Execute("y|(a+)+b|x", "yy" + subject));
  EXPECT_EQ(matcher.MatchCount(), 2);
  // Ordinary searches over long subjects are not cut short.
  std::string words;
  for (int k = 0; k < 100000; ++k) words += "w" + std::to_string(k) + " ";
  EXPECT_TRUE(matcher.Execute("(\\w)(\\d+)", words));
  EXPECT_EQ(matcher.MatchCount(), 100000);
  EXPECT_EQ(matcher.MatchText(100000), "w99999");
}

}  // namespace
}  // namespace tessaloy
