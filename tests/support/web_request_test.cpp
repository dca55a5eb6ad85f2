#include "support/web_request.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/event_pump.hpp"
#include "testing/test_names.hpp"

namespace tessaloy {
namespace {

constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The exact bytes of a request: request line, Host, the given lines, the empty line, the body.

struct WireCase {
  const char* name;
  WebRequestParams params;  // url filled by the test
  std::string requestLine;
  std::vector<std::string> lines;  // after Host
  std::string body;
};

TEST(WebRequest, ComposesTheHeaderBlockExactly) {
  const WireCase cases[] = {
      {"post with defaults", {.method = 1, .body = "a=1&b=2"}, "POST /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 7"},
       "a=1&b=2"},
      {"method 9 is a bodiless GET", {.method = 9, .body = "ignored", .bodyBytes = "also ignored"}, "GET /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}, ""},
      {"method -1 is a bodiless GET", {.method = -1, .body = "ignored"}, "GET /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}, ""},
      {"caller's accept, normalised", {.method = 0, .headers = "accept: text/html"}, "GET /p HTTP/1.1",
       {kAgent, "Accept: text/html", "Referer: {url}", "Accept-Language: zh-cn"}, ""},
      {"X-Referer suppresses the Referer", {.method = 0, .headers = "X-Referer: r"}, "GET /p HTTP/1.1",
       {kAgent, "X-Referer: r", "Accept: */*", "Accept-Language: zh-cn"}, ""},
      {"caller's agent, line without colon dropped", {.method = 0, .headers = "user-agent: Foo\r\nno colon here"},
       "GET /p HTTP/1.1", {"User-Agent: Foo", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}, ""},
      {"cookie items", {.method = 0, .cookies = "a=1; b=2"}, "GET /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", "Cookie: a=1; b=2"}, ""},
      {"cookie line given whole", {.method = 0, .cookies = "Cookie: a=1"}, "GET /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", "Cookie: a=1"}, ""},
      {"no defaults, names as given",
       {.method = 5, .headers = "x-lower: 1\r\nX-Two: 2", .addDefaultHeaders = false, .normaliseHeaderNames = false},
       "DELETE /p HTTP/1.1", {kAgent, "x-lower: 1", "X-Two: 2", "Content-Length: 0"}, ""},
      {"put sends its body bytes", {.method = 3, .body = "text", .bodyBytes = std::string("b\0y", 3)},
       "PUT /p HTTP/1.1",
       {kAgent, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", "Content-Length: 3"},
       std::string("b\0y", 3)},
  };
  RawHttpServer server(RawAnswer{RawOk("ok")});
  for (const WireCase& c : cases) {
    WebRequestParams params = c.params;
    params.url = server.Url("/p");
    EXPECT_EQ(WebRequest(params), "ok") << c.name;
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines) line = Replace(line, "{url}", server.Url("/p"));
    EXPECT_EQ(server.LastRequest().bytes, WireBytes(c.requestLine, server, lines, c.body)) << c.name;
  }
}

TEST(WebRequest, FillsBodyBytesFromTheBodyForMethodsWithABody) {
  RawHttpServer server(RawAnswer{RawOk("ok")});
  WebRequestParams post{.url = server.Url("/p"), .method = 1, .body = "x=1"};
  WebRequest(post);
  EXPECT_EQ(post.bodyBytes, "x=1");
  WebRequestParams get{.url = server.Url("/p"), .method = 0, .body = "x=1"};
  WebRequest(get);
  EXPECT_EQ(get.bodyBytes, "");

  // A large body goes at once, without an "Expect: 100-continue" round trip.
  const std::string large(2 * 1024 * 1024, 'L');
  EXPECT_EQ(WebRequest({.url = server.Url("/p"), .method = 1, .body = large}), "ok");
  EXPECT_EQ(server.LastRequest().body, large);
  EXPECT_EQ(server.LastRequest().head.find("Expect"), std::string::npos);
}

TEST(WebRequest, HandsOverTheRawHeadAndTheAnswersCookies) {
  const std::string answer = RawAnswerText(
      "200 OK", "Set-Cookie: theme=dark; path=/; HttpOnly\r\nset-cookie: ignored=1\r\nSet-Cookie: lang=zh\r\n", "body");
  RawHttpServer server(RawAnswer{answer});
  WebRequestParams params{.url = server.Url("/"), .cookies = ""};
  EXPECT_EQ(WebRequest(params), "body");
  EXPECT_EQ(params.responseHeaders, answer.substr(0, answer.size() - 4));
  EXPECT_EQ(params.newCookies, "theme=dark; lang=zh");
}

TEST(WebRequest, MergesTheAnswersCookiesIntoTheSuppliedOnes) {
  RawHttpServer server(RawAnswer{RawOk("", "Set-Cookie: b=9\r\nSet-Cookie: c=deleted; path=/\r\n")});
  WebRequestParams merged{.url = server.Url("/"), .cookies = "a=1; b=2; c=3"};
  WebRequest(merged);
  EXPECT_EQ(merged.newCookies, "b=9; a=1");
  EXPECT_EQ(merged.cookies, "b=9; a=1");

  WebRequestParams unmerged{.url = server.Url("/"), .cookies = "a=1; b=2; c=3", .mergeCookies = false};
  WebRequest(unmerged);
  EXPECT_EQ(unmerged.newCookies, "b=9; c=deleted");
  EXPECT_EQ(unmerged.cookies, "a=1; b=2; c=3");
}

TEST(WebRequest, AHeadOver5000BytesIsNotHandedOver) {
  for (const size_t filler : {4000u, 6000u}) {
    const std::string answer =
        RawOk("body", "Set-Cookie: k=v\r\nX-Filler: " + std::string(filler, 'f') + "\r\n");
    RawHttpServer server(RawAnswer{answer});
    WebRequestParams params{.url = server.Url("/"), .cookies = ""};
    EXPECT_EQ(WebRequest(params), "body") << filler;
    if (filler < 5000) {
      EXPECT_EQ(params.responseHeaders, answer.substr(0, answer.size() - 4));
      EXPECT_EQ(params.newCookies, "k=v");
    } else {
      EXPECT_EQ(params.responseHeaders, "");
      EXPECT_EQ(params.newCookies, "");
    }
  }
}

TEST(WebRequest, FollowsRedirectsUnlessTold) {
  RawHttpServer target(RawAnswer{RawOk("final", "X-Final: 1\r\n")});
  const std::string redirect = RawAnswerText("302 Found", "Location: " + target.Url("/end") + "\r\n", "moved");
  RawHttpServer server(RawAnswer{redirect});

  WebRequestParams followed{.url = server.Url("/start"), .cookies = ""};
  EXPECT_EQ(WebRequest(followed), "final");
  EXPECT_NE(followed.responseHeaders.find("X-Final: 1"), std::string::npos);
  EXPECT_EQ(target.LastRequest().target, "/end");

  WebRequestParams held{.url = server.Url("/start"), .cookies = "", .noRedirect = true};
  EXPECT_EQ(WebRequest(held), "moved");
  EXPECT_EQ(held.responseHeaders, redirect.substr(0, redirect.size() - 5));
  EXPECT_EQ(target.RequestCount(), 1u);
}

TEST(WebRequest, FollowsARedirectFromHttpToHttpsAndVerifiesTheCertificate) {
  TlsServer tls([](httplib::SSLServer& s) {
    s.Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret page", "text/plain"); });
  });
  RawHttpServer server(RawAnswer{RawAnswerText("301 Moved Permanently", "Location: " + tls.Url("/secure") + "\r\n", "")});

  SetExtraCaFile("");
  EXPECT_EQ(WebRequest({.url = tls.Url("/secure"), .cookies = ""}), "") << "an unknown certificate is refused";
  SetExtraCaFile(TlsServer::CaFile());
  EXPECT_EQ(WebRequest({.url = server.Url("/"), .cookies = ""}), "secret page");
  EXPECT_EQ(WebRequest({.url = tls.Url("/secure"), .cookies = ""}), "secret page");
  SetExtraCaFile("");
}

TEST(WebRequest, KeepsTheRunsCookiesOnlyWhenNoCookiesAreSupplied) {
  RawHttpServer server([](const testing::RawRequest& request) {
    if (request.target == "/login") return RawAnswer{RawOk("in", "Set-Cookie: sid=42; path=/\r\n")};
    return RawAnswer{RawOk("page")};
  });
  // Supplied cookies: the store is neither written ...
  WebRequest({.url = server.Url("/login"), .cookies = "own=1"});
  WebRequest({.url = server.Url("/next")});
  EXPECT_EQ(server.LastRequest().head.find("sid=42"), std::string::npos);
  // ... nor read.
  WebRequest({.url = server.Url("/login")});
  WebRequest({.url = server.Url("/next")});
  EXPECT_NE(server.LastRequest().head.find("Cookie: sid=42\r\n"), std::string::npos);
  WebRequest({.url = server.Url("/next"), .cookies = "own=1"});
  EXPECT_EQ(server.LastRequest().head.find("sid=42"), std::string::npos);
}

TEST(WebRequest, ReturnsAnErrorPageLikeAnyOtherBody) {
  RawHttpServer server(RawAnswer{RawAnswerText("404 Not Found", "", "no such page")});
  WebRequestParams params{.url = server.Url("/missing"), .cookies = ""};
  EXPECT_EQ(WebRequest(params), "no such page");
  EXPECT_TRUE(params.responseHeaders.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST(WebRequest, AFailedRequestGivesNothingAndOnlyTidiesTheCookies) {
  int closedPort = 0;
  {
    RawHttpServer gone(RawAnswer{RawOk("")});
    closedPort = gone.Port();
  }
  WebRequestParams params{.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                          .cookies = "a=1; a=2; x=deleted; b=3",
                          .newCookies = "stale",
                          .responseHeaders = "stale"};
  EXPECT_EQ(WebRequest(params), "");
  EXPECT_EQ(params.responseHeaders, "");
  EXPECT_EQ(params.newCookies, "a=1; b=3");
  EXPECT_EQ(params.cookies, "a=1; b=3");
}

TEST(WebRequest, BadAnswersFailPromptly) {
  struct BadCase {
    const char* name;
    RawAnswer answer;
    std::string expected;
  };
  const std::string big(50 * 1024 * 1024, 'x');
  const BadCase cases[] = {
      {"no status line", {"Content-Length: 2\r\n\r\nhi", 0, RawAnswer::Then::Close}, ""},
      {"lying Content-Length", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", 0, RawAnswer::Then::Close}, ""},
      {"chunked body cut short",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc", 0, RawAnswer::Then::Close},
       ""},
      {"never-ending head", {"HTTP/1.1 200 OK\r\n", 0, RawAnswer::Then::Repeat, "X-More: aaaaaaaaaaaaaaaa\r\n"}, ""},
      {"NUL bytes in the body", {RawOk(std::string("a\0b\0", 4))}, std::string("a\0b\0", 4)},
      {"50 MB body", {"HTTP/1.1 200 OK\r\nContent-Length: 52428800\r\n\r\n", big.size()}, big},
  };
  for (const BadCase& c : cases) {
    RawHttpServer server(c.answer);
    const auto start = std::chrono::steady_clock::now();
    WebRequestParams params{.url = server.Url("/"), .cookies = ""};
    const std::string body = WebRequest(params);
    EXPECT_TRUE(body == c.expected) << c.name << ": " << body.size() << " bytes";
    if (c.expected.empty()) {
      EXPECT_EQ(params.responseHeaders, "") << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
  }
}

// A server that drips its answer, one byte every 25 ms (10 s for the whole body), never trips the idle
// limit; the deadline of a platform or shop request and the speed rule of a download end it all the same.
TEST(WebRequest, DripServersAreCutOffByTheDeadlineOrTheSpeedRule) {
  const RawAnswer drip{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n",
                       .then = RawAnswer::Then::Repeat,
                       .repeat = "x",
                       .repeatPauseMs = 25,
                       .repeatCount = 400};
  {
    RawHttpServer server(drip);
    WebRequestParams params{.url = server.Url("/"), .method = 1, .body = "a=1", .deadlineSeconds = 1};
    EXPECT_EQ(WebRequest(params), "");
    EXPECT_EQ(params.responseHeaders, "");
  }
  {
    RawHttpServer server(drip);
    WebRequestExParams params{.url = server.Url("/"), .deadlineSeconds = 1};
    WebRequestEx(params);
    EXPECT_EQ(params.status, "713 读取数据失败!");
    EXPECT_LT(params.responseBytes.size(), 400u);
  }
  {
    RawHttpServer server(drip);
    WebRequestComParams params{.url = server.Url("/"), .lowSpeedBytesPerSecond = 1024, .lowSpeedSeconds = 1};
    EXPECT_EQ(WebRequestCom(params), "");
    EXPECT_EQ(params.statusCode, 0);
  }
}

TEST(WebRequest, GoesThroughAnHttpProxyWithoutCredentials) {
  RawHttpServer server(RawAnswer{RawOk("via proxy")});
  ConnectProxy proxy;
  EXPECT_EQ(WebRequest({.url = server.Url("/p"), .cookies = "", .proxy = proxy.Address()}), "via proxy");
  ASSERT_EQ(proxy.RequestHeads().size(), 1u);
  EXPECT_TRUE(proxy.RequestHeads()[0].starts_with("GET " + server.Url("/p") + " HTTP/1.1\r\n"));
  EXPECT_EQ(proxy.RequestHeads()[0].find("Proxy-Authorization"), std::string::npos);

  TlsServer tls([](httplib::SSLServer& s) {
    s.Get("/t", [](const httplib::Request&, httplib::Response& res) { res.set_content("tunnelled", "text/plain"); });
  });
  SetExtraCaFile(TlsServer::CaFile());
  ConnectProxy tunnel;
  EXPECT_EQ(WebRequest({.url = tls.Url("/t"), .cookies = "", .proxy = tunnel.Address()}), "tunnelled");
  ASSERT_EQ(tunnel.RequestHeads().size(), 1u);
  EXPECT_TRUE(tunnel.RequestHeads()[0].starts_with("CONNECT 127.0.0.1:" + std::to_string(tls.Port())));
  SetExtraCaFile("");
}

TEST(WebRequest, WaitsThroughTheEventPump) {
  RawHttpServer server([](const testing::RawRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return RawAnswer{RawOk("late")};
  });
  int waits = 0;
  SetEventPump([&](PumpMode mode) { waits += mode == PumpMode::Waiting; });
  EXPECT_EQ(WebRequest({.url = server.Url("/"), .cookies = ""}), "late");
  SetEventPump({});
  EXPECT_GT(waits, 3);
}

// The person at the screen stops the wait: the request ends at its next pump, answered by nothing.
TEST(WebRequest, AStoppedWaitEndsTheRequestAtOnce) {
  RawHttpServer stalled([](const testing::RawRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return RawAnswer{RawOk("late")};
  });
  int waits = 0;
  int over = 0;
  SetEventPump([&](PumpMode mode) {
    if (mode == PumpMode::Waiting && ++waits == 5) StopWaiting();
    if (mode == PumpMode::WaitOver) ++over;
  });
  EXPECT_EQ(WebRequest({.url = stalled.Url("/"), .cookies = ""}), "");
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(over, 1);
  EXPECT_FALSE(WaitStopped());  // the stop belonged to that wait only
  EXPECT_EQ(WebRequest({.url = stalled.Url("/"), .cookies = ""}), "late");
  SetEventPump({});
}

TEST(WebRequest, ARequestStartedFromThePumpDoesNotDisturbTheOneWaiting) {
  RawHttpServer slow([](const testing::RawRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return RawAnswer{RawOk("outer")};
  });
  RawHttpServer fast(RawAnswer{RawOk("inner")});
  std::string inner;
  bool nested = false;
  SetEventPump([&](PumpMode) {
    if (nested || !inner.empty()) return;
    nested = true;
    inner = WebRequest({.url = fast.Url("/"), .cookies = ""});
    nested = false;
  });
  EXPECT_EQ(WebRequest({.url = slow.Url("/"), .cookies = ""}), "outer");
  SetEventPump({});
  EXPECT_EQ(inner, "inner");
}

}  // namespace
}  // namespace tessaloy
