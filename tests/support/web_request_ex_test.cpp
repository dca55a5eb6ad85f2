#include "support/web_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/text.hpp"
#include "testing/test_names.hpp"

namespace tessaloy {
namespace {
using Clock = std::chrono::steady_clock;

const std::string kAgent = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kFormType = "Content-Type: application/x-www-form-urlencoded";
const std::string kNoCache = "Cache-Control: no-cache";


int ClosedPort() {
  RawHttpServer gone(RawAnswer{RawOk("")});
  return gone.Port();
}

TEST(WebRequestEx, ComposesTheHeaderBlockExactly) {
  struct WireCase {
    const char* name;
    WebRequestExParams params;
    std::string requestLine;
    std::vector<std::string> lines;
    std::string body;
  };
  const WireCase cases[] = {
      {"post with defaults and cookies", {.method = 1, .body = "a=1", .cookies = "k=v"}, "POST /p HTTP/1.1",
       {kAgent, kAccept, kEncoding, kLanguage, kFormType, kNoCache, "Cookie: k=v", "Content-Length: 3"}, "a=1"},
      {"get without content type", {.method = 0}, "GET /p HTTP/1.1", {kAgent, kAccept, kEncoding, kLanguage, kNoCache},
       ""},
      {"method out of range is GET", {.method = 12}, "GET /p HTTP/1.1",
       {kAgent, kAccept, kEncoding, kLanguage, kNoCache}, ""},
      {"caller's accept suppresses only the default accept", {.method = 0, .headers = "accept: application/json"},
       "GET /p HTTP/1.1", {"Accept: application/json", kAgent, kEncoding, kLanguage, kNoCache}, ""},
      {"accept without a space does not", {.method = 0, .headers = "Accept:application/json"}, "GET /p HTTP/1.1",
       {"Accept:application/json", kAgent, kAccept, kEncoding, kLanguage, kNoCache}, ""},
      {"a caller's cookie line wins", {.method = 0, .cookies = "k=v", .headers = "cookie: own=1"}, "GET /p HTTP/1.1",
       {"Cookie: own=1", kAgent, kAccept, kEncoding, kLanguage, kNoCache}, ""},
      {"cookie line given whole", {.method = 0, .cookies = "Cookie: k=v", .addDefaultHeaders = false},
       "GET /p HTTP/1.1", {"Cookie: k=v"}, ""},
      {"keep-alive followed by other lines is not sent",
       {.method = 0, .headers = "Connection: keep-alive\r\nX-A: 1"}, "GET /p HTTP/1.1",
       {"X-A: 1", kAgent, kAccept, kEncoding, kLanguage, kNoCache}, ""},
      {"a body goes with a GET too", {.method = 0, .body = "q=1", .addDefaultHeaders = false}, "GET /p HTTP/1.1",
       {"Content-Length: 3"}, "q=1"},
      {"body bytes win over the body",
       {.method = 3, .body = "text", .addDefaultHeaders = false, .bodyBytes = std::string("\0\1", 2)},
       "PUT /p HTTP/1.1", {"Content-Length: 2"}, std::string("\0\1", 2)},
      {"names as given", {.method = 0, .headers = "x-lower: 1", .addDefaultHeaders = false, .normaliseHeaderNames = false},
       "GET /p HTTP/1.1", {"x-lower: 1"}, ""},
  };
  RawHttpServer server(RawAnswer{RawOk("ok")});
  for (const WireCase& c : cases) {
    WebRequestExParams params = c.params;
    params.url = server.Url("/p");
    EXPECT_EQ(WebRequestEx(params), "ok") << c.name;
    EXPECT_EQ(params.status, "200 OK") << c.name;
    EXPECT_EQ(server.LastRequest().bytes, WireBytes(c.requestLine, server, c.lines, c.body)) << c.name;
  }
}

TEST(WebRequestEx, SendsBasicCredentialsOnlyWhenBothAreGiven) {
  RawHttpServer server(RawAnswer{RawOk("ok")});
  WebRequestEx({.url = server.Url("/"), .userName = "u", .password = "p"});
  EXPECT_NE(server.LastRequest().head.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
  WebRequestEx({.url = server.Url("/"), .userName = "u"});
  EXPECT_EQ(server.LastRequest().head.find("Authorization"), std::string::npos);
}

TEST(WebRequestEx, FillsTheAnswersOutFields) {
  const std::string answer = RawAnswerText("200 OK", "Set-Cookie: a=9; path=/\r\nSet-Cookie: n=1\r\n", "page");
  RawHttpServer server(RawAnswer{answer});
  WebRequestExParams params{.url = server.Url("/"), .cookies = "a=1; b=2"};
  EXPECT_EQ(WebRequestEx(params), "page");
  EXPECT_EQ(params.status, "200 OK");
  EXPECT_EQ(params.responseHeaders, answer.substr(0, answer.size() - 4));
  EXPECT_EQ(params.newCookies, "a=9; n=1; b=2");
  EXPECT_EQ(params.cookies, "a=9; n=1; b=2");
  EXPECT_EQ(params.responseBytes, "page");

  WebRequestExParams unmerged{.url = server.Url("/"), .cookies = "a=1", .mergeCookies = false};
  WebRequestEx(unmerged);
  EXPECT_EQ(unmerged.newCookies, "a=9; n=1");
  EXPECT_EQ(unmerged.cookies, "a=1");
}

TEST(WebRequestEx, RedirectsWithAndWithoutNoRedirect) {
  RawHttpServer target(RawAnswer{RawOk("final")});
  const std::string redirect =
      RawAnswerText("302 Found", "Location: " + target.Url("/end") + "\r\nSet-Cookie: r=1; path=/\r\n", "moved");
  RawHttpServer server(RawAnswer{redirect});

  WebRequestExParams held{.url = server.Url("/"), .noRedirect = true};
  EXPECT_EQ(WebRequestEx(held), "moved");
  EXPECT_EQ(held.status, "302 Found");
  EXPECT_EQ(held.location, target.Url("/end"));
  EXPECT_EQ(target.RequestCount(), 0u);

  // With cookies to send, the cookie that the redirect answer set goes on with the redirected request;
  // the caller's own Cookie line goes on only to the same host.
  WebRequestExParams followed{.url = server.Url("/"), .cookies = "k=v"};
  EXPECT_EQ(WebRequestEx(followed), "final");
  EXPECT_EQ(followed.status, "200 OK");
  EXPECT_EQ(followed.location, "");
  EXPECT_NE(target.LastRequest().head.find("Cookie: r=1\r\n"), std::string::npos);
  EXPECT_EQ(target.LastRequest().head.find("k=v"), std::string::npos);

  WebRequestEx({.url = server.Url("/")});
  EXPECT_EQ(target.LastRequest().head.find("Cookie"), std::string::npos);

  RawHttpServer sameHost([](const RawRequest& request) {
    if (request.target == "/") return RawAnswer{RawAnswerText("302 Found", "Location: /end\r\n", "")};
    return RawAnswer{RawOk("same host")};
  });
  EXPECT_EQ(WebRequestEx({.url = sameHost.Url("/"), .cookies = "k=v"}), "same host");
  EXPECT_EQ(sameHost.LastRequest().target, "/end");
  EXPECT_NE(sameHost.LastRequest().head.find("Cookie: k=v\r\n"), std::string::npos);
}

// A same-host redirect that sets cookies: the redirected request carries one Cookie field, the cookies
// given merged with those the redirect set.
TEST(WebRequestEx, ASameHostRedirectSendsOneCookieLine) {
  struct OneLineCase {
    const char* name;
    std::string cookies;
    std::string headers;
    std::vector<std::string> setCookies;  // one redirect answer per entry, each setting these lines
    std::string sent;                     // the one Cookie field of the last request
  };
  const OneLineCase cases[] = {
      {"cookies given", "k=v", "", {"Set-Cookie: r=1; path=/\r\n"}, "Cookie: r=1; k=v"},
      {"the redirect's value wins", "k=v; s=old", "", {"Set-Cookie: s=new; HttpOnly\r\n"}, "Cookie: s=new; k=v"},
      {"two hops", "k=v", "", {"Set-Cookie: a=1\r\n", "Set-Cookie: b=2\r\nSet-Cookie: a=3\r\n"},
       "Cookie: b=2; a=3; k=v"},
      {"the caller's own Cookie line", "k=v", "cookie: own=1", {"Set-Cookie: r=1\r\n"}, "Cookie: r=1; own=1"},
      {"a redirect that sets nothing", "k=v", "", {""}, "Cookie: k=v"},
  };
  for (const OneLineCase& c : cases) {
    const std::vector<std::string> sets = c.setCookies;
    RawHttpServer server([sets](const RawRequest& request) {
      const size_t hop = request.target.size() - 1;  // "/", "/x", "/xx", ...
      if (hop < sets.size())
        return RawAnswer{RawAnswerText("302 Found", "Location: " + request.target + "x\r\n" + sets[hop], "")};
      return RawAnswer{RawOk("end")};
    });
    WebRequestExParams params{.url = server.Url("/"), .cookies = c.cookies, .headers = c.headers};
    EXPECT_EQ(WebRequestEx(params), "end") << c.name;
    ASSERT_EQ(server.RequestCount(), sets.size() + 1) << c.name;
    std::vector<std::string> cookieFields;
    for (const std::string& line : server.LastRequest().HeaderLines()) {
      if (StartsWithNoCase(line, "cookie:")) cookieFields.push_back(line);
    }
    EXPECT_EQ(cookieFields, std::vector<std::string>{c.sent}) << c.name;
  }
}

TEST(WebRequestEx, ReturnsA404Body) {
  RawHttpServer server(RawAnswer{RawAnswerText("404 Not Found", "", "gone")});
  WebRequestExParams params{.url = server.Url("/")};
  EXPECT_EQ(WebRequestEx(params), "gone");
  EXPECT_EQ(params.status, "404 Not Found");
}

TEST(WebRequestEx, ReportsEachFailureByItsNumberedMessage) {
  struct FailCase {
    const char* name;
    RawAnswer answer;
    std::string url;  // empty: the server's
    std::string status;
  };
  const FailCase cases[] = {
      {"other scheme", {}, "ftp://x/", "701 解析URL地址失败!"},
      {"no scheme", {}, "127.0.0.1/x", "701 解析URL地址失败!"},
      {"refused connection", {}, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "711 发送请求失败!"},
      {"no status line", {"Content-Length: 2\r\n\r\nhi", 0, RawAnswer::Then::Close}, "", "712 服务器未响应!"},
      {"no answer at all", {"", 0, RawAnswer::Then::Stall}, "", "712 服务器未响应!"},
      {"closed without a word", {"", 0, RawAnswer::Then::Close}, "", "712 服务器未响应!"},
      {"interim head, then nothing", {"HTTP/1.1 100 Continue\r\n\r\n", 0, RawAnswer::Then::Close}, "",
       "712 服务器未响应!"},
      {"never-ending head", {"HTTP/1.1 200 OK\r\n", 0, RawAnswer::Then::Repeat, "X-More: aaaaaaaaaaaa\r\n"}, "",
       "712 服务器未响应!"},
  };
  for (const FailCase& c : cases) {
    RawHttpServer server(c.answer);
    WebRequestExParams params{.url = c.url.empty() ? server.Url("/") : c.url,
                              .cookies = "a=1",
                              .newCookies = "stale",
                              .responseHeaders = "stale",
                              .timeoutSeconds = 1,
                              .location = "stale",
                              .responseBytes = "stale"};
    const auto start = Clock::now();
    EXPECT_EQ(WebRequestEx(params), "") << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(params.status, c.status) << c.name;
    EXPECT_EQ(params.cookies, "a=1") << c.name;
    EXPECT_EQ(params.newCookies + params.responseHeaders + params.location + params.responseBytes,
              "stalestalestalestale")
        << c.name;
  }
}

TEST(WebRequestEx, ABodyThatBreaksOffKeepsWhatCame) {
  struct CutCase {
    const char* name;
    RawAnswer answer;
    std::string kept;  // the body bytes handed over
  };
  const CutCase cases[] = {
      {"stall after the head", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", 0, RawAnswer::Then::Stall},
       "partial"},
      {"lying Content-Length", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", 0, RawAnswer::Then::Close},
       "partial"},
      {"chunked body cut short",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\npartial\r\n20\r\nmore", 0, RawAnswer::Then::Close},
       "partialmore"},
      // The client does not keep the body of a redirect that it was to follow.
      {"redirect whose body stalls",
       {"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\npartial", 0, RawAnswer::Then::Stall},
       ""},
  };
  for (const CutCase& c : cases) {
    RawHttpServer server(c.answer);
    WebRequestExParams params{.url = server.Url("/"), .timeoutSeconds = 1};
    const auto start = Clock::now();
    const std::string text = WebRequestEx(params);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(params.status, "713 读取数据失败!") << c.name;
    EXPECT_TRUE(params.responseHeaders.starts_with("HTTP/1.1 ")) << c.name;
    EXPECT_EQ(params.responseBytes, c.kept) << c.name;
    EXPECT_EQ(text, c.kept) << c.name;
  }
}

TEST(WebRequestEx, AnUnknownCertificateFailsTheSendAndATrustedOneWorks) {
  TlsServer tls([](httplib::SSLServer& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/html"); });
  });
  SetExtraCaFile("");
  WebRequestExParams refused{.url = tls.Url("/")};
  EXPECT_EQ(WebRequestEx(refused), "");
  EXPECT_EQ(refused.status, "711 发送请求失败!");
  SetExtraCaFile(TlsServer::CaFile());
  WebRequestExParams trusted{.url = tls.Url("/")};
  EXPECT_EQ(WebRequestEx(trusted), "secure");
  EXPECT_EQ(trusted.status, "200 OK");
  SetExtraCaFile("");
}

// How many connections the server has closed, told as each closes.
struct ClosedConnections {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
  bool WaitFor(int atLeast) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return count >= atLeast; });
  }
};

// The server's connections served as its own pool would, each counted once the server has closed it.
class CountingConnectionEnds : public httplib::TaskQueue {
 public:
  explicit CountingConnectionEnds(std::shared_ptr<ClosedConnections> closed) : closed_(std::move(closed)) {}
  void enqueue(std::function<void()> serve) override {
    pool_.enqueue([serve = std::move(serve), closed = closed_] {
      serve();  // answers, then closes the connection once it falls idle
      {
        const std::lock_guard<std::mutex> hold(closed->lock);
        ++closed->count;
      }
      closed->changed.notify_all();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::shared_ptr<ClosedConnections> closed_;
  httplib::ThreadPool pool_{4};
};

TEST(WebRequestEx, EveryRequestAfterTheServerClosedTheIdleConnectionIsAnswered) {
  auto closed = std::make_shared<ClosedConnections>();
  TlsServer tls([closed](httplib::SSLServer& s) {
    s.set_keep_alive_timeout(0);  // a connection is closed as soon as it falls idle
    s.new_task_queue = [closed] { return new CountingConnectionEnds(closed); };
    s.Post("/sold", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"page\":1}", "text/html"); });
  });
  SetExtraCaFile(TlsServer::CaFile());
  // Each request finds its kept connection closed by the server (its TLS close notice still unread, so
  // it looks alive) and goes out again on a new one; that must hold for every request, not the first few.
  WebRequestObject object;
  for (int i = 0; i < 12; ++i) {
    WebRequestExParams ex{.url = tls.Url("/sold"), .method = 1, .body = "a=1", .cookies = "k=v"};
    ASSERT_EQ(WebRequestEx(ex), "{\"page\":1}") << "request " << i << ": " << ex.status;
    ASSERT_TRUE(closed->WaitFor(2 * i + 1));
    WebRequestComParams com{.url = tls.Url("/sold"), .method = 1, .body = "a=1", .requestObject = &object};
    ASSERT_EQ(WebRequestCom(com), "{\"page\":1}") << "request " << i << " with a request object";
    ASSERT_TRUE(closed->WaitFor(2 * i + 2));
  }
  SetExtraCaFile("");
}

TEST(WebRequestEx, DecodesThePageFromItsDeclaredCharacterSet) {
  const std::string chinese = "中文页面";
  struct PageCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const PageCase cases[] = {
      {"utf-8", "<html><meta charset=\"utf-8\"><p>" + chinese + "</p>", "<html><meta charset=\"utf-8\"><p>" + chinese + "</p>"},
      {"gbk", CodePage936FromUtf8("<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + chinese),
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + chinese},
      {"gb2312", CodePage936FromUtf8("<meta content=\"text/html; charset=gb2312\">" + chinese),
       "<meta content=\"text/html; charset=gb2312\">" + chinese},
      // "為" is in code page 936 but not in GB2312 proper; a declaration in capitals still means code page 936.
      {"GB2312 in capitals", CodePage936FromUtf8("<meta charset=GB2312>" + chinese + "為"),
       "<meta charset=GB2312>" + chinese + "為"},
      // Every label of GBK reads as code page 936, the euro sign at 0x80 included.
      {"x-gbk", CodePage936FromUtf8("<meta charset=x-gbk>喆镕堃") + "\x80", "<meta charset=x-gbk>喆镕堃€"},
      {"chinese", CodePage936FromUtf8("<meta charset=chinese>喆镕堃") + "\x80", "<meta charset=chinese>喆镕堃€"},
      {"nothing declared", CodePage936FromUtf8("<p>" + chinese + "</p>"), "<p>" + chinese + "</p>"},
      // A byte that decodes to nothing is U+FFFD: as "?" after a "<" it would start markup.
      {"a broken byte", CodePage936FromUtf8("<p>" + chinese) + "<\xFF <input name=t>",
       "<p>" + chinese + "<\xEF\xBF\xBD <input name=t>"},
      {"a broken byte in a declared set", "<meta charset=utf-8><\xFF <input name=t>",
       "<meta charset=utf-8><\xEF\xBF\xBD <input name=t>"},
      {"nothing declared, in UTF-8", "<p>" + chinese + "</p>", "<p>" + chinese + "</p>"},
      {"latin-1", "<meta charset='iso-8859-1'>caf\xe9", "<meta charset='iso-8859-1'>caf\xc3\xa9"},
      {"unknown set", CodePage936FromUtf8("<meta charset=x-nonsense>" + chinese), "<meta charset=x-nonsense>" + chinese},
      // The declaration is looked for on one line from a "<meta", at the first "charset=" that names a set.
      {"second meta on the next line", "<meta name=a>\n<META CHARSET=iso-8859-1>caf\xe9",
       "<meta name=a>\n<META CHARSET=iso-8859-1>caf\xc3\xa9"},
      {"empty charset first", "<meta content=\"charset=\" charset=\"iso-8859-1\">\xe9",
       "<meta content=\"charset=\" charset=\"iso-8859-1\">\xc3\xa9"},
      {"set on another line than its meta", CodePage936FromUtf8("<meta name=a\n charset=iso-8859-1>" + chinese),
       "<meta name=a\n charset=iso-8859-1>" + chinese},
      // "ſ" is an "s" to a caseless match.
      {"long s", "<meta char\xc5\xbf" "et=iso-8859-1>\xe9", "<meta char\xc3\x85\xc2\xbf" "et=iso-8859-1>\xc3\xa9"},
      {"text ends at a NUL byte", std::string("<p>ab\0cd", 8), "<p>ab"},
  };
  for (const PageCase& c : cases) {
    RawHttpServer server(RawAnswer{RawOk(c.bytes)});
    WebRequestExParams params{.url = server.Url("/")};
    EXPECT_EQ(WebRequestEx(params), c.text) << c.name;
    EXPECT_EQ(params.responseBytes, c.bytes) << c.name;
  }
}

TEST(WebRequestEx, HandsOverA50MegabyteBody) {
  const size_t size = 50 * 1024 * 1024;
  RawHttpServer server(RawAnswer{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n", size});
  WebRequestExParams params{.url = server.Url("/")};
  const std::string text = WebRequestEx(params);
  EXPECT_EQ(params.status, "200 OK");
  EXPECT_EQ(params.responseBytes.size(), size);
  EXPECT_EQ(text.size(), size);
}

TEST(WebRequestEx, GoesThroughAProxyWithItsCredentials) {
  RawHttpServer server(RawAnswer{RawOk("proxied")});
  ConnectProxy proxy("pu:pp");
  WebRequestExParams refused{.url = server.Url("/"), .proxy = proxy.Address()};
  EXPECT_EQ(WebRequestEx(refused), "");
  EXPECT_EQ(refused.status, "407 Proxy Authentication Required");

  WebRequestExParams allowed{
      .url = server.Url("/"), .proxy = proxy.Address(), .proxyUserName = "pu", .proxyPassword = "pp"};
  EXPECT_EQ(WebRequestEx(allowed), "proxied");
  EXPECT_EQ(server.LastRequest().head.find("Proxy-Authorization"), std::string::npos);

  TlsServer tls([](httplib::SSLServer& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("tunnelled", "text/html"); });
  });
  SetExtraCaFile(TlsServer::CaFile());
  ConnectProxy tunnel("pu:pp");
  WebRequestExParams secure{.url = tls.Url("/"), .proxy = tunnel.Address(), .proxyUserName = "pu", .proxyPassword = "pp"};
  EXPECT_EQ(WebRequestEx(secure), "tunnelled");
  ASSERT_FALSE(tunnel.RequestHeads().empty());
  EXPECT_NE(tunnel.RequestHeads().back().find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
  SetExtraCaFile("");
}

}  // namespace
}  // namespace tessaloy
