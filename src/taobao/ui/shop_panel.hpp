#pragma once
// The shop part of the business centre's function area: the signed-in shop's name and the buttons of the
// store login (添加店铺_按扭) and the order fetch (订单获取_按扭1), with their handlers.
#include <QObject>

#include <optional>
#include <string>

#include "support/web_view.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/ui/store_login_window.hpp"

class QLabel;
class QPushButton;
class QShortcut;
class QWidget;

namespace tessaloy {

class BackgroundJob;
class FetchProgressBox;

// True for an order whose gift was bought already.
using BoughtOrderCheck = std::function<bool(const std::string& orderId)>;

// What the panel's handlers need from outside the room; main wires these.
struct ShopPanelLinks {
  WebViewFactory webViews;      // for 店铺添加web
  ReceiverBox receiverBox;      // 检测前地址_编辑框 of the business centre: where fetched receivers go
  StoreLoginKeeping keeping;    // where the store login keeps the shop
  // Run as each fetch starts (it may open the purchase ledger): the orders that fetch skips.
  std::function<BoughtOrderCheck()> boughtOrders;
};

class ShopPanel : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into the function area and shows the shop's name. Without links the buttons only
  // raise their signals.
  ShopPanel(QWidget* functionArea, const ShopClient& shopClient, ShopSession& shop, ShopPanelLinks links = {});
  ~ShopPanel() override;  // a fetch under way is stopped and waited for

  // The label 店铺名称_标签 shows the shop's name again (after a store login or a sign-out).
  void ShowShop();

  // The handlers, each run by its button.
  void OpenStoreLogin();    // 添加店铺_按扭: the modal store login window; returns when it is closed
  // 订单获取_按扭1: the shop's paid orders into the receiver box, as a job: returns at once, the window stays
  // usable, and the run ends with its message. 停止 in its progress box or Esc in the window stops it.
  void FetchPaidOrders();
  bool Fetching() const;
  void StopFetch();

  QPushButton* ShopLoginButton() const { return shopLoginButton_; }    // 添加店铺_按扭
  QPushButton* FetchOrdersButton() const { return fetchOrdersButton_; }  // 订单获取_按扭1

 signals:
  void shopLoginClicked();    // 添加店铺_按扭 was clicked
  void fetchOrdersClicked();  // 订单获取_按扭1 was clicked
  void fetchEnded();          // a fetch ended and its message was answered

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;  // the window's close during a fetch asks first

 private:
  // skipBought: the orders the ledger names as bought are left out.
  void StartFetch(bool skipBought);
  void FetchEnded(const PaidOrderFetchResult& result);

  const ShopClient& shopClient_;
  ShopSession& shop_;
  ShopPanelLinks links_;
  QWidget* area_ = nullptr;
  QLabel* shopNameLabel_ = nullptr;
  QPushButton* shopLoginButton_ = nullptr;
  QPushButton* fetchOrdersButton_ = nullptr;
  BackgroundJob* fetchJob_ = nullptr;
  FetchProgressBox* progressBox_ = nullptr;
  QShortcut* escStopsFetch_ = nullptr;
  bool closing_ = false;  // the window closes once the fetch has ended
  bool askingToClose_ = false;
  std::optional<PaidOrderFetchResult> pendingEnd_;  // a run that ended while the close question was up
  bool fetchSkipsBought_ = true;
};

}  // namespace tessaloy
