#pragma once
// Loads the engine module (run directory + "/node.dll") and gives the factory of web views. Without a usable
// module every view is a placeholder that shows "网页组件未加载" and does nothing.
#include <string>
#include <vector>

#include "support/web_view.hpp"

namespace tessaloy {

struct WebViewOptions {
  // SHA-256 of a certificate's DER form, as hex (case and ':' separators do not matter). A certificate error
  // on a certificate with this digest is let through on the addresses of trustedCertHosts only; every other
  // certificate error is refused.
  std::string trustedCertSha256;
  std::vector<std::string> trustedCertHosts;  // "host:port", the host as a URL gives it (no brackets)
};

// Never fails: a missing, empty or damaged module, or one without the factory, gives placeholder views.
// The module stays loaded for the rest of the process.
WebViewFactory LoadWebViewFactory(const std::string& modulePath, const WebViewOptions& options);

// Whether a real engine stands behind the factory's views (false for placeholders).
bool IsPlaceholderView(const WebView* view);

// A placeholder view (what LoadWebViewFactory gives without a module). Its reads are empty; PostForm
// calls its completion routine once, later on the UI thread, so that a caller waiting for it goes on.
WebView* NewPlaceholderWebView(QWidget* parent);

}  // namespace tessaloy
