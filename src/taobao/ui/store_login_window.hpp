#pragma once
// The store login: the shop keeper signs in to Taobao inside 店铺添加web; every finished page load runs the
// capture, which takes the shop's name and session cookies from the view and confirms the trade session.
#include <QDialog>

#include <functional>
#include <string>

#include "support/web_view.hpp"
#include "taobao/shop_client.hpp"

class QEvent;
class QResizeEvent;
class QShowEvent;

namespace tessaloy {

// Where the store login's findings are kept beyond the run; main wires these.
struct StoreLoginKeeping {
  // The shop's name was found: the logistics cookie and the name as the label shows it.
  std::function<void(const std::string& logisticsCookie, const std::string& shownName)> shopLogin;
  // The sold-orders page confirmed the trade cookie.
  std::function<void(const std::string& tradeCookie)> tradeCookie;
};

class StoreLoginWindow : public QDialog {
  Q_OBJECT

 public:
  // showShopName sets the main window's 店铺名称_标签 and gives back the caption it now shows.
  StoreLoginWindow(QWidget* parent, const ShopClient& shopClient, ShopSession& shop, StoreLoginKeeping keeping,
                   const WebViewFactory& webViews, std::function<std::string(const std::string&)> showShopName);

  WebView* View() const { return view_; }  // 店铺添加web

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitView();
  void PageLoaded();
  // Runs the capture; gives its message ("" when none), shown unless it equals justShown.
  std::string Capture(const std::string& justShown);

  const ShopClient& shopClient_;
  ShopSession& shop_;
  StoreLoginKeeping keeping_;
  std::function<std::string(const std::string&)> showShopName_;
  WebView* view_ = nullptr;
  // What the capture last assigned to the view's address; the page on screen may be another.
  std::string assignedAddress_;
  bool capturing_ = false;
  bool loadedAgain_ = false;
};

}  // namespace tessaloy
