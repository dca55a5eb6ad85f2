#include "taobao/ui/store_login_window.hpp"

#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "support/event_pump.hpp"
#include "taobao/store_capture.hpp"
#include "widgets/message_box.hpp"

namespace tessaloy {

StoreLoginWindow::StoreLoginWindow(QWidget* parent, const ShopClient& shopClient, const ShopSession& hosts,
                                   StoreLoginConfirmed confirmed, const WebViewFactory& webViews)
    : QDialog(parent),
      shopClient_(shopClient),
      shop_{.tradeHost = hosts.tradeHost, .logisticsHost = hosts.logisticsHost},
      confirmed_(std::move(confirmed)) {
  setObjectName("StoreLoginWindow");
  setWindowTitle("");
  setModal(true);
  resize(380, 250);
  view_ = webViews(this);
  view_->setObjectName(QString::fromUtf8("店铺添加web"));
  view_->setGeometry(0, 0, 376, 224);
  // The layout keeps the view on the whole window through every change of its size, a window manager's
  // late maximising included; the view's own place above is only its place before the window is shown.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  view_->onPageLoaded = [this] { PageLoaded(); };
  // Another shop signed in earlier in this run must not be captured again here.
  view_->UseOwnCookieStore();
  view_->Navigate(LogisticsToolsAddress(shop_));
  setWindowState(windowState() | Qt::WindowMaximized);
}

void StoreLoginWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitView();
}

// A window manager may maximise the window after it is mapped, and the web engine may recreate the native
// window meanwhile: the view is fitted again once those changes have settled.
void StoreLoginWindow::showEvent(QShowEvent* event) {
  // As for the main window: the engine's view may have made the native window early, and the state set at
  // creation is given again just before the window is mapped.
  if (!event->spontaneous() && windowHandle() != nullptr)
    windowHandle()->setWindowStates(windowState() & ~Qt::WindowActive);
  QDialog::showEvent(event);
  QTimer::singleShot(0, this, [this] { FitView(); });
}

void StoreLoginWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) QTimer::singleShot(0, this, [this] { FitView(); });
}

void StoreLoginWindow::FitView() {
  if (view_->geometry() != rect()) view_->setGeometry(rect());
}

// A capture waits for the markup and for the trade host, and page loads may finish meanwhile: those run
// once more after it instead of inside it.
void StoreLoginWindow::PageLoaded() {
  if (capturing_) {
    loadedAgain_ = true;
    return;
  }
  capturing_ = true;
  std::string shown;
  do {
    loadedAgain_ = false;
    // A page that finished while the message was on screen is confirmed again without a second box: the
    // shop keeper has just closed the same message.
    shown = Capture(shown);
  } while (loadedAgain_);
  capturing_ = false;
}

std::string StoreLoginWindow::Capture(const std::string& justShown) {
  const std::string markup = view_->Markup();
  const std::string cookies = view_->CookieText();
  const StoreCapture capture =
      CaptureStoreLogin(markup, cookies, assignedAddress_, shop_,
                        [this](const ShopSession& shop) {
                          const WaitingFor waiting("正在确认店铺登陆");
                          return shopClient_.CheckShopSession(shop);
                        });
  if (!capture.assignAddress.empty()) {
    assignedAddress_ = capture.assignAddress;
    view_->SetAddress(assignedAddress_);
  }
  // Nothing reaches the shop list before the session is confirmed; a page that named no seller leaves none.
  if (capture.storeTradeCookie && shop_.SignedIn() && confirmed_) confirmed_(shop_);
  if (!capture.message.empty() && capture.message != justShown) ShowMessage(this, capture.message);
  return capture.message;
}

}  // namespace tessaloy
