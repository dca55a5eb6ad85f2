#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaloy {

// The three request operations. Each takes one struct whose fields are its parameters, in order, with
// their defaults; out and in/out fields are filled by the call. Texts are the caller's bytes and go on
// the wire unconverted. Method numbers 0-7 are GET, POST, HEAD, PUT, OPTIONS, DELETE, TRACE, CONNECT;
// any other number is GET. Every call waits through the calling thread's event pump and never throws.
// Each also fills an out field stopped beside its own: true when the wait (Esc, 取消) or the calling
// job was stopped before the answer was whole; the result is then empty, as for a failure, but it is
// no failure and callers tell the person so.

// The overall deadline of a platform or shop request (WebRequest, WebRequestEx), besides the idle limit.
inline constexpr int kRequestDeadlineSeconds = 120;

struct WebRequestParams {
  std::string url;
  int method = 0;
  std::string body;
  std::optional<std::string> cookies;  // in/out; supplied: the run's cookie store is not used
  std::string newCookies;              // out
  std::string headers;
  std::string responseHeaders;  // out: raw head of the final answer (empty when over 5000 bytes)
  bool noRedirect = false;
  std::string bodyBytes;  // in/out: filled from body when empty and the method sends one
  std::string proxy;      // "host:port"
  bool mergeCookies = true;
  bool addDefaultHeaders = true;
  bool normaliseHeaderNames = true;
  // Beyond the operation's own list: the whole exchange ends by then, however the server drips its bytes.
  int deadlineSeconds = kRequestDeadlineSeconds;
  size_t maxAnswerBytes = 0;  // beyond the list too: a longer answer fails the request; 0: 128 MiB
  bool stopped = false;  // out
};

// The whole answer body; empty when the request failed.
std::string WebRequest(WebRequestParams& request);
std::string WebRequest(WebRequestParams&& request);

struct WebRequestExParams {
  std::string url;
  int method = 0;
  std::string body;
  std::string cookies;          // in/out
  std::string newCookies;       // out
  std::string headers;
  std::string responseHeaders;  // out
  bool noRedirect = false;
  std::string userName;
  std::string password;
  std::string proxy;
  std::string proxyUserName;
  std::string proxyPassword;
  int timeoutSeconds = 0;       // 0 or less: 30 s
  std::string location;         // out
  std::string status;           // out: "200 OK" or a numbered message
  std::string responseBytes;    // out
  bool mergeCookies = true;
  bool addDefaultHeaders = true;
  std::string bodyBytes;
  bool normaliseHeaderNames = true;
  int deadlineSeconds = kRequestDeadlineSeconds;  // beyond the operation's own list, as for WebRequest
  // Optional: called while the request runs, with the body bytes so far and the length the answer
  // announced (-1: none yet); returning false stops the request at once, even in the middle of an answer.
  std::function<bool(long long received, long long total)> progress;
  bool stopped = false;  // out; status is then "已停止"
  bool bodyCut = false;  // out: the body broke off (status "713 …"); the part that came is in the answer
};

// The body as UTF-8 text, decoded from the charset the page declares (none, or any label of GBK or GB2312:
// code page 936), bytes that decode to nothing as U+FFFD; empty when the request failed, the numbered
// message then in status.
std::string WebRequestEx(WebRequestExParams& request);
std::string WebRequestEx(WebRequestExParams&& request);
// The same request with the body left in responseBytes as it came, for a caller that reads only part of
// it; false where WebRequestEx gives the empty text for a failure.
bool WebRequestExUndecoded(WebRequestExParams& request);
// The text WebRequestEx gives for an answer's body bytes.
std::string PageText(std::string_view bodyBytes);
// The charset a page's meta tag declares in its first 1024 bytes, as WebRequestEx reads it; "" for none.
std::string DeclaredPageCharset(std::string_view bodyBytes);

// Stands for the platform's request object: a caller that passes one keeps its connection state
// from one call to the next.
class WebRequestObject {
 public:
  WebRequestObject();
  ~WebRequestObject();
  WebRequestObject(const WebRequestObject&) = delete;
  WebRequestObject& operator=(const WebRequestObject&) = delete;
  void* Handle() const;  // the underlying CURL easy handle

 private:
  void* handle_;
};

struct WebRequestComParams {
  std::string url;
  int method = 0;
  std::string body;
  std::optional<std::string> cookies;  // in/out
  std::string newCookies;              // out
  std::string headers;
  std::string responseHeaders;  // out: header lines without the status line
  int statusCode = 0;           // out
  bool noRedirect = false;
  std::string bodyBytes;
  std::string proxy;
  int timeoutSeconds = 0;  // -1: the client's own time-outs; 0 or less otherwise: 15 s
  std::string proxyUserName;
  std::string proxyPassword;
  int credentialTarget = 1;  // 1 the proxy, 0 the server
  WebRequestObject* requestObject = nullptr;
  bool mergeCookies = true;
  bool addDefaultHeaders = true;
  bool normaliseHeaderNames = true;
  // Optional: called while the request waits, with the body bytes so far and the length the answer
  // announced (-1: none yet); returning false stops the request, which then ends as stopped.
  std::function<bool(long long received, long long total)> progress;
  // Beyond the operation's own list: an answer averaging under this many bytes a second over this many
  // seconds ends the request (a download may take long, but not at a drip).
  int lowSpeedBytesPerSecond = 1024;
  int lowSpeedSeconds = 60;
  bool stopped = false;  // out
};

// The answer body; empty when the request failed.
std::string WebRequestCom(WebRequestComParams& request);
std::string WebRequestCom(WebRequestComParams&& request);

// Trusts the certificates of this PEM file besides the system's (the site settings' CaFile);
// an empty path trusts the system's only. Applies to the requests that follow.
void SetExtraCaFile(const std::string& path);

}  // namespace tessaloy
