#include "support/http_text.hpp"

#include <gtest/gtest.h>

namespace tessaloy {
namespace {

TEST(HttpTextTest, NormaliseHeaderNames) {
  const struct {
    std::string block, expected;
  } cases[] = {
      {"content-type: a\r\nACCEPT: b", "Content-Type: a\r\nACCEPT: b"},
      {"user-agent: Foo\r\nno colon here\r\n", "User-Agent: Foo"},
      {"x-referer: http://a/b-c", "X-Referer: http://a/b-c"},
      {"x--y: 1", "X--Y: 1"},
      {"\r\n\r\nk:v\r\n", "K:v"},
      {"accept: text/html\r\n\r\ncookie: a=1", "Accept: text/html\r\nCookie: a=1"},
      {"", ""},
      {"中文-名: 值", "中文-名: 值"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseHeaderNames(c.block), c.expected) << c.block;
}

TEST(HttpTextTest, TextBetweenAndBefore) {
  const struct {
    std::string text, start, end, between;
  } cases[] = {
      {"a[b]c]", "[", "]", "b"},
      {"a]b[c]", "[", "]", "c"},  // the end marker is searched behind the start marker
      {"a[b", "[", "]", ""},
      {"ab]", "[", "]", ""},
      {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.between) << c.text;

  EXPECT_EQ(TextBefore("Set-Cookie: a=1", ": "), "Set-Cookie");
  EXPECT_EQ(TextBefore("Set-Cookie", ": "), "");
  EXPECT_EQ(TextBefore(": x", ": "), "");
}

TEST(HttpTextTest, HeaderNameAndValue) {
  const struct {
    std::string line, name, value;
  } cases[] = {
      {" Set-Cookie : a=b; c ", "Set-Cookie", "a=b; c"},
      {"Host:shop:8080", "Host", "shop:8080"},
      {"\xE3\x80\x80X:\xE3\x80\x80y", "X", "y"},
      {"X:\ty\t", "X", "\ty\t"},
      {"no colon", "", ""},
      {":", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderValue(c.line), c.value) << c.line;
  }
}

TEST(HttpTextTest, MergeCookies) {
  const struct {
    std::string oldCookies, newCookies, expected;
  } cases[] = {
      {"a=1; b=2; c=3", "b=9; c=deleted", "b=9; a=1"},
      {"", "a=1", "a=1"},
      {"a=1", "", "a=1"},
      {"", "", ""},
      {"a=1; a=2", "", "a=1"},            // of several old items with one name the first survives
      {"a=1;", " b=2; ", "b=2; a=1"},     // a trailing separator leaves no empty item
      {"x=1", "b=1; b=1", "b=1; x=1"},    // exact repeats go
      {"x=deleted; y=1", "", "y=1"},
      {" a =1; b=2", "a=3", "a=3; b=2"},  // names are compared trimmed
      {"flag; a=1", "flag", "flag; a=1"},
  };
  for (const auto& c : cases) {
    std::string cookies = c.oldCookies;
    EXPECT_EQ(MergeCookies(cookies, c.newCookies), c.expected) << c.oldCookies << " + " << c.newCookies;
    EXPECT_EQ(cookies, c.expected);
  }
}

TEST(HttpTextTest, UrlParts) {
  const struct {
    std::string url, host, hostAndPort;
    int port;
    std::string path;
  } cases[] = {
      {"http://Shop:8080/a/b?x=1", "shop", "shop:8080", 8080, "/a/b?x=1"},
      {"https://shop", "shop", "shop", 443, "/"},
      {"shop/a", "shop", "shop", 80, "/a"},
      {"HTTPS://Trade.Example.COM/trade/detail.htm?id=7", "trade.example.com", "trade.example.com", 443,
       "/trade/detail.htm?id=7"},
      {"https://shop:8443", "shop", "shop:8443", 8443, "/"},
      {"127.0.0.1:18080/Api/userinfo", "127.0.0.1", "127.0.0.1:18080", 18080, "/Api/userinfo"},
      {"", "", "", 80, "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(UrlHost(c.url, true), c.hostAndPort) << c.url;
    EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
  }
}

TEST(HttpTextTest, EncodeParamTrimsThenPercentEncodesUtf8) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {" 礼品 gift-box.v2 ", "%E7%A4%BC%E5%93%81%20gift-box.v2"},
      {"", ""},
      {"   ", ""},
      {"\xE3\x80\x80" "a" "\xE3\x80\x80", "a"},  // ideographic spaces are trimmed too
      {"\tx\r\n", "%09x%0D%0A"},                 // tabs and line ends are not
      {"a_b~c+d&e=f", "a%5Fb%7Ec%2Bd%26e%3Df"},
      {"AZaz09-.", "AZaz09-."},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeParam(c.text), c.encoded) << c.text;
}

}  // namespace
}  // namespace tessaloy
