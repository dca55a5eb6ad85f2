#include "taobao/ui/store_login_window.hpp"

#include <QResizeEvent>

#include "support/event_pump.hpp"
#include "taobao/store_capture.hpp"
#include "widgets/message_box.hpp"

namespace tessaloy {

StoreLoginWindow::StoreLoginWindow(QWidget* parent, const ShopClient& shopClient, ShopSession& shop,
                                   StoreLoginKeeping keeping, const WebViewFactory& webViews,
                                   std::function<std::string(const std::string&)> showShopName)
    : QDialog(parent),
      shopClient_(shopClient),
      shop_(shop),
      keeping_(std::move(keeping)),
      showShopName_(std::move(showShopName)) {
  setObjectName("StoreLoginWindow");
  setWindowTitle("");
  setModal(true);
  resize(380, 250);
  view_ = webViews(this);
  view_->setObjectName(QString::fromUtf8("店铺添加web"));
  view_->setGeometry(0, 0, 376, 224);
  view_->onPageLoaded = [this] { PageLoaded(); };
  view_->Navigate(LogisticsToolsAddress(shop_));
  setWindowState(windowState() | Qt::WindowMaximized);
}

void StoreLoginWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  view_->resize(event->size());
}

// A capture waits for the markup and for the trade host, and page loads may finish meanwhile: those run
// once more after it instead of inside it.
void StoreLoginWindow::PageLoaded() {
  if (capturing_) {
    loadedAgain_ = true;
    return;
  }
  capturing_ = true;
  do {
    loadedAgain_ = false;
    Capture();
  } while (loadedAgain_);
  capturing_ = false;
}

void StoreLoginWindow::Capture() {
  const std::string markup = view_->Markup();
  const std::string cookies = view_->CookieText();
  const StoreCapture capture =
      CaptureStoreLogin(markup, cookies, assignedAddress_, shop_,
                        [this](const ShopSession& shop) {
                          const WaitingFor waiting("正在确认店铺登陆");
                          return shopClient_.CheckShopSession(shop);
                        });
  if (capture.storeLogisticsCookie) {
    const std::string shown = showShopName_ ? showShopName_(shop_.shopName) : shop_.shopName;
    if (keeping_.shopLogin) keeping_.shopLogin(shop_.logisticsCookie, shown);
  }
  if (!capture.assignAddress.empty()) {
    assignedAddress_ = capture.assignAddress;
    view_->SetAddress(assignedAddress_);
  }
  if (capture.storeTradeCookie && keeping_.tradeCookie) keeping_.tradeCookie(shop_.tradeCookie);
  if (!capture.message.empty()) ShowMessage(this, capture.message);
}

}  // namespace tessaloy
