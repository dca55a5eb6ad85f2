#pragma once
// The store login: the shop keeper signs in to Taobao inside 店铺添加web, which starts from an empty cookie
// store of its own; every finished page load runs the capture, which takes the shop's name and session
// cookies from the view and confirms the trade session. Only a confirmed session leaves the window.
#include <QDialog>

#include <functional>
#include <string>

#include "support/web_view.hpp"
#include "taobao/shop_client.hpp"

class QEvent;
class QResizeEvent;
class QShowEvent;

namespace tessaloy {

// The sold-orders page confirmed the session: the shop's name, both cookies and its hosts.
using StoreLoginConfirmed = std::function<void(const ShopSession& shop)>;

class StoreLoginWindow : public QDialog {
  Q_OBJECT

 public:
  // hosts: the Taobao hosts the sign-in goes to; its cookies and name are not used.
  StoreLoginWindow(QWidget* parent, const ShopClient& shopClient, const ShopSession& hosts,
                   StoreLoginConfirmed confirmed, const WebViewFactory& webViews);

  // What the window has captured so far, confirmed or not.
  const ShopSession& Captured() const { return shop_; }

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
  ShopSession shop_;  // the window's own slot until the session is confirmed
  StoreLoginConfirmed confirmed_;
  WebView* view_ = nullptr;
  // What the capture last assigned to the view's address; the page on screen may be another.
  std::string assignedAddress_;
  bool capturing_ = false;
  bool loadedAgain_ = false;
};

}  // namespace tessaloy
