#include "support/web_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/test_names.hpp"

namespace tessaloy {
namespace {
using Clock = std::chrono::steady_clock;

const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";


TEST(WebRequestCom, ComposesTheHeaderBlockExactly) {
  struct WireCase {
    const char* name;
    WebRequestComParams params;
    std::string requestLine;
    std::vector<std::string> lines;  // {url} stands for the request's URL
    std::string body;
  };
  const WireCase cases[] = {
      {"get with defaults", {.method = 0}, "GET /p HTTP/1.1",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgent}, ""},
      {"method out of range is GET", {.method = 8}, "GET /p HTTP/1.1",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgent}, ""},
      {"post with defaults", {.method = 1, .body = "a=1"}, "POST /p HTTP/1.1",
       {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kAgent,
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"},
       "a=1"},
      {"cookie line given whole", {.method = 0, .cookies = "Cookie: a=1; b=2", .addDefaultHeaders = false},
       "GET /p HTTP/1.1", {"Cookie: a=1; b=2"}, ""},
      {"keep-alive is not sent", {.method = 0, .headers = "Connection: keep-alive", .addDefaultHeaders = false},
       "GET /p HTTP/1.1", {}, ""},
      {"close is sent", {.method = 0, .headers = "Connection: close", .addDefaultHeaders = false}, "GET /p HTTP/1.1",
       {"Connection: close"}, ""},
      {"names and values trimmed and normalised",
       {.method = 0, .headers = "x-a:   spaced  \r\n\r\nno colon", .addDefaultHeaders = false}, "GET /p HTTP/1.1",
       {"X-A: spaced"}, ""},
      {"caller's agent and accept", {.method = 0, .headers = "user-agent: Foo\r\naccept: text/plain"},
       "GET /p HTTP/1.1", {"User-Agent: Foo", "Accept: text/plain", "Referer: {url}", "Accept-Language: zh-cn"}, ""},
      {"body bytes win and go with any method",
       {.method = 5, .body = "text", .bodyBytes = std::string("\0z", 2), .addDefaultHeaders = false},
       "DELETE /p HTTP/1.1", {"Content-Length: 2"}, std::string("\0z", 2)},
  };
  RawHttpServer server(RawAnswer{RawOk("ok")});
  for (const WireCase& c : cases) {
    WebRequestComParams params = c.params;
    params.url = server.Url("/p");
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines) {
      if (line == "Referer: {url}") line = "Referer: " + params.url;
    }
    EXPECT_EQ(WebRequestCom(params), "ok") << c.name;
    EXPECT_EQ(params.statusCode, 200) << c.name;
    EXPECT_EQ(server.LastRequest().bytes, WireBytes(c.requestLine, server, lines, c.body)) << c.name;
  }
}

TEST(WebRequestCom, CookiesAndHeaderLinesOfTheAnswer) {
  const std::string answer = RawAnswerText(
      "200 OK", "Content-Disposition: attachment; filename=report.csv\r\nSet-Cookie: a=9; path=/\r\n", "a,b\r\n");
  RawHttpServer server(RawAnswer{answer});
  WebRequestComParams params{.url = server.Url("/file"), .cookies = "a=1; b=2"};
  EXPECT_EQ(WebRequestCom(params), "a,b\r\n");
  EXPECT_EQ(params.statusCode, 200);
  EXPECT_EQ(params.responseHeaders,
            "Content-Length: 5\r\nContent-Disposition: attachment; filename=report.csv\r\nSet-Cookie: a=9; path=/\r\n");
  EXPECT_EQ(params.newCookies, "a=9; b=2");
  EXPECT_EQ(params.cookies, "a=9; b=2");

  RawHttpServer plain(RawAnswer{RawOk("x")});
  WebRequestComParams stripped{.url = plain.Url("/"), .cookies = "Cookie: a=1; b=2"};
  WebRequestCom(stripped);
  EXPECT_EQ(stripped.cookies, "a=1; b=2");
  EXPECT_EQ(stripped.newCookies, "a=1; b=2");
}

TEST(WebRequestCom, ReturnsA404BodyWithItsCode) {
  RawHttpServer server(RawAnswer{RawAnswerText("404 Not Found", "", "missing")});
  WebRequestComParams params{.url = server.Url("/")};
  EXPECT_EQ(WebRequestCom(params), "missing");
  EXPECT_EQ(params.statusCode, 404);
}

TEST(WebRequestCom, FailuresGiveNothingAndStillTidyTheCookies) {
  int closedPort = 0;
  {
    RawHttpServer gone(RawAnswer{RawOk("")});
    closedPort = gone.Port();
  }
  struct FailCase {
    const char* name;
    RawAnswer answer;
    bool closed = false;
  };
  const FailCase cases[] = {
      {"refused connection", {}, true},
      {"no status line", {"Content-Length: 2\r\n\r\nhi", 0, RawAnswer::Then::Close}},
      {"stall after the head", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhalf", 0, RawAnswer::Then::Stall}},
      {"chunked body cut short",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhalf\r\n9\r\nha", 0, RawAnswer::Then::Close}},
      {"never-ending head", {"HTTP/1.1 200 OK\r\n", 0, RawAnswer::Then::Repeat, "X-More: aaaaaaaaaaaa\r\n"}},
      {"never-ending body", {"HTTP/1.1 200 OK\r\n\r\n", 0, RawAnswer::Then::Repeat, std::string(65536, 'b')}},
      {"interim head, then nothing", {"HTTP/1.1 100 Continue\r\n\r\n", 0, RawAnswer::Then::Close}},
  };
  for (const FailCase& c : cases) {
    RawHttpServer server(c.answer);
    WebRequestComParams params{
        .url = c.closed ? "http://127.0.0.1:" + std::to_string(closedPort) + "/" : server.Url("/"),
        .cookies = "Cookie: a=1; a=2; z=deleted",
        .responseHeaders = "stale",
        .statusCode = 99,
        .timeoutSeconds = 1};
    const auto start = Clock::now();
    EXPECT_EQ(WebRequestCom(params), "") << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(params.statusCode, 0) << c.name;
    EXPECT_EQ(params.responseHeaders, "") << c.name;
    EXPECT_EQ(params.cookies, "a=1") << c.name;
    EXPECT_EQ(params.newCookies, "a=1") << c.name;
  }
}

TEST(WebRequestCom, TimeOutsOfTheCallOrOfTheClient) {
  RawHttpServer slow([](const RawRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return RawAnswer{RawOk("slow")};
  });
  EXPECT_EQ(WebRequestCom({.url = slow.Url("/"), .timeoutSeconds = 1}), "");
  EXPECT_EQ(WebRequestCom({.url = slow.Url("/"), .timeoutSeconds = 0}), "slow");   // 15 s
  EXPECT_EQ(WebRequestCom({.url = slow.Url("/"), .timeoutSeconds = -1}), "slow");  // the client's own
  EXPECT_EQ(WebRequestCom({.url = slow.Url("/"), .timeoutSeconds = 3}), "slow");
}

TEST(WebRequestCom, ARequestObjectKeepsItsConnection) {
  RawHttpServer server(RawAnswer{RawOk("again")});
  WebRequestObject object;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WebRequestCom({.url = server.Url("/"), .requestObject = &object}), "again");
  EXPECT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(WebRequestCom, FollowsRedirectsUnlessTold) {
  RawHttpServer server([](const RawRequest& request) {
    if (request.target == "/") return RawAnswer{RawAnswerText("302 Found", "Location: /end\r\n", "moved")};
    return RawAnswer{RawOk("end")};
  });
  EXPECT_EQ(WebRequestCom({.url = server.Url("/")}), "end");
  WebRequestComParams held{.url = server.Url("/"), .noRedirect = true};
  EXPECT_EQ(WebRequestCom(held), "moved");
  EXPECT_EQ(held.statusCode, 302);
  EXPECT_EQ(held.responseHeaders, "Content-Length: 5\r\nLocation: /end\r\n");
}

TEST(WebRequestCom, ProxyCredentialsGoToTheProxyOrTheServer) {
  RawHttpServer server(RawAnswer{RawOk("through")});
  ConnectProxy proxy("pu:pp");
  EXPECT_EQ(WebRequestCom({.url = server.Url("/"), .proxy = proxy.Address()}), "");
  EXPECT_EQ(WebRequestCom({.url = server.Url("/"), .proxy = proxy.Address(), .proxyUserName = "pu", .proxyPassword = "pp"}),
            "through");
  EXPECT_NE(proxy.RequestHeads().back().find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);

  ConnectProxy open;
  EXPECT_EQ(WebRequestCom({.url = server.Url("/"),
                           .proxy = open.Address(),
                           .proxyUserName = "u",
                           .proxyPassword = "p",
                           .credentialTarget = 0}),
            "through");
  EXPECT_NE(server.LastRequest().head.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
  EXPECT_EQ(open.RequestHeads().back().find("Proxy-Authorization"), std::string::npos);

  TlsServer tls([](httplib::SSLServer& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("tunnelled", "text/plain"); });
  });
  SetExtraCaFile(TlsServer::CaFile());
  ConnectProxy tunnel("pu:pp");
  EXPECT_EQ(WebRequestCom({.url = tls.Url("/"), .proxy = tunnel.Address(), .proxyUserName = "pu", .proxyPassword = "pp"}),
            "tunnelled");
  EXPECT_TRUE(tunnel.RequestHeads().back().starts_with("CONNECT "));
  SetExtraCaFile("");
}

}  // namespace
}  // namespace tessaloy
