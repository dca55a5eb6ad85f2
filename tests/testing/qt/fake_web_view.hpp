#pragma once
// A web view for handler tests: records every call, answers reads from fields the test sets, and lets the
// test finish a pending PostForm and raise the events.
#include <QPointer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/web_view.hpp"

namespace tessaloy::testing {

class FakeWebView : public WebView {
 public:
  struct Post {
    std::string url;
    std::string body;
    std::string headerLines;
    std::function<void()> done;
    bool completed = false;
  };

  using WebView::WebView;

  void Navigate(const std::string& url) override;
  void SetAddress(const std::string& url) override;
  std::string Address() const override { return address; }
  std::string Markup() override;
  std::string CookieText() override;
  std::string CookieTextFor(const std::string& url) override;
  void ClearCookies() override;
  void PostForm(const std::string& url, const std::string& body, const std::string& headerLines,
                std::function<void()> done) override;
  void SetCookieFolder(const std::string& folder) override;
  void SetLocalStorageFolder(const std::string& folder) override;
  void UseOwnCookieStore() override { ownCookieStore = true; }

  // Runs the completion routine of the oldest post not yet completed; false when none is pending.
  bool CompletePost();
  std::size_t PendingPosts() const;

  // Raise the events as the engine would (each does nothing when no handler is set).
  void FirePageLoaded();
  void FireLoadBegin(const std::string& url);
  void FireDownloadRequested(const std::string& url);
  // A main-frame navigation as the engine meets it: true when it loads here (and is recorded in navigations);
  // false when the owner keeps it out, which reports it refused.
  bool FireNavigation(const std::string& url);

  // What the reads give; ClearCookies() empties cookieText and cookiesFor.
  std::string markup;
  std::string cookieText;
  std::function<std::string(const std::string& url)> cookiesFor;  // CookieTextFor; unset: ""

  // What was asked, in order.
  std::vector<std::string> calls;        // "Navigate <url>", "SetAddress <url>", "ClearCookies", "PostForm <url>",
                                         // "SetCookieFolder <f>", "SetLocalStorageFolder <f>", "CookieTextFor <url>"
  std::vector<std::string> navigations;  // every URL loaded, by Navigate() and by SetAddress()
  std::string address;                   // last assigned by SetAddress()
  int clearedCookies = 0;
  std::vector<Post> posts;
  std::vector<std::string> cookieFolders;
  std::vector<std::string> localStorageFolders;
  int markupReads = 0;
  int cookieReads = 0;
  bool ownCookieStore = false;  // UseOwnCookieStore() was asked
};

// Makes FakeWebViews and keeps track of them. Must outlive every use of Factory().
class FakeWebViewFactory {
 public:
  WebViewFactory Factory();
  // The views made so far, in order (null once a view was destroyed).
  const std::vector<QPointer<FakeWebView>>& Views() const { return views_; }
  FakeWebView* Last() const;
  // Called with each new view before it is returned, e.g. to preset its markup.
  std::function<void(FakeWebView&)> onCreate;

 private:
  std::vector<QPointer<FakeWebView>> views_;
};

}  // namespace tessaloy::testing
