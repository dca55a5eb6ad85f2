#pragma once
// The web view contract: what the program asks of an embedded Chromium view. Implemented by the engine
// module node.dll (src/webengine) and, when that module cannot be loaded, by a placeholder.
#include <QWidget>

#include <functional>
#include <string>

namespace tessaloy {

class WebView : public QWidget {
 public:
  using QWidget::QWidget;
  ~WebView() override = default;

  // Starts loading the page and returns at once.
  virtual void Navigate(const std::string& url) = 0;
  // Assigning the address property also navigates; reading gives the text last assigned (empty before the
  // first assignment), not the page on screen. Navigate() does not change it.
  virtual void SetAddress(const std::string& url) = 0;
  virtual std::string Address() const = 0;

  // Outer HTML of the current document's root element, as UTF-8 text. The engine answers asynchronously, so
  // this waits (at most a few seconds) in a local event loop that holds back user input; timers and other
  // views' events may run meanwhile.
  virtual std::string Markup() = 0;
  // Cookies of the current page (HttpOnly ones included) as "name=value" items joined by "; ".
  virtual std::string CookieText() = 0;
  // The cookies of the view's store that a request to `url` carries, by a browser's domain, path and secure
  // rules (HttpOnly ones included), in the same form: what a download of that address may send, whatever
  // page is on screen.
  virtual std::string CookieTextFor(const std::string& url) = 0;
  virtual void ClearCookies() = 0;

  // A form POST sent from within the current page with the view's cookies; cookies set by the answer stay
  // in the view. `done` runs exactly once on the UI thread when the answer is complete, whatever its status
  // (a failed or timed-out request included), and never once the view is destroyed.
  // headerLines: "Name: value" lines joined by CR LF.
  virtual void PostForm(const std::string& url, const std::string& body, const std::string& headerLines,
                        std::function<void()> done) = 0;

  // The folders in which the view keeps its cookies and its local storage. Views given the same folder
  // share one store; views given none share one store in memory for the run. The engine keeps both in one
  // place: when the two folders differ, the cookie folder holds both.
  virtual void SetCookieFolder(const std::string& folder) = 0;
  virtual void SetLocalStorageFolder(const std::string& folder) = 0;
  // The view starts over with an empty cookie store of its own, in memory, shared with no other view and
  // gone with the view: a sign-in in it captures that sign-in and nothing an earlier view kept.
  virtual void UseOwnCookieStore() = 0;

  // Events, delivered on the UI thread from the event loop (a handler may even delete the view).
  // Addresses are given percent-encoded.
  std::function<void()> onPageLoaded;
  std::function<void(const std::string& url)> onLoadBegin;  // each page and resource; goes ahead unchanged
  std::function<void(const std::string& url)> onDownloadRequested;  // the engine itself cancels the download
  // Set by the owner: a main-frame navigation (a link, a script, a redirect, a pop-up) to an address for
  // which this answers false does not load in the view; the address goes to onNavigationRefused instead.
  // Unset: every address loads here, pop-ups too. Resources of a page are never asked about.
  std::function<bool(const std::string& url)> keepsNavigation;
  std::function<void(const std::string& url)> onNavigationRefused;
};

// Makes a web view child of `parent`. The program's factory loads node.dll; tests give their own.
using WebViewFactory = std::function<WebView*(QWidget* parent)>;

// The engine module's one entry, an extern "C" function of this type under this name. trustedCertSha256:
// hex SHA-256 of the one certificate whose errors are let through (empty: none), and only on the addresses
// of trustedCertHosts, "host:port" items separated by "\n" (empty: nowhere). The version in the name keeps
// a module of another build's contract from being used.
using NewWebViewFunction = WebView* (*)(QWidget* parent, const char* trustedCertSha256, const char* trustedCertHosts);
inline constexpr char kNewWebViewSymbol[] = "tessaloy_new_web_view_v2";

}  // namespace tessaloy
