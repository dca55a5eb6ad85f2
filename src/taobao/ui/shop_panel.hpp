#pragma once
// The shop part of the business centre's function area: the selected shop's name, the shop list
// (店铺列表_按扭) and the buttons of the store login (添加店铺_按扭) and the order fetch (订单获取_按扭1),
// with their handlers.
#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/web_view.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/ui/store_login_window.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace tessaloy {

class BackgroundJob;
class EscapeStop;
class FetchProgressBox;

// True for an order whose gift was bought already.
using BoughtOrderCheck = std::function<bool(const std::string& orderId)>;

// What the panel's handlers need from outside the room; main wires these.
struct ShopPanelLinks {
  WebViewFactory webViews;      // for 店铺添加web
  ReceiverBox receiverBox;      // 检测前地址_编辑框 of the business centre: where fetched receivers go
  // The signed-in shops besides the selected one (Program's); unset: the panel keeps its own list.
  std::vector<ShopSession>* otherShops = nullptr;
  // The shops or the selection changed: keep them beyond the run.
  std::function<void()> shopsChanged;
  // Run as each fetch starts (it may open the purchase ledger): the orders that fetch skips.
  std::function<BoughtOrderCheck()> boughtOrders;
  // On the UI thread, as a fetch reads them: the orders a shop listed, kept with that shop. Gives what went
  // wrong, or "".
  std::function<std::string(const std::string& shopName, const std::vector<std::string>& orderIds)> ordersFetched;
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
  void OpenStoreLogin();    // 添加店铺_按扭 and 添加店铺…: the modal store login window; returns when it is closed
  // 订单获取_按扭1: the shop's paid orders into the receiver box, as a job: returns at once, the window stays
  // usable, and the run ends with its message. 停止 in its progress box or Esc in the window stops it.
  void FetchPaidOrders();
  // "从所有店铺获取" of 订单获取_菜单 (the button's context menu): the same from every signed-in shop in turn,
  // in one run.
  void FetchPaidOrdersOfAllShops();
  QMenu* FetchMenu() const { return fetchMenu_; }
  bool Fetching() const;
  void StopFetch();

  // 店铺列表_按扭: checks every shop's session, then fills the menu 店铺列表_菜单: each shop with its state
  // (the selected one checked), "添加店铺…" and "移除店铺". Gives the menu (the panel's) without showing it.
  QMenu* ShopListMenu();
  void SelectShop(const std::string& name);
  void RemoveSelectedShop();
  // "演示小店（已登陆）" or "（已过期）", as the menu shows the shop; "（未能检查）" when its last check got no
  // answer (a failed or stopped request), which tells nothing of the sign-in.
  std::string ShopEntryText(const ShopSession& shop) const;

  QPushButton* ShopLoginButton() const { return shopLoginButton_; }    // 添加店铺_按扭
  QPushButton* ShopListButton() const { return shopListButton_; }      // 店铺列表_按扭
  QPushButton* FetchOrdersButton() const { return fetchOrdersButton_; }  // 订单获取_按扭1

 signals:
  void shopLoginClicked();    // 添加店铺_按扭 was clicked
  void fetchOrdersClicked();  // 订单获取_按扭1 was clicked
  void fetchEnded();          // a fetch ended and its message was answered

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;  // the window's close during a fetch asks first

 private:
  std::vector<ShopSession>& Others() { return links_.otherShops ? *links_.otherShops : ownOthers_; }
  void ShopsChanged();
  void ShowShopListMenu();
  // skipBought: the orders the ledger names as bought are left out. allShops: every signed-in shop in turn.
  void StartFetch(bool skipBought, bool allShops);
  void FetchEnded(const FetchEnding& ending);

  const ShopClient& shopClient_;
  ShopSession& shop_;
  ShopPanelLinks links_;
  std::vector<ShopSession> ownOthers_;
  std::map<std::string, ShopClient::SessionState> sessionStates_;  // by shop name, as last checked
  QWidget* area_ = nullptr;
  QLabel* shopNameLabel_ = nullptr;
  QPushButton* shopListButton_ = nullptr;
  QMenu* shopListMenu_ = nullptr;
  QPushButton* shopLoginButton_ = nullptr;
  QPushButton* fetchOrdersButton_ = nullptr;
  QMenu* fetchMenu_ = nullptr;
  BackgroundJob* fetchJob_ = nullptr;
  FetchProgressBox* progressBox_ = nullptr;
  std::unique_ptr<EscapeStop> escStopsFetch_;
  bool closing_ = false;  // the window closes once the fetch has ended
  bool fetchSkipsBought_ = true;
  bool fetchAllShops_ = false;
  std::string ledgerProblem_;  // the first failure to keep the fetched orders' shops, told at the end
};

}  // namespace tessaloy
