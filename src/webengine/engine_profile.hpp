#pragma once
// The engine profiles: one persistent profile per storage folder, and one in-memory profile shared by the
// views that name no folder. Each keeps a copy of its cookie store, since the store itself cannot be read
// synchronously.
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace tessaloy::engine {

class EngineProfile : public QObject {
 public:
  // Profiles live as long as the application; folder "" is the in-memory one.
  static EngineProfile& ForFolder(const QString& folder);
  // A new in-memory profile of its own, deleted with its owner.
  static EngineProfile& OwnedBy(QObject* owner);

  QWebEngineProfile* Profile() const { return profile_; }
  // The cookies that a request to `url` would carry, as "name=value; name=value".
  QString CookieText(const QUrl& url) const;
  void ClearCookies();

 private:
  EngineProfile(const QString& folder, QObject* owner);
  void Remember(const QNetworkCookie& cookie);
  void Forget(const QNetworkCookie& cookie);

  QWebEngineProfile* profile_ = nullptr;
  QList<QNetworkCookie> cookies_;
};

}  // namespace tessaloy::engine
