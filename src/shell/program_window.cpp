#include "shell/program_window.hpp"

#include <ctime>
#include <memory>
#include <unordered_set>

#include "app/program_state.hpp"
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

// Keeps each fetched order with its shop. The ledger opens at the first note (again after a failure) and
// stays open for the run; it is used on the UI thread alone.
std::function<std::string(const std::string&, const std::vector<std::string>&)> NoteFetchedOrders(
    const std::string& ledgerPath) {
  auto ledger = std::make_shared<PurchaseLedger>();
  return [ledger, ledgerPath](const std::string& shopName, const std::vector<std::string>& orderIds) {
    if (!ledger->IsOpen()) {
      if (const LedgerResult opened = ledger->Open(ledgerPath, kFetchedShopsNotNoted); !opened.ok())
        return opened.message;
    }
    return ledger->NoteFetchedOrders(shopName, orderIds, LedgerTimeText(std::time(nullptr))).message;
  };
}

// The save dialogs' folders, one per kind of file, kept in the login file.
SaveFolder KeptFolder(const std::string& loginFile, const std::string& kind) {
  return {.last = [loginFile, kind] { return ReadSaveFolder(loginFile, kind); },
          .keep = [loginFile, kind](const std::string& folder) { WriteSaveFolder(loginFile, kind, folder); }};
}

}  // namespace

ProgramWindow::ProgramWindow(Program& program, const RunPaths& run, const WebViewFactory& webViews)
    : window(program.siteProfile.SiteName()),
      memberCentre(window.MemberPage(), program.siteProfile, program.memberClient, run.cookieFolder, webViews),
      businessCentre(window.BusinessPage(), program.memberClient, program.memberLists,
                     {.loginFile = run.loginFile, .ledger = run.ledger, .receivers = run.receivers},
                     {.memberLoggedIn = [this] { memberCentre.LogIn(); },
                      .purchasePlaced = [this] { memberCentre.ReloadMemberPage(); },
                      .openBulkShipping =
                          [this, &program, files = BulkShipFiles{run.savedAnswers, run.ledger, KeptFolder(run.loginFile, "Export")}](
                              std::optional<PlacedPurchase> purchase) {
                            OpenBulkShipping(&window, program, program.shop.SignedIn(), files, purchase);
                          }}),
      shopPanel(businessCentre.ShopArea(), program.shopClient, program.shop,
                {.webViews = webViews,
                 .receiverBox = businessCentre.ReceiverBoxHooks(),
                 .otherShops = &program.otherShops,
                 .shopsChanged = [&program, run] { SaveShops(program, run); },
                 .boughtOrders = [this, ledger = run.ledger] { return OpenBoughtOrders(&window, ledger); },
                 .ordersFetched = NoteFetchedOrders(run.ledger)}) {
  memberCentre.SetDownloadFolder(KeptFolder(run.loginFile, "Download"));
  window.AddSizeRule([this](const QSize& tab) { businessCentre.ApplySizeRules(tab); });
  window.AddSizeRule([this](const QSize& tab) { memberCentre.ApplySizeRules(tab); });
}

}  // namespace tessaloy
