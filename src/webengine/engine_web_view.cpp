#include "webengine/engine_web_view.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>

#include "webengine/engine_profile.hpp"

namespace tessaloy::engine {
namespace {

constexpr int kMarkupWaitMs = 5000;
constexpr int kPostPollMs = 25;
constexpr int kPostGiveUpMs = 90000;  // the script's own time-out is 60 s

// Our scripts run in their own world: the page's scripts can neither see nor replace what they use.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;

// Sends the request described by a JSON literal and notes in our world when the answer is complete
// (loaded, failed, aborted or timed out alike).
const char kPostScriptBegin[] = R"JS((function (request) {
  var posts = window.__tessaloyPosts || (window.__tessaloyPosts = {});
  posts[request.id] = 'pending';
  var finish = function () { posts[request.id] = 'done'; };
  try {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', request.url, true);
    xhr.withCredentials = true;
    xhr.timeout = 60000;
    request.headers.forEach(function (header) {
      try { xhr.setRequestHeader(header[0], header[1]); } catch (e) {}
    });
    xhr.onloadend = finish;
    // The body's bytes exactly as given; as bytes, too, the engine leaves the Content-Type as it stands.
    var text = atob(request.body);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    xhr.send(bytes);
  } catch (e) {
    finish();
  }
  return true;
})()JS";
const char kPostScriptEnd[] = ");";

QString PollScript(int id) {
  return QStringLiteral(
             "(function () { var posts = window.__tessaloyPosts; var state = posts ? posts[%1] : undefined;"
             " if (state === 'done') delete posts[%1]; return state === undefined ? 'gone' : state; })();")
      .arg(id);
}

// "Name: value" lines joined by CR LF, as [[name, value], ...].
QJsonArray HeaderPairs(const std::string& headerLines) {
  QJsonArray pairs;
  const QStringList lines = QString::fromUtf8(headerLines).split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0) continue;
    const QString name = line.left(colon).trimmed();
    if (name.isEmpty()) continue;
    pairs.append(QJsonArray{name, line.mid(colon + 1).trimmed()});
  }
  return pairs;
}

QString CleanFolder(const std::string& folder) {
  if (folder.empty()) return {};
  return QDir::cleanPath(QDir(QString::fromUtf8(folder)).absolutePath());
}

}  // namespace

// Tells its view of every request that the page starts; the request itself goes ahead unchanged.
class LoadBeginInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  LoadBeginInterceptor(EngineWebView* owner, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    owner_->ReportLoadBegin(info.requestUrl());  // called on the UI thread
  }

 private:
  EngineWebView* owner_;
};

class EnginePage : public QWebEnginePage {
 public:
  EnginePage(QWebEngineProfile* profile, EngineWebView* owner, QObject* parent)
      : QWebEnginePage(profile, parent), owner_(owner) {
    setUrlRequestInterceptor(new LoadBeginInterceptor(owner, this));
    connect(this, &QWebEnginePage::certificateError, this, [owner](QWebEngineCertificateError error) {
      const QList<QSslCertificate> chain = error.certificateChain();
      const bool trusted =
          !chain.isEmpty() && owner->TrustsCertificate(error.url(), chain.first().digest(QCryptographicHash::Sha256).toHex());
      if (trusted && error.isOverridable()) {
        error.acceptCertificate();
      } else {
        error.rejectCertificate();
      }
    });
    // The program has no second window: a page meant for one (a link with a target, window.open) loads here,
    // unless the view's owner keeps it out.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      if (owner_->KeepsNavigation(request.requestedUrl())) load(request.requestedUrl());
    });
  }
  EngineWebView* Owner() const { return owner_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && !owner_->KeepsNavigation(url)) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }

  // The page's console is not ours to log.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  EngineWebView* owner_;
};

EngineWebView::EngineWebView(QWidget* parent, QByteArray trustedCertSha256, QStringList trustedCertHosts)
    : WebView(parent), trustedCertSha256_(std::move(trustedCertSha256)), trustedCertHosts_(std::move(trustedCertHosts)) {
  view_ = new QWebEngineView(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool) { ReportPageLoaded(); });
  // The engine's own menu, without saving the page or showing its source: neither is the program's business.
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = view_->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("webViewMenu"));
    for (const QWebEnginePage::WebAction dropped : {QWebEnginePage::SavePage, QWebEnginePage::ViewSource})
      menu->removeAction(view_->pageAction(dropped));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view_->mapToGlobal(at));
  });
  UseProfile(EngineProfile::ForFolder(QString()));
}

EngineWebView::~EngineWebView() {
  // The engine view and its page go while this view is still whole: a page may call back as it dies.
  disconnect(view_, nullptr, this, nullptr);
  delete view_;
}

EngineWebView* EngineWebView::ForPage(const QWebEnginePage* page) {
  auto* enginePage = dynamic_cast<const EnginePage*>(page);
  return enginePage != nullptr ? enginePage->Owner() : nullptr;
}

void EngineWebView::UseProfile(EngineProfile& profile) {
  if (profile_ == &profile) return;
  profile_ = &profile;
  // The view deletes the page it had, its own child.
  page_ = new EnginePage(profile.Profile(), this, view_);
  view_->setPage(page_);
}

void EngineWebView::UseOwnCookieStore() {
  // A child of this view: deleted after the destructor has deleted the page that uses it.
  UseProfile(EngineProfile::OwnedBy(this));
}

void EngineWebView::UseStorageFolder() {
  // The engine keeps cookies and local storage together; the cookie folder decides when both are named.
  const QString folder = !cookieFolder_.isEmpty() ? cookieFolder_ : localStorageFolder_;
  UseProfile(EngineProfile::ForFolder(folder));
}

void EngineWebView::Navigate(const std::string& url) { view_->load(QUrl(QString::fromUtf8(url))); }

void EngineWebView::SetAddress(const std::string& url) {
  address_ = url;
  Navigate(url);
}

std::string EngineWebView::Markup() {
  struct Wait {
    QString markup;
    bool done = false;
    QEventLoop* loop = nullptr;
  };
  auto wait = std::make_shared<Wait>();
  page_->runJavaScript(
      QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"), kOwnWorld,
      [wait](const QVariant& result) {
        wait->markup = result.toString();
        wait->done = true;
        if (wait->loop != nullptr) wait->loop->quit();
      });
  if (!wait->done) {
    QEventLoop loop;
    QTimer::singleShot(kMarkupWaitMs, &loop, &QEventLoop::quit);
    wait->loop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    wait->loop = nullptr;
  }
  // The view may be gone by now: only the wait's own state is read.
  return wait->markup.toStdString();
}

std::string EngineWebView::CookieText() { return profile_->CookieText(view_->url()).toStdString(); }

std::string EngineWebView::CookieTextFor(const std::string& url) {
  return profile_->CookieText(QUrl(QString::fromUtf8(url))).toStdString();
}

bool EngineWebView::TrustsCertificate(const QUrl& url, const QByteArray& sha256Hex) const {
  if (trustedCertSha256_.isEmpty() || sha256Hex != trustedCertSha256_) return false;
  // The pin is the sandbox's: it holds on the loopback addresses the site settings name, nowhere else.
  const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
  return trustedCertHosts_.contains(url.host().toLower() + QLatin1Char(':') + QString::number(port));
}

bool EngineWebView::KeepsNavigation(const QUrl& url) {
  if (!keepsNavigation || keepsNavigation(url.toString(QUrl::FullyEncoded).toStdString())) return true;
  ReportNavigationRefused(url);
  return false;
}

void EngineWebView::ClearCookies() { profile_->ClearCookies(); }

void EngineWebView::PostForm(const std::string& url, const std::string& body, const std::string& headerLines,
                             std::function<void()> done) {
  const int id = nextPostId_++;
  const QJsonObject request{{QStringLiteral("id"), id},
                            {QStringLiteral("url"), QString::fromUtf8(url)},
                            {QStringLiteral("body"), QString::fromLatin1(QByteArray::fromStdString(body).toBase64())},
                            {QStringLiteral("headers"), HeaderPairs(headerLines)}};
  // The caller's texts enter the script only as a JSON literal.
  const QString script = QString::fromUtf8(kPostScriptBegin) +
                         QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) +
                         QString::fromUtf8(kPostScriptEnd);
  page_->runJavaScript(script, kOwnWorld, {});

  struct Pending {
    bool finished = false;
    std::function<void()> done;
    QElapsedTimer age;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  pending->age.start();
  QPointer<EngineWebView> self(this);
  QPointer<QTimer> poll = new QTimer(this);
  auto finish = [self, poll, pending] {
    if (pending->finished || self.isNull()) return;
    pending->finished = true;
    if (poll) poll->deleteLater();
    // From the event loop, not from inside the engine's callback: the routine may do anything.
    if (pending->done) QTimer::singleShot(0, self.data(), std::move(pending->done));
  };
  connect(poll.data(), &QTimer::timeout, this, [this, id, pending, finish] {
    if (pending->age.elapsed() > kPostGiveUpMs) return finish();
    page_->runJavaScript(PollScript(id), kOwnWorld, [finish](const QVariant& state) {
      if (state.toString() != QLatin1String("pending")) finish();
    });
  });
  poll->start(kPostPollMs);
}

void EngineWebView::SetCookieFolder(const std::string& folder) {
  cookieFolder_ = CleanFolder(folder);
  UseStorageFolder();
}

void EngineWebView::SetLocalStorageFolder(const std::string& folder) {
  localStorageFolder_ = CleanFolder(folder);
  UseStorageFolder();
}

// Each handler runs from a copy: it may delete the view, and with it the member it came from.
void EngineWebView::ReportLoadBegin(const QUrl& url) {
  QTimer::singleShot(0, this, [this, address = url.toString(QUrl::FullyEncoded).toStdString()] {
    std::function<void(const std::string&)> handler = onLoadBegin;
    if (handler) handler(address);
  });
}

void EngineWebView::ReportDownload(const QUrl& url) {
  QTimer::singleShot(0, this, [this, address = url.toString(QUrl::FullyEncoded).toStdString()] {
    std::function<void(const std::string&)> handler = onDownloadRequested;
    if (handler) handler(address);
  });
}

void EngineWebView::ReportNavigationRefused(const QUrl& url) {
  QTimer::singleShot(0, this, [this, address = url.toString(QUrl::FullyEncoded).toStdString()] {
    std::function<void(const std::string&)> handler = onNavigationRefused;
    if (handler) handler(address);
  });
}

void EngineWebView::ReportPageLoaded() {
  QTimer::singleShot(0, this, [this] {
    std::function<void()> handler = onPageLoaded;
    if (handler) handler();
  });
}

}  // namespace tessaloy::engine
