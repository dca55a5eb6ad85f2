#pragma once
// The web view contract on QWebEngineView.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "support/web_view.hpp"

class QWebEnginePage;
class QWebEngineView;

namespace tessaloy::engine {

class EngineProfile;
class EnginePage;

class EngineWebView : public WebView {
 public:
  // trustedCertSha256: lower-case hex digest of the one certificate whose errors are let through, on the
  // "host:port" addresses of trustedCertHosts (lower case) only.
  EngineWebView(QWidget* parent, QByteArray trustedCertSha256, QStringList trustedCertHosts);
  ~EngineWebView() override;

  void Navigate(const std::string& url) override;
  void SetAddress(const std::string& url) override;
  std::string Address() const override { return address_; }
  std::string Markup() override;
  std::string CookieText() override;
  std::string CookieTextFor(const std::string& url) override;
  void ClearCookies() override;
  void PostForm(const std::string& url, const std::string& body, const std::string& headerLines,
                std::function<void()> done) override;
  void SetCookieFolder(const std::string& folder) override;
  void SetLocalStorageFolder(const std::string& folder) override;
  void UseOwnCookieStore() override;

  // The view whose page this is, or null.
  static EngineWebView* ForPage(const QWebEnginePage* page);
  // Whether a certificate error on this address, for a certificate of this digest, is let through.
  bool TrustsCertificate(const QUrl& url, const QByteArray& sha256Hex) const;
  // Whether a main-frame navigation to the address loads here; when not, it is reported as refused.
  bool KeepsNavigation(const QUrl& url);

  // Events, each delivered later from the event loop, so that a handler may do anything, even delete the view.
  void ReportLoadBegin(const QUrl& url);
  void ReportDownload(const QUrl& url);
  void ReportPageLoaded();
  void ReportNavigationRefused(const QUrl& url);

 private:
  void UseStorageFolder();
  void UseProfile(EngineProfile& profile);

  QWebEngineView* view_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  EngineProfile* profile_ = nullptr;
  QByteArray trustedCertSha256_;
  QStringList trustedCertHosts_;
  std::string address_;
  QString cookieFolder_;
  QString localStorageFolder_;
  int nextPostId_ = 1;
};

}  // namespace tessaloy::engine
