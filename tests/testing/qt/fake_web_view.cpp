/*
 * Stands in for a browser view by logging what it is asked instead of loading anything, so a test
 * decides what happens when. Commands such as Navigate() and PostForm() append to the calls log,
 * and reads answer from fields the test fills. A post stays pending until CompletePost() runs its
 * routine, and the Fire methods raise page events. The factory hands out such views through a
 * callback and tracks them with guarded pointers.
 */
#include "testing/qt/fake_web_view.hpp"

namespace tessaloy::testing {

// Leaves address alone, so Address() does not follow a plain navigation.
void FakeWebView::Navigate(const std::string& url) {
  calls.push_back("Navigate " + url);
  navigations.push_back(url);
}

void FakeWebView::SetAddress(const std::string& url) {
  calls.push_back("SetAddress " + url);
  address = url;
  navigations.push_back(url);
}

std::string FakeWebView::Markup() {
  ++markupReads;
  return markup;
}

std::string FakeWebView::CookieText() {
  ++cookieReads;
  return cookieText;
}

std::string FakeWebView::CookieTextFor(const std::string& url) {
  calls.push_back("CookieTextFor " + url);
  return cookiesFor ? cookiesFor(url) : std::string();
}

void FakeWebView::ClearCookies() {
  calls.push_back("ClearCookies");
  ++clearedCookies;
  cookieText.clear();
  cookiesFor = {};
}

void FakeWebView::PostForm(const std::string& url, const std::string& body, const std::string& headerLines,
                           std::function<void()> done) {
  calls.push_back("PostForm " + url);
  posts.push_back(Post{url, body, headerLines, std::move(done), false});
}

void FakeWebView::SetCookieFolder(const std::string& folder) {
  calls.push_back("SetCookieFolder " + folder);
  cookieFolders.push_back(folder);
}

void FakeWebView::SetLocalStorageFolder(const std::string& folder) {
  calls.push_back("SetLocalStorageFolder " + folder);
  localStorageFolders.push_back(folder);
}

bool FakeWebView::CompletePost() {
  for (std::size_t i = 0; i < posts.size(); ++i) {
    if (posts[i].completed) continue;
    // Marked before the routine runs, so a routine that calls CompletePost() itself moves on to
    // the next pending post instead of running this one again.
    posts[i].completed = true;
    // The routine may post again (growing the vector), so run a copy.
    std::function<void()> done = posts[i].done;
    if (done) done();
    return true;
  }
  return false;
}

std::size_t FakeWebView::PendingPosts() const {
  std::size_t pending = 0;
  for (const Post& post : posts) pending += post.completed ? 0 : 1;
  return pending;
}

// Each handler runs from a copy, as the engine runs it: it may delete the view.
void FakeWebView::FirePageLoaded() {
  std::function<void()> handler = onPageLoaded;
  if (handler) handler();
}

void FakeWebView::FireLoadBegin(const std::string& url) {
  std::function<void(const std::string&)> handler = onLoadBegin;
  if (handler) handler(url);
}

void FakeWebView::FireDownloadRequested(const std::string& url) {
  std::function<void(const std::string&)> handler = onDownloadRequested;
  if (handler) handler(url);
}

WebViewFactory FakeWebViewFactory::Factory() {
  return [this](QWidget* parent) -> WebView* {
    auto* view = new FakeWebView(parent);
    views_.emplace_back(view);
    // Runs after the view is stored, so Last() already gives it inside onCreate.
    if (onCreate) onCreate(*view);
    return view;
  };
}

// Null when no view was made, and also when the newest one was destroyed, even if older views
// still live.
FakeWebView* FakeWebViewFactory::Last() const { return views_.empty() ? nullptr : views_.back().data(); }

// Without keepsNavigation the URL loads here; when it answers false, navigations stays unchanged.
bool FakeWebView::FireNavigation(const std::string& url) {
  if (keepsNavigation && !keepsNavigation(url)) {
    if (onNavigationRefused) onNavigationRefused(url);
    return false;
  }
  navigations.push_back(url);
  return true;
}

}  // namespace tessaloy::testing
