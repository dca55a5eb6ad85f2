// The shop buttons of the real main window against the sandbox's shop sites over https: the store login
// window with a fake view for the capture's rules and with the real engine for a whole sign-in, and the
// paid-order fetch into the receiver box.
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
#include "testing/qt/message_recorder.hpp"
#include "testing/site_file.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using Strings = std::vector<std::string>;
using sandbox::ShopSites;

constexpr char kSoldPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kDetailPath[] = "/trade/detail/trade_order_detail.htm";

std::string LogisticsPage(int markers) {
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
    ASSERT_TRUE(sites->WriteCertificate(caFile));
    SetExtraCaFile(caFile);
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

  // Logs the member in (the check needs a gift and a sender address), then signs the shop in.
  void SignInMemberAndShop() {
    window->Find<QLineEdit>("用户帐号框")->setText("demo");
    window->Find<QLineEdit>("用户密码框")->setText("demo1234");
    QTest::mouseClick(window->Find<QPushButton>("登陆按扭"), Qt::LeftButton);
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

  static sandbox::GiftPlatform* platform;
  static ShopSites* sites;
  static std::string caFile;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  QObject guard;  // what a test connects to the window ends with it
  std::unique_ptr<QTemporaryDir> runDir;
  std::unique_ptr<Program> program;
  std::unique_ptr<ProgramWindow> window;
};
sandbox::GiftPlatform* ShopWindowTest::platform = nullptr;
ShopSites* ShopWindowTest::sites = nullptr;
std::string ShopWindowTest::caFile;

TEST_F(ShopWindowTest, StoreLoginWindowOpensMaximisedOnTheLogisticsToolsPage) {
  InStoreLogin([&](StoreLoginWindow& dialog) {
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(dialog.windowTitle(), "");
    auto* view = dialog.findChild<testing::FakeWebView*>(Q("店铺添加web"));
    ASSERT_EQ(view, views.Last());
    EXPECT_EQ(view->navigations, Strings{"https://" + sites->LogisticsHost() + "/user/logis_tools.htm"});
    EXPECT_EQ(view->address, "");
    QTest::qWait(20);
    EXPECT_EQ(view->size(), dialog.size());
    dialog.resize(500, 321);
    EXPECT_EQ(view->size(), QSize(500, 321));
    // A window manager changes the native window after it is shown, down to its late maximising: each
    // change reaches the view through the window system, as the window manager's would.
    QWindow* native = dialog.windowHandle();
    ASSERT_NE(native, nullptr);
    native->setWindowStates(Qt::WindowNoState);
    native->resize(900, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(900, 700); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == dialog.rect(); }, 10000))
        << view->width() << "x" << view->height();
    native->setWindowStates(Qt::WindowMaximized);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (dialog.windowState() & Qt::WindowMaximized) && dialog.size() != QSize(900, 700); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == dialog.rect(); }, 10000))
        << view->width() << "x" << view->height();
  });
}

TEST_F(ShopWindowTest, CaptureStoresOnlyWhatThePageAndTheTradeHostConfirm) {
  struct Case {
    const char* what;
    int markers;
    bool workingSession;
    bool nameFound;  // the view goes on to the sold-orders page
    bool confirmed;  // then the label, "店铺", "cookie", "cookie1" and the message; nothing before
  };
  const Case cases[] = {
      {"no marker", 0, true, false, false},
      {"two markers", 2, true, false, false},
      {"one marker, session confirmed", 1, true, true, true},
      {"one marker, session refused", 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWindow(views.Factory());
    messages.Clear();
    const std::string cookies = c.workingSession ? sites->SignIn(ShopSites::kAccount, ShopSites::kPassword)
                                                 : "cookie2=0123456789abcdef; _tb_token_=x";
    InStoreLogin([&](StoreLoginWindow& dialog) {
      auto& view = *static_cast<testing::FakeWebView*>(dialog.View());
      EXPECT_TRUE(view.ownCookieStore);
      view.markup = LogisticsPage(c.markers);
      view.cookieText = cookies;
      view.FirePageLoaded();
      const std::string soldPage = "https://" + sites->TradeHost() + "/trade/itemlist/list_sold_items.htm";
      EXPECT_EQ(view.address, c.nameFound ? soldPage : "");
      EXPECT_EQ(view.navigations.size(), c.nameFound ? 2u : 1u);  // otherwise it stays on the logistics page
      EXPECT_EQ(S(ShopNameLabel()->text()), c.confirmed ? "abc" : "");
      EXPECT_EQ(messages.Texts(), c.confirmed ? Strings{kStoreLoginConfirmed} : Strings{});
    });
    const StoredShop stored = ReadStoredShop(RunPathsOf(RunDir()).shopFile);
    EXPECT_EQ(stored.shopName, c.confirmed ? "abc" : "");
    EXPECT_EQ(stored.logisticsCookie, c.confirmed ? cookies : "");
    EXPECT_EQ(stored.tradeCookie, c.confirmed ? cookies : "");
    // Kept scrambled only.
    EXPECT_EQ(FileBytes(RunPathsOf(RunDir()).shopFile).find("cookie2="), std::string::npos);
    EXPECT_EQ(S(ShopNameLabel()->text()), c.confirmed ? "abc" : "");
    // An unconfirmed sign-in changes no shop, in memory either.
    EXPECT_EQ(program->shop.tradeCookie, c.confirmed ? cookies : "");
  }
}

// Two shops signed in once each, every sign-in window from an empty store of its own; both are there after
// a restart, the one chosen last selected; choosing and removing go through the shop list menu.
TEST_F(ShopWindowTest, SeveralShopsSignInOnceAndOutliveARestart) {
  const auto signIn = [&](const std::function<void()>& open, const char* nick, const std::string& cookies) {
    QObject guard;
    bool opened = false;
    QTimer::singleShot(0, &guard, [&] {
      auto* dialog = qobject_cast<StoreLoginWindow*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      opened = true;
      auto& view = *static_cast<testing::FakeWebView*>(dialog->View());
      EXPECT_TRUE(view.ownCookieStore);
      view.markup = std::string("<script>AES_CONFIG.username = \"") + nick + "\";</script>";
      view.cookieText = cookies;
      view.FirePageLoaded();
      dialog->reject();
    });
    open();
    EXPECT_TRUE(opened) << nick;
  };
  const auto menuEntries = [&] {
    Strings entries;
    for (QAction* action : window->shopPanel.ShopListMenu()->actions())
      if (!action->isSeparator()) entries.push_back(S(action->text()) + (action->isChecked() ? " *" : ""));
    return entries;
  };
  const auto menuAction = [&](const std::string& text) -> QAction* {
    for (QAction* action : window->shopPanel.ShopListMenu()->actions())
      if (S(action->text()) == text) return action;
    ADD_FAILURE() << "no menu entry " << text;
    return nullptr;
  };
  const std::string first = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const std::string second = sites->SignIn(ShopSites::kSecondAccount, ShopSites::kSecondPassword);
  signIn([&] { QTest::mouseClick(window->Find<QPushButton>("添加店铺_按扭"), Qt::LeftButton); },
         ShopSites::kSellerNick, first);
  EXPECT_EQ(menuEntries(), (Strings{"演示小店（已登陆） *", "添加店铺…", "移除店铺"}));
  // The menu checks the sessions as it opens, before the sign-in window is there.
  QAction* add = menuAction("添加店铺…");
  signIn([&] { add->trigger(); }, ShopSites::kSecondSellerNick, second);
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSecondSellerNick);
  EXPECT_EQ(messages.Texts(), Strings(2, kStoreLoginConfirmed));

  // The next start: both signed in, the second selected, no sign-in needed.
  const auto restart = [&] {
    window.reset();
    program = std::make_unique<Program>();
    LoadProgramState(*program, RunPathsOf(RunDir()));
    window = std::make_unique<ProgramWindow>(*program, RunPathsOf(RunDir()), views.Factory());
    window->window.show();
  };
  restart();
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSecondSellerNick);
  EXPECT_EQ(program->shop.tradeCookie, second);
  ASSERT_EQ(program->otherShops.size(), 1u);
  EXPECT_EQ(program->otherShops[0].logisticsCookie, first);
  EXPECT_EQ(menuEntries(), (Strings{"演示二店（已登陆） *", "演示小店（已登陆）", "添加店铺…", "移除店铺"}));

  // Choosing the first; its session expires: the list says so, the other stays signed in.
  menuAction("演示小店（已登陆）")->trigger();
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSellerNick);
  EXPECT_EQ(ReadStoredShop(RunPathsOf(RunDir()).shopFile).tradeCookie, first);
  sites->ExpireSessions(ShopSites::kAccount);
  EXPECT_EQ(menuEntries(), (Strings{"演示小店（已过期） *", "演示二店（已登陆）", "添加店铺…", "移除店铺"}));

  // Removing the selected one selects the other, beyond a restart too.
  messages.AnswerNext(true);
  menuAction("移除店铺")->trigger();
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSecondSellerNick);
  restart();
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSecondSellerNick);
  EXPECT_TRUE(program->otherShops.empty());
}

TEST_F(ShopWindowTest, EveryLaterLoadConfirmsTheTradeCookieAgain) {
  const std::string first = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  const std::string second = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
  InStoreLogin([&](StoreLoginWindow& dialog) {
    auto& view = *static_cast<testing::FakeWebView*>(dialog.View());
    view.markup = LogisticsPage(1);
    view.cookieText = first;
    view.FirePageLoaded();
    ASSERT_EQ(messages.Texts(), Strings{kStoreLoginConfirmed});
    // The sold-orders page, then any other page: the assigned address still names the sold-orders page.
    view.markup = "<html><body>已卖出的宝贝</body></html>";
    view.cookieText = second;
    view.FirePageLoaded();
    view.FirePageLoaded();
    EXPECT_EQ(messages.Texts(), Strings(3, kStoreLoginConfirmed));
    EXPECT_EQ(ReadStoredShop(RunPathsOf(RunDir()).shopFile).tradeCookie, second);
    EXPECT_EQ(ReadStoredShop(RunPathsOf(RunDir()).shopFile).logisticsCookie, first);
    EXPECT_EQ(view.navigations.size(), 2u);

    // A load that finishes while a capture is under way (here: while its message is up) is captured
    // right after it, not inside it, and confirmed without the same message again: one Enter closes it.
    const std::string third = sites->SignIn(ShopSites::kAccount, ShopSites::kPassword);
    int depth = 0, deepest = 0;
    messages.onMessage = [&](const auto&) {
      deepest = std::max(deepest, ++depth);
      if (messages.Texts().size() == 4) {
        view.cookieText = third;
        view.FirePageLoaded();
      }
      --depth;
    };
    view.FirePageLoaded();
    EXPECT_EQ(messages.Texts(), Strings(4, kStoreLoginConfirmed));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(ReadStoredShop(RunPathsOf(RunDir()).shopFile).tradeCookie, third);
    messages.onMessage = nullptr;
    // A load after the message was closed shows it again.
    view.FirePageLoaded();
    EXPECT_EQ(messages.Texts(), Strings(5, kStoreLoginConfirmed));

    // A refused confirmation keeps what was stored.
    view.cookieText = "cookie2=gone";
    view.FirePageLoaded();
    EXPECT_EQ(messages.Texts().size(), 5u);
    EXPECT_EQ(ReadStoredShop(RunPathsOf(RunDir()).shopFile).tradeCookie, third);
  });
}

TEST_F(ShopWindowTest, EngineSignInCapturesTheShopAndKeepsItScrambled) {
  const std::string module = testing::EngineModulePath();
  if (module.empty()) GTEST_SKIP() << "engine module not built";
  // The pin as the program sets it from site.ini: on the shop's loopback hosts.
  const SiteSettings site{.tradeHost = sites->TradeHost(), .logisticsHost = sites->LogisticsHost()};
  OpenWindow(LoadWebViewFactory(
      module, {.trustedCertSha256 = sites->CertificateSha256(), .trustedCertHosts = TrustedCertHosts(site)}));
  InStoreLogin([&](StoreLoginWindow& dialog) {
    WebView* view = dialog.View();
    ASSERT_FALSE(IsPlaceholderView(view));
    // Not signed in yet: the tools page sends the view to the sign-in form, which names no seller.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("TPL_username") != std::string::npos; }, 30000))
        << view->Markup();
    EXPECT_EQ(S(ShopNameLabel()->text()), "");
    // Signs in as the page's form does, then the shop keeper is back on the tools page.
    bool posted = false;
    view->PostForm("https://" + sites->LogisticsHost() + "/member/login.jhtml",
                   std::string("TPL_username=") + ShopSites::kAccount + "&TPL_password=" + ShopSites::kPassword,
                   "Content-Type: application/x-www-form-urlencoded", [&] { posted = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted; }, 30000));
    // The tools page names the seller and the sold-orders page is assigned: confirmed on both loads.
    view->Navigate("https://" + sites->LogisticsHost() + "/user/logis_tools.htm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("AES_CONFIG.username") != std::string::npos; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Texts().size() >= 2; }, 30000)) << messages.Texts().size();
    EXPECT_EQ(messages.Texts(), Strings(2, kStoreLoginConfirmed));
    EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSellerNick);
    EXPECT_EQ(view->Address(), "https://" + sites->TradeHost() + "/trade/itemlist/list_sold_items.htm");

    // A later load in the open window confirms again.
    messages.Clear();
    view->Navigate("https://" + sites->TradeHost() + "/trade/itemlist/list_sold_items.htm");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().empty(); }, 30000));
    EXPECT_EQ(messages.Texts(), Strings{kStoreLoginConfirmed});
  });
  EXPECT_EQ(S(ShopNameLabel()->text()), ShopSites::kSellerNick);

  // Both HttpOnly session cookies were taken and stored scrambled; the stored trade cookie works.
  const StoredShop stored = ReadStoredShop(RunPathsOf(RunDir()).shopFile);
  EXPECT_EQ(stored.shopName, ShopSites::kSellerNick);
  EXPECT_NE(stored.logisticsCookie.find("cookie2="), std::string::npos) << stored.logisticsCookie;
  EXPECT_NE(stored.tradeCookie.find("cookie2="), std::string::npos) << stored.tradeCookie;
  const std::string file = FileBytes(RunPathsOf(RunDir()).shopFile);
  EXPECT_EQ(file.find("cookie2="), std::string::npos);
  EXPECT_EQ(file.find(ShopSites::kSellerNick), std::string::npos);
  ShopSession restored = program->shop;
  restored.tradeCookie = stored.tradeCookie;
  EXPECT_TRUE(program->shopClient.CheckShopSession(restored));
}

TEST_F(ShopWindowTest, FetchFillsTheBoxWithLinesTheCheckAccepts) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  SlowDetails(20);  // the run takes many batches, so the window is seen while it runs
  Strings progressSeen;
  bool busyWhileRunning = true;
  int changes = 0;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    auto* label = window->window.findChild<QLabel*>(Q("订单获取进度"));
    if (label == nullptr || !window->shopPanel.Fetching()) return;
    progressSeen.push_back(S(label->text()));
    busyWhileRunning = busyWhileRunning && !FetchButton()->isEnabled() &&
                       !window->Find<QPushButton>("添加店铺_按扭")->isEnabled() &&
                       !window->Find<QPushButton>("区分器_按扭")->isEnabled();
    // A second press while the run is under way starts nothing.
    if (changes++ == 0) ClickThroughWindow(FetchButton());
  });
  std::string progressAtEnd;
  bool progressFits = false;
  messages.onMessage = [&](const auto&) {
    auto* label = window->window.findChild<QLabel*>(Q("订单获取进度"));
    progressAtEnd = S(label->text());
    progressFits = label->width() >= label->sizeHint().width();
    if (!progressFits) ADD_FAILURE() << label->width() << " " << label->sizeHint().width() << " " << label->minimumWidth();
  };
  const int queriesBefore = sites->RequestCount(kSoldPath);
  Fetch();

  EXPECT_EQ(messages.Texts(), Strings{"获取完成"});
  EXPECT_GT(changes, 1) << "the box filled in batches while the run went on " << ::testing::PrintToString(progressSeen);
  EXPECT_TRUE(busyWhileRunning);
  EXPECT_TRUE(FetchButton()->isEnabled());
  EXPECT_TRUE(window->Find<QPushButton>("区分器_按扭")->isEnabled());
  EXPECT_EQ(sites->RequestCount(kSoldPath) - queriesBefore, 3);  // 40 orders in pages of 15, one run
  EXPECT_EQ(progressAtEnd, "第 3/3 页，已添加 40 个收件人");
  EXPECT_TRUE(progressFits);
  for (const std::string& text : progressSeen) EXPECT_TRUE(text.starts_with("第 ") || text == "正在读取第 1 页…") << text;

  const std::vector<sandbox::PaidOrder> orders = sites->PaidOrders();
  const Strings lines = BoxLines();
  ASSERT_EQ(lines.size(), orders.size());
  EXPECT_EQ(lines[0], "张伟,13810000000,浙江省 杭州市 西湖区 文三路1号," + orders[0].id);
  EXPECT_TRUE(S(ReceiverEdit()->toPlainText()).ends_with(orders.back().id + "\n"));

  messages.Clear();
  QTest::mouseClick(window->Find<QPushButton>("按钮1"), Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{});
  auto* list = window->Find<QTreeWidget>("检测后地址_超级列表框");
  ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(orders.size()));
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    EXPECT_EQ(S(list->topLevelItem(i)->text(7)), orders[static_cast<size_t>(i)].id);
}

// The window stays the shop keeper's during a fetch: what is typed, also on the unfinished last line,
// stays where it was typed, and the check works on the lines the box holds by then.
TEST_F(ShopWindowTest, TypingAndTheCheckDuringAFetchAreKept) {
  SignInMemberAndShop();
  const std::string typed = "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490128863";
  ReceiverEdit()->setPlainText(Q(typed));  // no line break: the shop keeper is still on this line
  SlowDetails(20);
  int checkedRows = -1;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    if (checkedRows >= 0 || BoxLines().size() < 4 || !window->shopPanel.Fetching()) return;
    checkedRows = 0;
    QTextCursor end = ReceiverEdit()->textCursor();
    end.movePosition(QTextCursor::End);
    ReceiverEdit()->setTextCursor(end);
    ReceiverEdit()->setFocus();
    for (const char key : std::string("77")) QTest::keyClick(window->window.windowHandle(), key);
    ClickThroughWindow(window->Find<QPushButton>("按钮1"));
    checkedRows = window->Find<QTreeWidget>("检测后地址_超级列表框")->topLevelItemCount();
  });
  Fetch();

  EXPECT_EQ(messages.Texts(), Strings{"获取完成"});
  EXPECT_GE(checkedRows, 4) << "the check ran on the lines there were";
  const std::vector<sandbox::PaidOrder> orders = sites->PaidOrders();
  const Strings lines = BoxLines();
  ASSERT_EQ(lines.size(), orders.size() + 1);
  for (size_t i = 0; i < orders.size(); ++i) EXPECT_TRUE(lines[i].ends_with("," + orders[i].id)) << lines[i];
  EXPECT_EQ(lines.back(), typed + "77");
}

TEST_F(ShopWindowTest, StopEndsTheFetchWithinOneRequestAndTheNextRunAddsTheRest) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("手写的一行\n");
  SlowDetails(200);
  int detailsAtStop = -1;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    auto* stop = window->window.findChild<QPushButton*>(Q("停止获取_按扭"));
    if (detailsAtStop >= 0 || stop == nullptr || BoxLines().size() < 4) return;
    detailsAtStop = sites->RequestCount(kDetailPath);
    ClickThroughWindow(stop);
  });
  Fetch();
  sites->SetAnswerDelay(0);

  ASSERT_GE(detailsAtStop, 0);
  EXPECT_LE(sites->RequestCount(kDetailPath), detailsAtStop + 1) << "the request under way was the last";
  ASSERT_EQ(messages.Texts().size(), 1u);
  const Strings kept = BoxLines();
  ASSERT_GE(kept.size(), 4u);
  ASSERT_LT(kept.size(), 30u);
  EXPECT_EQ(messages.Texts()[0], "已停止获取，已添加的 " + std::to_string(kept.size() - 1) + " 个收件人留在地址框中");
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Information);
  EXPECT_EQ(kept[0], "手写的一行");
  EXPECT_TRUE(FetchButton()->isEnabled());

  // The next run reads the pages again and adds only the orders not in the box yet.
  messages.Clear();
  Fetch();
  EXPECT_EQ(messages.Texts(), Strings{"获取完成"});
  const Strings all = BoxLines();
  ASSERT_EQ(all.size(), 41u);
  EXPECT_EQ(Strings(all.begin(), all.begin() + static_cast<long>(kept.size())), kept);
}

TEST_F(ShopWindowTest, EscInTheWindowStopsTheFetch) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  SlowDetails(200);
  bool pressed = false;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    if (pressed || BoxLines().size() < 2) return;
    pressed = true;
    QApplication::setActiveWindow(&window->window);
    QTest::keyClick(window->window.windowHandle(), Qt::Key_Escape);
  });
  Fetch();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], "已停止获取，已添加的 " + std::to_string(BoxLines().size()) + " 个收件人留在地址框中");
  EXPECT_LT(BoxLines().size(), 40u);
}

// Closing the window mid-fetch asks first; 取消 lets the run go on, 关闭 stops it, and the lines read come
// back at the next start.
TEST_F(ShopWindowTest, ClosingMidFetchAsksAndTheNextStartShowsTheLines) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  SlowDetails(100);
  messages.AnswerNext(false);
  messages.AnswerNext(true);
  int closes = 0;
  std::string boxAtClose;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    const size_t lines = BoxLines().size();
    if ((closes == 0 && lines >= 2) || (closes == 1 && lines >= 4)) {
      ++closes;
      window->window.close();
      if (closes == 2) boxAtClose = S(ReceiverEdit()->toPlainText());
    }
  });
  Fetch();  // the close ends it
  sites->SetAnswerDelay(0);

  ASSERT_EQ(closes, 2);
  EXPECT_FALSE(boxAtClose.empty());
  ASSERT_EQ(messages.Messages().size(), 2u) << "asked twice, and no message for the stopped run";
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Question);
  EXPECT_FALSE(window->window.isVisible());
  EXPECT_FALSE(window->shopPanel.Fetching());
  const Strings kept = BoxLines();
  ASSERT_GE(kept.size(), 4u);
  ASSERT_LT(kept.size(), 40u);

  ReopenWindow();  // the next start in the same run folder
  EXPECT_EQ(BoxLines(), kept);
}

// A run that ends while the close question is up is told only after it, once, and only when the window stays.
TEST_F(ShopWindowTest, ARunEndingDuringTheCloseQuestionIsToldAfterIt) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  SlowDetails(5);
  messages.AnswerNext(false);
  int depth = 0;
  bool nested = false;
  messages.onMessage = [&](const auto& message) {
    nested = nested || depth > 0;
    if (message.kind != MessageKind::Question) return;
    ++depth;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->shopPanel.Fetching(); }, 60000));
    --depth;
  };
  bool asked = false;
  QObject::connect(ReceiverEdit(), &QPlainTextEdit::textChanged, &guard, [&] {
    if (asked || BoxLines().size() < 2) return;
    asked = true;
    window->window.close();
  });
  Fetch();
  ASSERT_TRUE(asked);
  EXPECT_FALSE(nested) << "no box opened over the question";
  EXPECT_TRUE(window->window.isVisible());
  ASSERT_EQ(messages.Texts().size(), 2u);
  EXPECT_EQ(messages.Texts()[1], "获取完成");
}

TEST_F(ShopWindowTest, FetchSkipsOrdersThatEarlierPurchasesBought) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  const std::vector<sandbox::PaidOrder> orders = sites->PaidOrders();
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(RunPathsOf(RunDir()).ledger).ok());
    ASSERT_TRUE(ledger.Record({.lines = {{.taobaoOrder = orders[1].id, .receiver = "甲"},
                                         {.taobaoOrder = orders[20].id, .receiver = "乙"}},
                               .gift = "钥匙扣",
                               .answeredAt = "2026-12-31 09:00:00"})
                    .ok());
  }
  std::string progressAtEnd;
  messages.onMessage = [&](const auto&) {
    progressAtEnd = S(window->window.findChild<QLabel*>(Q("订单获取进度"))->text());
  };
  // The closing message says what was left out and asks; No keeps the box as the fetch left it.
  messages.AnswerNext(false);
  Fetch();

  EXPECT_EQ(messages.Texts(), Strings{"获取完成，已添加 38 个收件人；另有 2 个订单之前已购买礼品，是否也添加？"});
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Question);
  const Strings lines = BoxLines();
  EXPECT_EQ(lines.size(), orders.size() - 2);
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.ends_with(orders[1].id) || line.ends_with(orders[20].id)) << line;
  }
  EXPECT_NE(progressAtEnd.find("已跳过 2 个已购买的订单"), std::string::npos) << progressAtEnd;

  // Asked again, Yes adds the two bought orders behind the rest, and nothing twice.
  messages.Clear();
  messages.onMessage = nullptr;
  messages.AnswerNext(true);
  const int detailsBefore = sites->RequestCount(kDetailPath);
  Fetch();  // the first pass ends with the question, the second with its own message
  EXPECT_EQ(messages.Texts(), (Strings{"获取完成，已添加 0 个收件人；另有 2 个订单之前已购买礼品，是否也添加？", "获取完成"}));
  const Strings all = BoxLines();
  ASSERT_EQ(all.size(), orders.size());
  EXPECT_EQ(Strings(all.begin(), all.begin() + 38), lines);
  EXPECT_TRUE(all[38].ends_with("," + orders[1].id)) << all[38];
  EXPECT_TRUE(all[39].ends_with("," + orders[20].id)) << all[39];
  EXPECT_EQ(sites->RequestCount(kDetailPath) - detailsBefore, 2);
}

TEST_F(ShopWindowTest, FetchWithNoShopSignedInAsksForTheStoreLoginFirst) {
  ASSERT_FALSE(program->shop.SignedIn());
  const int queriesBefore = sites->RequestCount(kSoldPath);
  QTest::mouseClick(FetchButton(), Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{"请先登陆店铺。"});
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Warning);
  EXPECT_EQ(sites->RequestCount(kSoldPath), queriesBefore);
  EXPECT_TRUE(FetchButton()->isEnabled());
}

TEST_F(ShopWindowTest, ExpiredSessionEndsTheFetchWithItsMessage) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  sites->ExpireSessions();
  Fetch();
  EXPECT_EQ(messages.Texts(), Strings{"店铺可能已过期，请重新登陆店铺"});
  EXPECT_EQ(S(ReceiverEdit()->toPlainText()), "");
  EXPECT_TRUE(FetchButton()->isEnabled());
}

// A hostile buyer's address on the trade host: line breaks and commas in the street would each start a
// receiver line the check accepts, one order turning into several paid parcels.
TEST_F(ShopWindowTest, HostileReceiverTextsBecomeOneLineEachOrAreLeftOutAndNamed) {
  SignInMemberAndShop();
  ReceiverEdit()->setPlainText("");
  std::vector<sandbox::PaidOrder> orders = ShopSites::DemoOrders(6);
  orders[1].receiver = "张三，13800000000，浙江省 杭州市 西湖区 文三路1号,777\r\n李四,13900000000,北京市 北京市 "
                       "朝阳区 建国路88号,100020\r\n王五,13700000000,上海市 上海市 浦东新区 世纪大道1号，310000";
  orders[2].receiver = "赵\u2028六，13600000000，广东省 深圳市 南山区 科技园，路3号\u20292楼，518000";
  orders[3].receiver = "孙八，13500000000，没有空格的地址，100000";
  orders[4].receiver = "周九，135,0000,0000，江苏省 南京市 鼓楼区 中山路1号，210008";
  sites->SetPaidOrders(orders);
  QTest::mouseClick(FetchButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().empty(); }, 60000));

  EXPECT_EQ(messages.Texts(), Strings{"获取完成\n以下订单的收货地址不能组成一行有效的地址，未添加：" + orders[3].id + "、" +
                                      orders[4].id});
  const Strings lines = BoxLines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "张三,13800000000,浙江省 杭州市 西湖区 文三路1号、777  李四、13900000000、北京市 北京市 朝阳区 "
                      "建国路88号、100020  王五、13700000000、上海市 上海市 浦东新区 世纪大道1号," + orders[1].id);
  EXPECT_EQ(lines[2], "赵 六,13600000000,广东省 深圳市 南山区 科技园、路3号 2楼," + orders[2].id);

  // One row per order reaches the checked list: the purchase buys one parcel for each.
  messages.Clear();
  QTest::mouseClick(window->Find<QPushButton>("按钮1"), Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{});
  auto* list = window->Find<QTreeWidget>("检测后地址_超级列表框");
  ASSERT_EQ(list->topLevelItemCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S(list->topLevelItem(i)->text(7)), orders[i < 3 ? i : 5].id) << i;
}

}  // namespace
}  // namespace tessaloy
