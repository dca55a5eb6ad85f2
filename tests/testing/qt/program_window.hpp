#pragma once
// The main window as main builds it: the shell with every room's panel in its page, wired the same way.
#include <QString>
#include <QWidget>

#include <string>

#include "app/program.hpp"
#include "app/settings.hpp"
#include "app/ui/main_window.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "memberweb/ui/member_centre_tab.hpp"
#include "orders/ui/business_centre.hpp"
#include "support/web_view.hpp"
#include "taobao/ui/shop_panel.hpp"

namespace tessaloy::testing {

class ProgramWindow {
 public:
  // Restores the shop session as start-up does, then builds the window.
  ProgramWindow(Program& program, const std::string& runDirectory, const WebViewFactory& webViews)
      : window(RestoredShop(program, runDirectory).siteProfile.SiteName()),
        memberCentre(window.MemberPage(), program, runDirectory, webViews),
        businessCentre(window.BusinessPage(), program, runDirectory,
                       {.memberLoggedIn = [this] { memberCentre.LogIn(); },
                        .openBulkShipping = [this, &program, runDirectory](std::optional<PlacedPurchase> purchase) {
                          OpenBulkShipping(&window, program, program.shop.SignedIn(), runDirectory, purchase);
                        }}),
        shopPanel(businessCentre.ShopArea(), program,
                  {.runDirectory = runDirectory,
                   .webViews = webViews,
                   .receiverBox = businessCentre.ReceiverBoxHooks()}) {
    window.AddSizeRule([this](const QSize& tab) { businessCentre.ApplySizeRules(tab); });
    window.AddSizeRule([this](const QSize& tab) { memberCentre.ApplySizeRules(tab); });
  }

  // The window's control of that name (objectName), or nullptr.
  template <typename Control = QWidget>
  Control* Find(const char* name) const {
    return window.findChild<Control*>(QString::fromUtf8(name));
  }

  MainWindow window;
  MemberCentreTab memberCentre;
  BusinessCentre businessCentre;
  ShopPanel shopPanel;

 private:
  static Program& RestoredShop(Program& program, const std::string& runDirectory) {
    const ShopSession stored = ReadShopSession(runDirectory);
    program.shop.shopName = stored.shopName;
    program.shop.logisticsCookie = stored.logisticsCookie;
    program.shop.tradeCookie = stored.tradeCookie;
    return program;
  }
};

}  // namespace tessaloy::testing
