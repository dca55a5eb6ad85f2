#include "webengine/engine_profile.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QMap>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <algorithm>

#include "webengine/engine_web_view.hpp"

namespace tessaloy::engine {
namespace {

bool DomainMatches(const QNetworkCookie& cookie, const QString& host) {
  QString domain = cookie.domain().toLower();
  if (domain.isEmpty()) return false;
  if (!domain.startsWith(QLatin1Char('.'))) return host == domain;  // host-only cookie
  domain.remove(0, 1);
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool PathMatches(const QNetworkCookie& cookie, const QString& requestPath) {
  const QString path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
  if (requestPath == path) return true;
  if (!requestPath.startsWith(path)) return false;
  return path.endsWith(QLatin1Char('/')) || requestPath.at(path.size()) == QLatin1Char('/');
}

}  // namespace

EngineProfile& EngineProfile::ForFolder(const QString& folder) {
  static QMap<QString, EngineProfile*> profiles;
  auto found = profiles.find(folder);
  if (found == profiles.end())
    found = profiles.insert(folder, new EngineProfile(folder, QCoreApplication::instance()));
  return **found;
}

EngineProfile& EngineProfile::OwnedBy(QObject* owner) { return *new EngineProfile(QString(), owner); }

EngineProfile::EngineProfile(const QString& folder, QObject* owner) : QObject(owner) {
  if (folder.isEmpty()) {
    profile_ = new QWebEngineProfile(this);
  } else {
    const QString storageName = QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    profile_ = new QWebEngineProfile(storageName, this);
    profile_->setPersistentStoragePath(folder);
    // Session cookies too are kept on disk, as a cookie jar file would keep them; the folder holds nothing
    // but cookies and local storage.
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  }
  QWebEngineCookieStore* store = profile_->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &EngineProfile::Remember);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &EngineProfile::Forget);
  store->loadAllCookies();
  // The program fetches downloads itself: the engine's own download is cancelled and the view told.
  connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
    download->cancel();
    if (auto* view = EngineWebView::ForPage(download->page())) view->ReportDownload(download->url());
  });
}

void EngineProfile::Remember(const QNetworkCookie& cookie) {
  Forget(cookie);
  cookies_.append(cookie);
}

void EngineProfile::Forget(const QNetworkCookie& cookie) {
  cookies_.removeIf([&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
}

QString EngineProfile::CookieText(const QUrl& url) const {
  const QString host = url.host().toLower();
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  const bool secure = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("wss");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QNetworkCookie> sent;
  for (const QNetworkCookie& cookie : cookies_) {
    if (!DomainMatches(cookie, host) || !PathMatches(cookie, path)) continue;
    if (cookie.isSecure() && !secure) continue;
    if (!cookie.isSessionCookie() && cookie.expirationDate() <= now) continue;
    sent.append(cookie);
  }
  // Longer paths first, as a browser orders its Cookie header; otherwise in the order they were set.
  std::stable_sort(sent.begin(), sent.end(), [](const QNetworkCookie& a, const QNetworkCookie& b) {
    return a.path().size() > b.path().size();
  });
  QStringList items;
  for (const QNetworkCookie& cookie : sent)
    items.append(QString::fromUtf8(cookie.name()) + QLatin1Char('=') + QString::fromUtf8(cookie.value()));
  return items.join(QStringLiteral("; "));
}

void EngineProfile::ClearCookies() {
  cookies_.clear();
  profile_->cookieStore()->deleteAllCookies();
}

}  // namespace tessaloy::engine
