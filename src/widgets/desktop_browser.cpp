/*
 * Checks an address first, then hands it to the installed handler if there is one, else to the
 * desktop, so a handler sees no address the check drops.
 */
#include "widgets/desktop_browser.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace tessaloy {
namespace {

DesktopBrowserHandler& Handler() {
  static DesktopBrowserHandler handler;
  return handler;
}

}  // namespace

void OpenInDesktopBrowser(const std::string& url) {
  const QUrl address(QString::fromUtf8(url), QUrl::StrictMode);
  if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
    return;
  if (Handler()) Handler()(url);
  else QDesktopServices::openUrl(address);
}

void SetDesktopBrowserHandler(DesktopBrowserHandler handler) { Handler() = std::move(handler); }

}  // namespace tessaloy
