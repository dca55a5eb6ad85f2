// Program entry: the program-wide objects, the start sequence, then the main window until it is closed.
// Here the rooms' panels are built into the shell's pages and wired to each other.
#include <QApplication>

#include "app/engine_archive.hpp"
#include "app/program.hpp"
#include "app/settings.hpp"
#include "app/site_settings.hpp"
#include "app/start_up.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/qt_translations.hpp"
#include "app/ui/ui_event_pump.hpp"
#include "app/ui/web_view_loader.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "memberweb/ui/member_centre_tab.hpp"
#include "orders/ui/business_centre.hpp"
#include "support/web_request.hpp"
#include "taobao/ui/shop_panel.hpp"

int main(int argc, char** argv) {
  using namespace tessaloy;
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (commandLine.action != CommandLine::Action::Run) return FinishWithoutWindow(commandLine);
  // The engine module's Chromium views need shared GL contexts, set before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  LoadQtTranslations(application);

  Program program;
  const std::string runDirectory = RunDirectory(commandLine.runDirectory);
  RunStartSequence(runDirectory, EmbeddedEngineArchive());

  const SiteSettings site = ReadSiteSettings(runDirectory);
  program.siteProfile = SiteProfile(site.host, site.name);
  program.shop = ReadShopSession(runDirectory);
  program.shop.tradeHost = site.tradeHost;
  program.shop.logisticsHost = site.logisticsHost;
  SetExtraCaFile(site.caFile);
  InstallUiEventPump();

  WebViewFactory webViews =
      LoadWebViewFactory(runDirectory + "/node.dll", WebViewOptions{.trustedCertSha256 = site.trustedCertSha256});
  MainWindow window(program.siteProfile.SiteName());
  MemberCentreTab memberCentre(window.MemberPage(), program, runDirectory, webViews);
  BusinessCentre businessCentre(
      window.BusinessPage(), program, runDirectory,
      {.memberLoggedIn = [&] { memberCentre.LogIn(); },
       .openBulkShipping =
           [&](std::optional<PlacedPurchase> purchase) {
             OpenBulkShipping(&window, program, program.shop.SignedIn(), runDirectory, purchase);
           }});
  ShopPanel shopPanel(businessCentre.ShopArea(), program,
                      {.runDirectory = runDirectory,
                       .webViews = webViews,
                       .receiverBox = businessCentre.ReceiverBoxHooks()});
  window.AddSizeRule([&](const QSize& tab) { businessCentre.ApplySizeRules(tab); });
  window.AddSizeRule([&](const QSize& tab) { memberCentre.ApplySizeRules(tab); });
  window.show();
  return application.exec();
}
