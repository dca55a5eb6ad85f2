#include "support/web_request.hpp"

#include <algorithm>
#include <array>
#include <chrono>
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

long DeadlineMs(int seconds) { return seconds > 0 ? seconds * 1000L : 0L; }

int MethodNumber(int method) { return method < 0 || method > 7 ? 0 : method; }

bool ContainsNoCase(std::string_view text, std::string_view sought) {
  return FindNoCase(text, sought) != std::string_view::npos;
}

// The name=value part of a "Set-Cookie" line; nullopt for any other line.
std::optional<std::string> CookieOfLine(std::string_view line) {
  // The line's name, the text before its first ": ", is "Set-Cookie".
  if (!line.starts_with("Set-Cookie: ")) return std::nullopt;
  if (line.find(';') != std::string_view::npos) return TrimText(TextBetween(line, "Set-Cookie:", ";"));
  return TrimText(line.substr(std::string_view("Set-Cookie:").size()));
}

void AddCookie(std::string& cookies, std::string_view line) {
  const std::optional<std::string> cookie = CookieOfLine(line);
  if (!cookie) return;
  if (!cookies.empty()) cookies += "; ";
  cookies += *cookie;
}

// The name=value part of every "Set-Cookie" line of a head, joined by "; ".
std::string SetCookies(std::string_view head) {
  std::string cookies;
  for (std::string_view line : SplitView(head, "\r\n")) AddCookie(cookies, line);
  return cookies;
}

void AddLines(std::vector<std::string>& lines, std::string_view block) {
  for (std::string_view line : SplitView(block, "\r\n")) lines.emplace_back(line);
}

bool IsUserAgentLine(std::string_view line) { return EqualsNoCase(HeaderName(line), "user-agent"); }

std::vector<std::string> BlockLines(std::string_view block) { return SplitText(block, "\r\n"); }

constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// What kCharsetPattern (caseless, its dot stopping at CR and LF) captures first in text, worked out
// without compiling it while every byte that decides is ASCII. Nullopt when a byte beyond ASCII or a
// long search comes in the way: the regular expression then decides (case folding, invalid UTF-8).
std::optional<std::string> MetaCharsetByHand(std::string_view text) {
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  const auto runFrom = [&](size_t at) {
    size_t end = at;
    while (end < text.size() && (word(text[end]) || text[end] == '-')) ++end;
    return end;
  };
  constexpr std::string_view kMarker = "charset=";
  size_t work = 0;
  for (size_t start = FindNoCase(text, "<meta"); start != std::string_view::npos;) {
    // The dot's span is start+5 .. at-1, at least one character; "charset=" is tried at each at.
    for (size_t at = start + 6; at <= text.size(); ++at) {
      const char spanned = text[at - 1];
      if (!ascii(spanned) || ++work > 16384) return std::nullopt;
      if (spanned == '\r' || spanned == '\n') break;
      if (!StartsWithNoCase(text.substr(at), kMarker)) continue;
      const size_t value = at + kMarker.size();
      if (value >= text.size()) continue;
      const char first = text[value];
      if (!ascii(first)) return std::nullopt;
      if (word(first)) return std::string(text.substr(value, runFrom(value) - value));
      // [^\w]? takes the first character when a [-\w] follows it, else leaves a "-" to the group.
      if (value + 1 < text.size() && !ascii(text[value + 1])) return std::nullopt;
      const size_t after = runFrom(value + 1);
      if (after > value + 1) return std::string(text.substr(value + 1, after - value - 1));
      if (first == '-') return std::string("-");
    }
    const size_t next = FindNoCase(text.substr(start + 1), "<meta");
    start = next == std::string_view::npos ? next : start + 1 + next;
  }
  return std::string();
}

}  // namespace

std::string DeclaredPageCharset(std::string_view bodyBytes) {
  const std::string_view text = bodyBytes.substr(0, std::min(bodyBytes.find('\0'), bodyBytes.size()));
  const std::string_view searched = text.substr(0, 1024);
  // A match can only begin at a "<meta": the matcher is spared the bytes before it, or the run when none.
  const size_t meta = FindNoCase(searched, "<meta");
  std::string charset;
  if (meta != std::string_view::npos) {
    std::optional<std::string> byHand = MetaCharsetByHand(searched.substr(meta));
    if (byHand) {
      charset = std::move(*byHand);
    } else {
      RegexMatcher matcher;
      if (matcher.Execute(kCharsetPattern, searched.substr(meta))) charset = matcher.GroupText(1, 1);
    }
  }
  return charset;
}

// The page text in UTF-8: decoded from the character set its meta tag declares, else from code page 936.
std::string PageText(std::string_view bodyBytes) {
  const std::string_view text = bodyBytes.substr(0, std::min(bodyBytes.find('\0'), bodyBytes.size()));
  const std::string charset = DeclaredPageCharset(bodyBytes);
  // Every label of GBK and GB2312 means code page 936: the system's GB2312 codec lacks the GBK characters.
  // Bytes that decode to nothing become U+FFFD: a "?" after a "<" would make markup of them.
  const std::string declared = charset.empty() ? std::string() : PageCharset(charset);
  std::string decoded;
  if (!declared.empty() && declared != kCodePage936 &&
      DecodeCharsetToUtf8(bodyBytes, declared, decoded, kReplacementCharacter)) {
    decoded.resize(std::min(decoded.find('\0'), decoded.size()));
    return decoded;
  }
  // Undeclared: text that is valid UTF-8 is taken as it is, anything else as code page 936.
  if (declared.empty() && ValidUtf8Prefix(text) == text.size()) return std::string(text);
  DecodeCharsetToUtf8(text, kCodePage936, decoded, kReplacementCharacter);
  return decoded;
}

namespace {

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
  // The first request's origin, worked out only once an answer redirects.
  const std::string firstUrl = transfer.url;
  std::optional<UrlOrigin> first;
  const std::string serverUserName = transfer.serverUserName, serverPassword = transfer.serverPassword;
  std::vector<RedirectCookie> jar;
  transfer.followRedirects = false;
  transfer.cookies = Transfer::Cookies::Off;
  // The deadline is the whole exchange's: each hop gets what the earlier ones left.
  const long deadlineMs = transfer.deadlineMs;
  const auto start = std::chrono::steady_clock::now();
  for (int followed = 0;; ++followed) {
    if (deadlineMs > 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      transfer.deadlineMs = std::max(1L, deadlineMs - static_cast<long>(spent.count()));
    }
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
    if (!first) first = OriginOf(firstUrl);
    KeepRedirectCookies(jar, answer.head, OriginOf(transfer.url).host);
    // After 301, 302 and 303 the body is dropped, and a POST becomes a GET; other methods keep their name.
    const long status = answer.statusCode;
    if ((status == 301 || status == 302 || status == 303) && transfer.body && transfer.method != "HEAD") {
      transfer.body.reset();
      if (transfer.method == "POST") transfer.method = "GET";
    }
    transfer.url = answer.redirectUrl;
    const UrlOrigin next = OriginOf(transfer.url);
    const bool sameOrigin = next == *first && !first->host.empty();
    transfer.headerLines = RedirectedLines(lines, jar, next.host, sameOrigin);
    transfer.serverUserName = sameOrigin ? serverUserName : std::string();
    transfer.serverPassword = sameOrigin ? serverPassword : std::string();
  }
}

struct ExDefault {
  const char* test;
  const char* line;
};
constexpr ExDefault kExDefaults[] = {
    {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", "Accept-Language: zh-cn"},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", "Cache-Control: no-cache"},
};

// The header block of WebRequestEx composed as one text, then cut into lines. No test text holds CR LF
// and no default line holds a later test text, so the caller's block in lower case, made once, decides
// every default.
std::vector<std::string> ExHeaderBlockLines(const WebRequestExParams& request, int method) {
  std::string block = request.headers.empty() ? std::string() : request.headers + "\r\n";
  if (request.addDefaultHeaders) {
    static constexpr std::string_view kLowerTests[] = {"user-agent: ", "accept: ", "accept-encoding: ",
                                                       "accept-language: ", "content-type:", "cache-control: "};
    static_assert(std::size(kLowerTests) == std::size(kExDefaults));
    const std::string lowered = AsciiLowerCopy(block);
    for (size_t k = 0; k < std::size(kExDefaults); ++k) {
      if (std::string_view(kExDefaults[k].test) == "Content-Type:" && method != 1) continue;
      if (lowered.find(kLowerTests[k]) == std::string::npos) block.append(kExDefaults[k].line).append("\r\n");
    }
  }
  if (request.normaliseHeaderNames) block = NormaliseHeaderNames(block);
  if (block.find("Connection") != std::string::npos) {
    // The first line that begins with "Connection".
    size_t line = block.starts_with("Connection") ? 0 : block.find("\r\nConnection");
    if (line != std::string::npos) {
      if (line != 0) line += 2;
      const std::string_view first(block.data() + line, std::min(block.find("\r\n", line), block.size()) - line);
      const size_t sep = first.rfind(": ");
      if (sep != std::string_view::npos && first.substr(sep + 2) == "keep-alive") {
        // The client keeps connections alive by itself.
        for (size_t at; (at = block.find("Connection: keep-alive\r\n")) != std::string::npos;)
          block.erase(at, std::string_view("Connection: keep-alive\r\n").size());
      }
    }
  }
  if (!request.cookies.empty() && !ContainsNoCase(block, "Cookie:")) {
    block += "\r\n";
    block += ContainsNoCase(request.cookies, "Cookie:") ? request.cookies : "Cookie: " + request.cookies;
    block += "\r\n";
  }
  return BlockLines(block);
}

// The same lines built one by one. The default lines hold none of the test texts and no test text holds
// CR LF, so testing the caller's block alone decides as testing the growing block does; a block that
// speaks of "Connection" takes the whole-text rule above.
std::vector<std::string> ExHeaderLines(const WebRequestExParams& request, int method) {
  const std::string& headers = request.headers;
  if (ContainsNoCase(headers, "connection")) return ExHeaderBlockLines(request, method);
  std::vector<std::string> lines;
  lines.reserve(8);
  AddLines(lines, request.normaliseHeaderNames ? NormaliseHeaderNames(headers) : headers);
  if (request.addDefaultHeaders) {
    for (const ExDefault& d : kExDefaults) {
      if (std::string_view(d.test) == "Content-Type:" && method != 1) continue;
      if (!ContainsNoCase(headers, d.test)) lines.emplace_back(d.line);
    }
  }
  if (!request.cookies.empty() && !ContainsNoCase(headers, "Cookie:")) {
    if (ContainsNoCase(request.cookies, "Cookie:")) AddLines(lines, request.cookies);
    else lines.push_back("Cookie: " + request.cookies);
  }
  return lines;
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

  Transfer transfer;
  transfer.url = request.url;
  if (!StartsWithNoCase(transfer.url, "https://") && !StartsWithNoCase(transfer.url, "http://"))
    transfer.url.insert(0, "http://");
  transfer.method = kMethodNames[method];
  // The agent goes first; the caller's own User-Agent line is not sent a second time.
  std::vector<std::string>& lines = transfer.headerLines;
  lines.reserve(8);
  lines.push_back("User-Agent: " + agent);
  const auto add = [&lines](std::string_view block) {
    for (std::string_view line : SplitView(block, "\r\n")) {
      if (!IsUserAgentLine(line)) lines.emplace_back(line);
    }
  };
  add(headers);
  if (request.addDefaultHeaders) {
    // Each default is tested against the block as it grows; the lines added hold none of the later
    // test texts, except that the Referer line holds the URL.
    std::string_view added;
    const auto missing = [&](std::string_view test) {
      return !ContainsNoCase(headers, test) && !ContainsNoCase(added, test);
    };
    if (missing("Accept:")) lines.emplace_back("Accept: */*");
    if (missing("Referer:")) {
      lines.push_back("Referer: " + request.url);
      added = request.url;
    }
    if (missing("Accept-Language:")) lines.emplace_back("Accept-Language: zh-cn");
    if (method == 1 && missing("Content-Type:")) lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
  }
  if (request.cookies && !request.cookies->empty()) {
    if (request.cookies->find("Cookie:") != std::string::npos) add(*request.cookies);
    else add("Cookie: " + *request.cookies);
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
  transfer.deadlineMs = DeadlineMs(request.deadlineSeconds);
  if (request.maxAnswerBytes > 0) transfer.maxBodyBytes = request.maxAnswerBytes;

  TransferResult answer = RunTransfer(transfer);
  request.stopped = answer.outcome == TransferResult::Outcome::Stopped;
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

bool WebRequestExUndecoded(WebRequestExParams& request) {
  const int method = MethodNumber(request.method);

  // Only http and https; whatever else the client cannot split comes back as a bad URL below.
  const std::string scheme = AsciiLowerCopy(request.url.substr(0, request.url.find("://")));
  if (request.url.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) {
    request.status = "701 解析URL地址失败!";
    return false;
  }

  Transfer transfer;
  transfer.url = request.url;
  transfer.method = kMethodNames[method];
  transfer.headerLines = ExHeaderLines(request, method);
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
  transfer.deadlineMs = DeadlineMs(request.deadlineSeconds);
  transfer.progress = request.progress;

  TransferResult answer = keepRedirectCookies ? FollowWithOneCookieLine(std::move(transfer)) : RunTransfer(transfer);
  using Outcome = TransferResult::Outcome;
  request.stopped = answer.outcome == Outcome::Stopped;
  request.bodyCut = answer.outcome == Outcome::ReadFailed;
  switch (answer.outcome) {
    case Outcome::BadUrl:
      request.status = "701 解析URL地址失败!";
      return false;
    case Outcome::SendFailed:
      request.status = "711 发送请求失败!";
      return false;
    case Outcome::Stopped:
      request.status = "已停止";
      return {};
    case Outcome::NoAnswer:
      request.status = "712 服务器未响应!";
      return false;
    case Outcome::ReadFailed:
    case Outcome::Done:
      break;
  }

  const std::string_view head = answer.head;
  const std::string_view statusLine = head.substr(0, std::min(head.find("\r\n"), head.size()));
  // A body that broke off keeps its message: the part that came is still handed over.
  request.status = request.bodyCut ? "713 读取数据失败!"
                                   : std::string(statusLine.size() > 9 ? statusLine.substr(9) : "");
  std::string cookies;
  for (std::string_view line : SplitView(head, "\r\n")) {
    AddCookie(cookies, line);
    if (StartsWithNoCase(line, "location: ")) request.location = line.substr(10);
    PumpEvents(PumpMode::LetEventsRun);
  }
  request.newCookies = std::move(cookies);
  if (request.mergeCookies && !request.cookies.empty())
    request.newCookies = MergeCookies(request.cookies, request.newCookies);
  request.responseHeaders = std::move(answer.head);
  request.responseBytes = std::move(answer.body);
  return true;
}

std::string WebRequestEx(WebRequestExParams& request) {
  return WebRequestExUndecoded(request) ? PageText(request.responseBytes) : std::string();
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
  std::vector<std::string>& lines = transfer.headerLines;
  lines.reserve(8);
  if (request.cookies) {
    std::string& cookies = *request.cookies;
    for (size_t at; (at = FindNoCase(cookies, "cookie:")) != std::string::npos;) cookies.erase(at, 7);
    const std::string value = TrimText(cookies);
    if (!value.empty()) lines.push_back("Cookie: " + value);
  }
  // Each piece of the block goes out line by line as "Name: value", names capitalised when asked.
  const auto add = [&](std::string_view piece) {
    const std::string normalised = request.normaliseHeaderNames ? NormaliseHeaderNames(piece) : std::string();
    for (std::string_view line : SplitView(request.normaliseHeaderNames ? normalised : piece, "\r\n")) {
      const std::string name = HeaderName(line);
      const std::string value = HeaderValue(line);
      if (name.empty() || (name == "Connection" && value == "keep-alive")) continue;
      lines.push_back(name + ": " + value);
    }
  };
  add(request.headers);
  if (request.addDefaultHeaders) {
    // Each default is tested against the block as it grows; the lines added hold none of the later
    // test texts, except that the Referer line holds the URL.
    std::string_view added;
    const auto missing = [&](std::string_view test) {
      return !ContainsNoCase(request.headers, test) && !ContainsNoCase(added, test);
    };
    if (missing("Accept:")) lines.emplace_back("Accept: */*");
    if (missing("Referer:")) {
      add("Referer: " + request.url);
      added = request.url;
    }
    if (missing("Accept-Language:")) lines.emplace_back("Accept-Language: zh-cn");
    if (missing("User-Agent:")) lines.push_back(std::string("User-Agent: ") + kGeneralAgent);
    if (method == 1 && missing("Content-Type:")) lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
  }
  transfer.body = ClientBody(request.bodyBytes, request.body, method);
  transfer.easyHandle = request.requestObject ? request.requestObject->Handle() : nullptr;
  transfer.progress = request.progress;
  transfer.lowSpeedBytesPerSecond = std::max(0, request.lowSpeedBytesPerSecond);
  transfer.lowSpeedSeconds = std::max(0, request.lowSpeedSeconds);

  TransferResult answer = RunTransfer(transfer);
  request.stopped = answer.outcome == TransferResult::Outcome::Stopped;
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
