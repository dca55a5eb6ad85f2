// The real main window over a fresh run folder, against the sandbox's gift platform and shop sites over
// https; shared by the shop window's and the store login window's tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "orders/purchase_ledger.hpp"
#include "sandbox/gift_platform.hpp"
#include "sandbox/shop_sites.hpp"
#include "settings/settings.hpp"
#include "settings/site_settings.hpp"
#include "shell/program_window.hpp"
#include "support/event_pump.hpp"
#include "support/web_request.hpp"
#include "taobao/store_capture.hpp"
#include "taobao/ui/shop_panel.hpp"
#include "taobao/ui/store_login_window.hpp"
#include "testing/engine_module.hpp"
#include "testing/file_bytes.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/member_login.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/shop_sites.hpp"
#include "testing/site_file.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {

using testing::FileBytes;

using Strings = std::vector<std::string>;
using sandbox::ShopSites;

constexpr char kSoldPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kDetailPath[] = "/trade/detail/trade_order_detail.htm";

inline std::string LogisticsPage(int markers) {
  std::string page = "<html><head><script>var AES_CONFIG = {};\n";
  for (int i = 0; i < markers; ++i) page += "AES_CONFIG.username = \"abc\";\n";
  return page + "</script></head><body>物流工具</body></html>";
}

class ShopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform = new sandbox::GiftPlatform();
    ASSERT_TRUE(platform->Start());
    sites = new ShopSites();
    ASSERT_TRUE(sites->Start());
    caFile = (std::filesystem::temp_directory_path() / ("tessaloy-shop-window-" + std::to_string(getpid()) + ".crt"))
                 .string();
    ASSERT_TRUE(testing::TrustShopSites(*sites, caFile));
  }
  static void TearDownTestSuite() {
    SetExtraCaFile("");
    std::filesystem::remove(caFile);
    delete sites;
    delete platform;
  }

  void SetUp() override {
    sites->SetPaidOrders(ShopSites::DemoOrders(ShopSites::kDemoPaidOrders));
    sites->ClearFaults();
    sites->SetAnswerDelay(0);
    InstallUiEventPump();
    OpenWindow(views.Factory());
  }
  void TearDown() override { SetEventPump({}); }

  // A fresh run directory and program, the window as main builds it.
  void OpenWindow(WebViewFactory factory) {
    window.reset();
    runDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(runDir->isValid());
    ASSERT_TRUE(QDir(runDir->path()).mkdir("config"));  // made by the start sequence in a real run
    program = std::make_unique<Program>();
    testing::WriteSiteFile(RunDir(), {.host = platform->Host(),
                                      .tradeHost = sites->TradeHost(),
                                      .logisticsHost = sites->LogisticsHost()});
    LoadProgramState(*program, RunPathsOf(RunDir()));
    window = std::make_unique<ProgramWindow>(*program, RunPathsOf(RunDir()), std::move(factory));
    window->window.show();
  }

  std::string RunDir() const { return S(runDir->path()); }
  QLabel* ShopNameLabel() const { return window->Find<QLabel>("店铺名称_标签"); }
  QPushButton* FetchButton() const { return window->Find<QPushButton>("订单获取_按扭1"); }
  QPlainTextEdit* ReceiverEdit() const { return window->Find<QPlainTextEdit>("检测前地址_编辑框"); }

  // Presses 店铺登陆 and runs `inside` while the modal store login window is open, then closes it.
  void InStoreLogin(const std::function<void(StoreLoginWindow&)>& inside) {
    QObject guard;  // the timer does nothing once this test step is over
    bool opened = false;
    QTimer::singleShot(0, &guard, [&] {
      auto* dialog = qobject_cast<StoreLoginWindow*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      opened = true;
      inside(*dialog);
      dialog->reject();
    });
    QTest::mouseClick(window->Find<QPushButton>("添加店铺_按扭"), Qt::LeftButton);
    EXPECT_TRUE(opened) << "no modal store login window";
  }

  // The window of the next start: a new program and window over the same run folder.
  void ReopenWindow() {
    window.reset();
    program = std::make_unique<Program>();
    LoadProgramState(*program, RunPathsOf(RunDir()));
    window = std::make_unique<ProgramWindow>(*program, RunPathsOf(RunDir()), views.Factory());
    window->window.show();
  }

  // A click as the window system delivers it: to the control's QWindow, at the control's place.
  static void ClickThroughWindow(QWidget* control) {
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
  }

  // Every answer of the shop comes this late, so that a run lasts long enough to act in.
  void SlowDetails(int ms) { sites->SetAnswerDelay(ms); }

  // Presses 订单获取 as the shop keeper does and waits for the run's end (its message answered).
  void Fetch() {
    QSignalSpy ended(&window->shopPanel, &ShopPanel::fetchEnded);
    ClickThroughWindow(FetchButton());
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the fetch ended";
  }

  // "从所有店铺获取" as the shop keeper reaches it: a right click on 订单获取 through the window opens the
  // button's menu, whose entry starts the run; waits for the run's end.
  void FetchFromAllShops() {
    QSignalSpy ended(&window->shopPanel, &ShopPanel::fetchEnded);
    QWidget* top = FetchButton()->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, FetchButton()->mapTo(top, FetchButton()->rect().center()));
    QMenu* menu = window->shopPanel.FetchMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000)) << "the fetch menu opened";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(S(menu->actions()[0]->text()), "从所有店铺获取");
    menu->actions()[0]->trigger();
    menu->hide();
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the fetch ended";
  }

  // Logs the member in (the check needs a gift and a sender address), then signs the shop in.
  void SignInMemberAndShop() {
    testing::LogInDemoMember(*window);
    ASSERT_EQ(messages.Texts(), Strings{"用户登陆成功"});
    messages.Clear();
    program->shop.shopName = ShopSites::kSellerNick;
    program->shop.tradeCookie = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  }

  // The box's lines, without the empty one behind the last CR LF.
  Strings BoxLines() const {
    Strings lines;
    for (const QString& line : ReceiverEdit()->toPlainText().split('\n'))
      if (!line.isEmpty()) lines.push_back(S(line));
    return lines;
  }

  inline static sandbox::GiftPlatform* platform;
  inline static ShopSites* sites;
  inline static std::string caFile;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  QObject guard;  // what a test connects to the window ends with it
  std::unique_ptr<QTemporaryDir> runDir;
  std::unique_ptr<Program> program;
  std::unique_ptr<ProgramWindow> window;
};

}  // namespace tessaloy
