#include "shell/program_window.hpp"

#include <memory>
#include <unordered_set>

#include "bulkship/ui/bulk_ship_window.hpp"
#include "orders/purchase_ledger.hpp"
#include "settings/settings.hpp"
#include "widgets/message_box.hpp"

namespace tessaloy {
namespace {

// Orders that earlier purchases bought; a ledger that cannot be read names none.
BoughtOrderCheck OpenBoughtOrders(QWidget* owner, const std::string& ledgerPath) {
  auto ledger = std::make_shared<PurchaseLedger>();
  if (const LedgerResult opened = ledger->Open(ledgerPath); !opened.ok()) ShowWarning(owner, opened.message);
  return [ledger](const std::string& orderId) {
    std::unordered_set<std::string> bought;
    return ledger->IsOpen() && ledger->BoughtOrders({orderId}, bought).ok() && !bought.empty();
  };
}

}  // namespace

ProgramWindow::ProgramWindow(Program& program, const std::string& runDirectory, const WebViewFactory& webViews)
    : window(program.siteProfile.SiteName()),
      memberCentre(window.MemberPage(), program, runDirectory, webViews),
      businessCentre(window.BusinessPage(), program, runDirectory,
                     {.memberLoggedIn = [this] { memberCentre.LogIn(); },
                      .openBulkShipping =
                          [this, &program, runDirectory](std::optional<PlacedPurchase> purchase) {
                            OpenBulkShipping(&window, program, program.shop.SignedIn(), runDirectory, purchase);
                          }}),
      shopPanel(businessCentre.ShopArea(), program.shopClient, program.shop,
                {.webViews = webViews,
                 .receiverBox = businessCentre.ReceiverBoxHooks(),
                 .keeping = {.shopLogin =
                                 [runDirectory](const std::string& logisticsCookie, const std::string& shownName) {
                                   WriteShopLogin(runDirectory, logisticsCookie, shownName);
                                 },
                             .tradeCookie =
                                 [runDirectory](const std::string& tradeCookie) {
                                   WriteTradeCookie(runDirectory, tradeCookie);
                                 }},
                 .boughtOrders = [this, runDirectory] { return OpenBoughtOrders(&window, LedgerPath(runDirectory)); }}) {
  window.AddSizeRule([this](const QSize& tab) { businessCentre.ApplySizeRules(tab); });
  window.AddSizeRule([this](const QSize& tab) { memberCentre.ApplySizeRules(tab); });
}

}  // namespace tessaloy
