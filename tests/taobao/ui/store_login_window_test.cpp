// The store login window opened from the real main window against the sandbox's shop sites over https: with
// a fake view for the capture's rules and with the real engine for a whole sign-in.
#include "taobao/ui/shop_window_fixture.hpp"

namespace tessaloy {
namespace {

using StoreLoginWindowTest = ShopWindowTest;

TEST_F(StoreLoginWindowTest, StoreLoginWindowOpensMaximisedOnTheLogisticsToolsPage) {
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

TEST_F(StoreLoginWindowTest, CaptureStoresOnlyWhatThePageAndTheTradeHostConfirm) {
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
TEST_F(StoreLoginWindowTest, SeveralShopsSignInOnceAndOutliveARestart) {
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

TEST_F(StoreLoginWindowTest, EveryLaterLoadConfirmsTheTradeCookieAgain) {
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

TEST_F(StoreLoginWindowTest, EngineSignInCapturesTheShopAndKeepsItScrambled) {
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

}  // namespace
}  // namespace tessaloy
