#include "support/web_request.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "support/curl_transfer.hpp"
#include "support/event_pump.hpp"
#include "support/http_text.hpp"
#include "support/regex_matcher.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr const char* kGeneralAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// WinINet took a head through a buffer of this size; a longer head is not handed over.
constexpr size_t kHeadBufferBytes = 5000;
constexpr long kPlatformTimeoutMs = 60000;

int MethodNumber(int method) { return method < 0 || method > 7 ? 0 : method; }

bool ContainsNoCase(std::string_view text, std::string_view sought) {
  return FindNoCase(text, sought) != std::string_view::npos;
}

void AppendLine(std::string& block, std::string_view line) {
  if (!block.empty()) block += "\r\n";
  block += line;
}

// The name=value part of a "Set-Cookie" line; nullopt for any other line.
std::optional<std::string> CookieOfLine(const std::string& line) {
  if (TextBefore(line, ": ") != "Set-Cookie") return std::nullopt;
  if (line.find(';') != std::string::npos) return TrimText(TextBetween(line, "Set-Cookie:", ";"));
  std::string rest = line;
  rest.erase(0, rest.find("Set-Cookie:") + std::string_view("Set-Cookie:").size());
  return TrimText(rest);
}

// The name=value part of every "Set-Cookie" line of a head, joined by "; ".
std::string SetCookies(std::string_view head) {
  std::string cookies;
  for (const std::string& line : SplitText(head, "\r\n")) {
    const std::optional<std::string> cookie = CookieOfLine(line);
    if (!cookie) continue;
    if (!cookies.empty()) cookies += "; ";
    cookies += *cookie;
  }
  return cookies;
}

std::vector<std::string> BlockLines(std::string_view block) { return SplitText(block, "\r\n"); }

// The page text in UTF-8: decoded from the character set its meta tag declares, else from code page 936.
std::string PageText(const std::string& bodyBytes) {
  const std::string_view text(bodyBytes.data(), std::min(bodyBytes.find('\0'), bodyBytes.size()));
  const std::string_view searched = text.substr(0, 1024);
  // A match can only begin at a "<meta": the matcher is spared the bytes before it, or the run when none.
  const size_t meta = FindNoCase(searched, "<meta");
  std::string charset;
  RegexMatcher matcher;
  if (meta != std::string_view::npos && matcher.Execute("<meta.+?charset=[^\\w]?([-\\w]+)", searched.substr(meta)))
    charset = matcher.GroupText(1, 1);
  // GBK and GB2312 in any letter case mean code page 936: the system's GB2312 codec lacks the GBK characters.
  const std::string lowered = AsciiLowerCopy(charset);
  if (!charset.empty() && lowered != "gbk" && lowered != "gb2312") {
    std::string decoded;
    if (DecodeCharsetToUtf8(bodyBytes, charset, decoded)) {
      decoded.resize(std::min(decoded.find('\0'), decoded.size()));
      return decoded;
    }
  }
  return Utf8FromCodePage936(text);
}

// Header lines of a head without its status line and its closing empty line.
std::string HeaderLinesOf(std::string_view head) {
  const size_t first = head.find("\r\n");
  if (first == std::string_view::npos) return {};
  std::string lines(head.substr(first + 2));
  if (lines.ends_with("\r\n\r\n")) lines.resize(lines.size() - 2);
  else if (lines == "\r\n") lines.clear();
  return lines;
}

// Body rule of the two client-object requests: sent whenever there is one; a POST always says how long.
std::optional<std::string> ClientBody(const std::string& bodyBytes, const std::string& body, int method) {
  const std::string& chosen = bodyBytes.empty() ? body : bodyBytes;
  if (chosen.empty() && method != 1) return std::nullopt;
  return chosen;
}

// A cookie that a redirect answer set during one call, and the host (or domain) it goes back to.
struct RedirectCookie {
  std::string item;  // name=value
  std::string name;
  std::string domain;
  bool hostOnly = true;

  bool GoesTo(const std::string& host) const {
    if (hostOnly) return host == domain;
    return host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
  }
};

// The cookies of a redirect answer from host, each replacing an earlier one of the same name and domain.
void KeepRedirectCookies(std::vector<RedirectCookie>& jar, std::string_view head, const std::string& host) {
  for (const std::string& line : SplitText(head, "\r\n")) {
    std::optional<std::string> item = CookieOfLine(line);
    if (!item || item->empty()) continue;
    RedirectCookie cookie{.item = *item, .name = TrimText(TextBefore(*item + "=", "=")), .domain = host};
    for (const std::string& attribute : SplitText(line.substr(std::min(line.find(';'), line.size())), ";")) {
      const std::string trimmed = TrimText(attribute);
      if (!StartsWithNoCase(trimmed, "domain=")) continue;
      std::string domain = AsciiLowerCopy(trimmed.substr(7));
      if (domain.starts_with(".")) domain.erase(0, 1);
      cookie.domain = domain;
      cookie.hostOnly = false;
    }
    // A domain that the answering host does not belong to is refused, as a browser would.
    if (!cookie.hostOnly && !cookie.GoesTo(host)) continue;
    std::erase_if(jar, [&](const RedirectCookie& kept) {
      return kept.name == cookie.name && kept.domain == cookie.domain && kept.hostOnly == cookie.hostOnly;
    });
    jar.push_back(std::move(cookie));
  }
}

// The header lines of a redirected request. To the first request's host the given Cookie line goes on,
// the redirects' cookies merged into it; to another host it does not, and those cookies go alone, first.
std::vector<std::string> RedirectedLines(const std::vector<std::string>& lines, const std::vector<RedirectCookie>& jar,
                                         const std::string& host, bool sameOrigin) {
  std::string fromRedirects;
  for (const RedirectCookie& cookie : jar) {
    if (!cookie.GoesTo(host)) continue;
    if (!fromRedirects.empty()) fromRedirects += "; ";
    fromRedirects += cookie.item;
  }
  std::vector<std::string> redirected;
  bool merged = fromRedirects.empty();
  for (const std::string& line : lines) {
    if (StartsWithNoCase(line, "cookie:")) {
      if (!sameOrigin) continue;
      if (!merged) {
        merged = true;
        std::string given = HeaderValue(line);
        const std::string both = MergeCookies(given, fromRedirects);
        if (!both.empty()) redirected.push_back(line.substr(0, line.find(':')) + ": " + both);
        continue;
      }
    }
    redirected.push_back(line);
  }
  if (!merged) redirected.insert(redirected.begin(), "Cookie: " + fromRedirects);
  return redirected;
}

// libcurl would send the given Cookie line and its cookie engine's own line side by side after a
// redirect to the same host; following redirects here keeps one line carrying both.
TransferResult FollowWithOneCookieLine(Transfer transfer) {
  constexpr int kMaxRedirects = 10;
  const std::vector<std::string> lines = transfer.headerLines;
  const UrlOrigin first = OriginOf(transfer.url);
  const std::string serverUserName = transfer.serverUserName, serverPassword = transfer.serverPassword;
  std::vector<RedirectCookie> jar;
  transfer.followRedirects = false;
  transfer.cookies = Transfer::Cookies::Off;
  for (int followed = 0;; ++followed) {
    TransferResult answer = RunTransfer(transfer);
    if (answer.outcome != TransferResult::Outcome::Done) {
      // The body of a redirect that was to be followed is nobody's answer.
      if (answer.statusCode / 100 == 3 && ContainsNoCase(answer.head, "\r\nLocation:")) answer.body.clear();
      return answer;
    }
    if (answer.redirectUrl.empty()) return answer;
    if (followed == kMaxRedirects) {
      answer.outcome = TransferResult::Outcome::NoAnswer;
      return answer;
    }
    KeepRedirectCookies(jar, answer.head, OriginOf(transfer.url).host);
    // After 301, 302 and 303 the body is dropped, and a POST becomes a GET; other methods keep their name.
    const long status = answer.statusCode;
    if ((status == 301 || status == 302 || status == 303) && transfer.body && transfer.method != "HEAD") {
      transfer.body.reset();
      if (transfer.method == "POST") transfer.method = "GET";
    }
    transfer.url = answer.redirectUrl;
    const UrlOrigin next = OriginOf(transfer.url);
    const bool sameOrigin = next == first && !first.host.empty();
    transfer.headerLines = RedirectedLines(lines, jar, next.host, sameOrigin);
    transfer.serverUserName = sameOrigin ? serverUserName : std::string();
    transfer.serverPassword = sameOrigin ? serverPassword : std::string();
  }
}

}  // namespace

std::string WebRequest(WebRequestParams& request) {
  std::string headers = request.normaliseHeaderNames ? NormaliseHeaderNames(request.headers) : request.headers;
  const int method = MethodNumber(request.method);

  std::string agent = kGeneralAgent;
  if (ContainsNoCase(headers, "User-Agent:")) {
    std::string given = TrimText(TextBetween(headers + "\r\n", "User-Agent:", "\r\n"));
    if (given.empty()) {
      for (const std::string& line : BlockLines(headers)) {
        if (AsciiLowerCopy(HeaderName(line)) == "user-agent" && !HeaderValue(line).empty()) {
          given = HeaderValue(line);
          break;
        }
      }
    }
    if (!given.empty()) agent = given;
  }

  if (request.addDefaultHeaders) {
    if (headers.empty()) headers = "Accept: */*";
    if (!ContainsNoCase(headers, "Accept:")) AppendLine(headers, "Accept: */*");
    if (!ContainsNoCase(headers, "Referer:")) AppendLine(headers, "Referer: " + request.url);
    if (!ContainsNoCase(headers, "Accept-Language:")) AppendLine(headers, "Accept-Language: zh-cn");
    if (method == 1 && !ContainsNoCase(headers, "Content-Type:"))
      AppendLine(headers, "Content-Type: application/x-www-form-urlencoded");
  }
  if (request.cookies && !request.cookies->empty()) {
    if (request.cookies->find("Cookie:") != std::string::npos) AppendLine(headers, *request.cookies);
    else AppendLine(headers, "Cookie: " + *request.cookies);
  }

  Transfer transfer;
  transfer.url = request.url;
  if (AsciiLowerCopy(transfer.url.substr(0, 8)) != "https://" && AsciiLowerCopy(transfer.url.substr(0, 7)) != "http://")
    transfer.url.insert(0, "http://");
  transfer.method = kMethodNames[method];
  // The agent goes first; the caller's own User-Agent line is not sent a second time.
  transfer.headerLines.push_back("User-Agent: " + agent);
  for (std::string& line : BlockLines(headers)) {
    if (AsciiLowerCopy(HeaderName(line)) != "user-agent") transfer.headerLines.push_back(std::move(line));
  }
  if (method != 0) {
    if (request.bodyBytes.empty()) request.bodyBytes = request.body;
    transfer.body = request.bodyBytes;
  }
  transfer.followRedirects = !request.noRedirect;
  transfer.proxy = request.proxy;
  transfer.cookies = request.cookies ? Transfer::Cookies::Off : Transfer::Cookies::RunStore;
  transfer.connectTimeoutMs = kPlatformTimeoutMs;
  transfer.idleTimeoutMs = kPlatformTimeoutMs;

  TransferResult answer = RunTransfer(transfer);
  if (answer.outcome == TransferResult::Outcome::BadUrl) return {};
  const bool ok = answer.outcome == TransferResult::Outcome::Done;
  // A body that broke off is a failed request, not a shorter answer.
  request.responseHeaders = ok && answer.head.size() < kHeadBufferBytes ? answer.head : std::string();
  request.newCookies = SetCookies(request.responseHeaders);
  if (request.cookies && request.mergeCookies)
    request.newCookies = MergeCookies(*request.cookies, request.newCookies);
  return ok ? std::move(answer.body) : std::string();
}

std::string WebRequest(WebRequestParams&& request) { return WebRequest(request); }

std::string WebRequestEx(WebRequestExParams& request) {
  const int method = MethodNumber(request.method);

  // Only http and https; whatever else the client cannot split comes back as a bad URL below.
  const std::string scheme = AsciiLowerCopy(request.url.substr(0, request.url.find("://")));
  if (request.url.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) {
    request.status = "701 解析URL地址失败!";
    return {};
  }

  std::string block = request.headers.empty() ? std::string() : request.headers + "\r\n";
  if (request.addDefaultHeaders) {
    struct Default {
      const char* test;
      const char* line;
    };
    static constexpr Default kDefaults[] = {
        {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Accept: ", "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312"},
        {"Accept-Language: ", "Accept-Language: zh-cn"},
        {"Content-Type:", "Content-Type: application/x-www-form-urlencoded"},
        {"Cache-Control: ", "Cache-Control: no-cache"},
    };
    for (const Default& d : kDefaults) {
      if (std::string_view(d.test) == "Content-Type:" && method != 1) continue;
      if (!ContainsNoCase(block, d.test)) block += std::string(d.line) + "\r\n";
    }
  }
  if (request.normaliseHeaderNames) block = NormaliseHeaderNames(block);
  if (block.find("Connection") != std::string::npos) {
    for (const std::string& line : BlockLines(block)) {
      if (!line.starts_with("Connection")) continue;
      const size_t sep = line.rfind(": ");
      if (sep != std::string::npos && line.substr(sep + 2) == "keep-alive") {
        // The client keeps connections alive by itself.
        for (size_t at; (at = block.find("Connection: keep-alive\r\n")) != std::string::npos;)
          block.erase(at, std::string_view("Connection: keep-alive\r\n").size());
      }
      break;
    }
  }
  if (!ContainsNoCase(block, "Cookie:") && !request.cookies.empty()) {
    block += "\r\n";
    block += ContainsNoCase(request.cookies, "Cookie:") ? request.cookies : "Cookie: " + request.cookies;
    block += "\r\n";
  }

  Transfer transfer;
  transfer.url = request.url;
  transfer.method = kMethodNames[method];
  transfer.headerLines = BlockLines(block);
  transfer.body = ClientBody(request.bodyBytes, request.body, method);
  transfer.followRedirects = !request.noRedirect;
  transfer.proxy = request.proxy;
  if (!request.proxyUserName.empty() && !request.proxyPassword.empty()) {
    transfer.proxyUserName = request.proxyUserName;
    transfer.proxyPassword = request.proxyPassword;
  }
  if (!request.userName.empty() && !request.password.empty()) {
    transfer.serverUserName = request.userName;
    transfer.serverPassword = request.password;
  }
  // With cookies to send, cookies set by a redirect answer go on with the redirected request.
  const bool keepRedirectCookies = !request.cookies.empty() && transfer.followRedirects;
  const long timeoutMs = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000L : 30000L;
  transfer.connectTimeoutMs = timeoutMs;
  transfer.idleTimeoutMs = timeoutMs;

  TransferResult answer = keepRedirectCookies ? FollowWithOneCookieLine(std::move(transfer)) : RunTransfer(transfer);
  using Outcome = TransferResult::Outcome;
  switch (answer.outcome) {
    case Outcome::BadUrl:
      request.status = "701 解析URL地址失败!";
      return {};
    case Outcome::SendFailed:
      request.status = "711 发送请求失败!";
      return {};
    case Outcome::NoAnswer:
      request.status = "712 服务器未响应!";
      return {};
    case Outcome::ReadFailed:
    case Outcome::Done:
      break;
  }

  request.responseHeaders = answer.head;
  const std::string statusLine = TextBefore(answer.head, "\r\n");
  // A body that broke off keeps its message: the part that came is still handed over.
  request.status = answer.outcome == Outcome::ReadFailed ? "713 读取数据失败!"
                                                         : (statusLine.size() > 9 ? statusLine.substr(9) : "");
  request.newCookies = SetCookies(answer.head);
  for (const std::string& line : BlockLines(answer.head)) {
    if (FindNoCase(std::string_view(line).substr(0, 10), "location: ") == 0) request.location = line.substr(10);
    PumpEvents(PumpMode::LetEventsRun);
  }
  if (request.mergeCookies && !request.cookies.empty())
    request.newCookies = MergeCookies(request.cookies, request.newCookies);
  request.responseBytes = std::move(answer.body);
  return PageText(request.responseBytes);
}

std::string WebRequestEx(WebRequestExParams&& request) { return WebRequestEx(request); }

WebRequestObject::WebRequestObject() : handle_(NewTransferHandle()) {}
WebRequestObject::~WebRequestObject() { FreeTransferHandle(handle_); }
void* WebRequestObject::Handle() const { return handle_; }

std::string WebRequestCom(WebRequestComParams& request) {
  if (request.requestObject && !request.requestObject->Handle()) return {};
  const int method = MethodNumber(request.method);

  Transfer transfer;
  transfer.url = request.url;
  transfer.method = kMethodNames[method];
  if (request.timeoutSeconds != -1) {
    const long timeoutMs = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000L : 15000L;
    transfer.connectTimeoutMs = timeoutMs;
    transfer.idleTimeoutMs = timeoutMs;
  }
  transfer.proxy = request.proxy;
  transfer.followRedirects = !request.noRedirect;

  std::string block = request.headers;
  if (request.addDefaultHeaders) {
    struct Default {
      const char* test;
      std::string line;
    };
    const Default defaults[] = {
        {"Accept:", "Accept: */*"},
        {"Referer:", "Referer: " + request.url},
        {"Accept-Language:", "Accept-Language: zh-cn"},
        {"User-Agent:", std::string("User-Agent: ") + kGeneralAgent},
        {"Content-Type:", "Content-Type: application/x-www-form-urlencoded"},
    };
    for (const Default& d : defaults) {
      if (std::string_view(d.test) == "Content-Type:" && method != 1) continue;
      if (!ContainsNoCase(block, d.test)) block += "\r\n" + d.line;
    }
  }
  if (request.normaliseHeaderNames) block = NormaliseHeaderNames(block);

  // Credentials given to the client: it sends them as Basic (for the proxy, the Proxy-Authorization line).
  if (!request.proxy.empty() && !request.proxyUserName.empty()) {
    if (request.credentialTarget == 1) {
      transfer.proxyUserName = request.proxyUserName;
      transfer.proxyPassword = request.proxyPassword;
    } else if (request.credentialTarget == 0) {
      transfer.serverUserName = request.proxyUserName;
      transfer.serverPassword = request.proxyPassword;
    }
  }
  if (request.cookies) {
    std::string& cookies = *request.cookies;
    for (size_t at; (at = AsciiLowerCopy(cookies).find("cookie:")) != std::string::npos;) cookies.erase(at, 7);
    const std::string value = TrimText(cookies);
    if (!value.empty()) transfer.headerLines.push_back("Cookie: " + value);
  }
  for (const std::string& line : BlockLines(block)) {
    const std::string name = HeaderName(line);
    const std::string value = HeaderValue(line);
    if (name.empty() || (name == "Connection" && value == "keep-alive")) continue;
    transfer.headerLines.push_back(name + ": " + value);
  }
  transfer.body = ClientBody(request.bodyBytes, request.body, method);
  transfer.easyHandle = request.requestObject ? request.requestObject->Handle() : nullptr;

  TransferResult answer = RunTransfer(transfer);
  const bool ok = answer.outcome == TransferResult::Outcome::Done;
  request.responseHeaders = ok ? HeaderLinesOf(answer.head) : std::string();
  request.statusCode = ok ? static_cast<int>(answer.statusCode) : 0;
  request.newCookies = SetCookies(request.responseHeaders);
  if (request.mergeCookies && request.cookies)
    request.newCookies = MergeCookies(*request.cookies, request.newCookies);
  return ok ? std::move(answer.body) : std::string();
}

std::string WebRequestCom(WebRequestComParams&& request) { return WebRequestCom(request); }

void SetExtraCaFile(const std::string& path) { SetTransferExtraCaFile(path); }

}  // namespace tessaloy
