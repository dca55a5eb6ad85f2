// The module's one entry: makes engine views for the program that loaded it.
#include <unistd.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

#include <string_view>
#include <type_traits>

#include "webengine/engine_web_view.hpp"

namespace {

// Before the engine starts. Chromium's sandbox cannot run as root; it stays on for everyone else. The
// engine's own log lines are kept off the program's output.
void PrepareEngine() {
  static const bool prepared = [] {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --log-level=3");
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    return true;
  }();
  (void)prepared;
}

QByteArray NormalisedDigest(const char* hex) {
  QByteArray digest;
  for (const char* c = hex; c != nullptr && *c != '\0'; ++c) {
    if (*c == ':' || *c == ' ') continue;
    digest.append(static_cast<char>(*c >= 'A' && *c <= 'F' ? *c - 'A' + 'a' : *c));
  }
  return digest;
}

// "host:port" items, lower case, one a line.
QStringList HostList(const char* hosts) {
  QStringList list;
  for (const QString& host : QString::fromUtf8(hosts != nullptr ? hosts : "").split(QLatin1Char('\n'))) {
    if (!host.trimmed().isEmpty()) list.append(host.trimmed().toLower());
  }
  return list;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) tessaloy::WebView* tessaloy_new_web_view_v2(
    QWidget* parent, const char* trustedCertSha256, const char* trustedCertHosts) {
  PrepareEngine();
  return new tessaloy::engine::EngineWebView(parent, NormalisedDigest(trustedCertSha256), HostList(trustedCertHosts));
}

// The loader finds the entry by this name and type.
static_assert(std::string_view(tessaloy::kNewWebViewSymbol) == "tessaloy_new_web_view_v2");
static_assert(std::is_same_v<decltype(&tessaloy_new_web_view_v2), tessaloy::NewWebViewFunction>);
