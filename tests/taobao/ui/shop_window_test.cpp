// The shop buttons of the real main window against the sandbox's shop sites over https: the paid-order fetch
// into the receiver box.
#include "taobao/ui/shop_window_fixture.hpp"

#include <unordered_map>

namespace tessaloy {
namespace {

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

// Two shops signed in: "从所有店铺获取" reads both in one run, its progress naming the shop, and the ledger
// keeps each order with its shop. A second run adds nothing twice; with one shop's session ended that shop
// is named and the other's orders still come.
TEST_F(ShopWindowTest, FetchFromAllShopsBringsEveryShopsOrdersWithTheirShop) {
  SignInMemberAndShop();
  sites->SetPaidOrders(ShopSites::kSecondAccount, ShopSites::SecondShopOrders(ShopSites::kSecondShopPaidOrders));
  testing::SignInSecondDemoShop(program->otherShops.emplace_back(), *sites);
  ReceiverEdit()->setPlainText("");
  std::string progressAtEnd;
  messages.onMessage = [&](const auto&) {
    if (auto* label = window->window.findChild<QLabel*>(Q("订单获取进度"))) progressAtEnd = S(label->text());
  };
  FetchFromAllShops();

  EXPECT_EQ(messages.Texts(), Strings{"获取完成，共添加 52 个收件人\n演示小店：已添加 40 个收件人\n演示二店：已添加 12 个收件人"});
  EXPECT_EQ(progressAtEnd, "演示二店：第 1/1 页，已添加 52 个收件人");
  const std::vector<sandbox::PaidOrder> first = sites->PaidOrders();
  const std::vector<sandbox::PaidOrder> second = sites->PaidOrders(ShopSites::kSecondAccount);
  const Strings lines = BoxLines();
  ASSERT_EQ(lines.size(), first.size() + second.size());
  EXPECT_TRUE(lines.front().ends_with("," + first.front().id)) << lines.front();
  EXPECT_TRUE(lines.back().ends_with("," + second.back().id)) << lines.back();
  Strings ids;
  std::unordered_map<std::string, std::string> expected;
  for (const auto& order : first) expected[ids.emplace_back(order.id)] = ShopSites::kSellerNick;
  for (const auto& order : second) expected[ids.emplace_back(order.id)] = ShopSites::kSecondSellerNick;
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(RunPathsOf(RunDir()).ledger).ok());
    std::unordered_map<std::string, std::string> shopOf;
    ASSERT_TRUE(ledger.ShopsOfOrders(ids, shopOf).ok());
    EXPECT_EQ(shopOf, expected);
  }

  // Every order stands in the box already: nothing is read or added again.
  messages.Clear();
  const int detailsBefore = sites->RequestCount(kDetailPath);
  FetchFromAllShops();
  EXPECT_EQ(messages.Texts(), Strings{"获取完成，共添加 0 个收件人\n演示小店：已添加 0 个收件人\n演示二店：已添加 0 个收件人"});
  EXPECT_EQ(sites->RequestCount(kDetailPath), detailsBefore);
  EXPECT_EQ(BoxLines(), lines);

  // The selected shop's session ended: it is named, the other shop's orders come all the same.
  messages.Clear();
  ReceiverEdit()->setPlainText("");
  sites->ExpireSessions(ShopSites::kAccount);
  FetchFromAllShops();
  EXPECT_EQ(messages.Texts(), Strings{"获取结束，部分店铺未获取完，共添加 12 个收件人\n店铺 演示小店 登陆已过期，请重新登陆店铺\n"
                                      "演示二店：已添加 12 个收件人"});
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Warning);
  EXPECT_EQ(BoxLines().size(), second.size());
  EXPECT_EQ(window->shopPanel.ShopEntryText(program->shop), "演示小店（已过期）");
}

// The shop list tells a shop whose check got no answer (the request failed) from one whose answer shows the
// sign-in gone: only the second is "已过期".
TEST_F(ShopWindowTest, ShopListTellsAnUnansweredCheckFromAnExpiredSession) {
  testing::SignInDemoShop(program->shop, *sites);
  testing::SignInSecondDemoShop(program->otherShops.emplace_back(), *sites);
  const auto entries = [&] {
    Strings texts;
    for (QAction* action : window->shopPanel.ShopListMenu()->actions())
      if (!action->isSeparator()) texts.push_back(S(action->text()));
    return texts;
  };
  struct Case {
    const char* what;
    sandbox::Fault fault;
    bool firstExpired;
    Strings shops;
  };
  const Case cases[] = {
      {"connection reset", sandbox::Fault::ResetConnection, false, {"演示小店（未能检查）", "演示二店（未能检查）"}},
      {"body broken off", sandbox::Fault::TruncatedBody, false, {"演示小店（未能检查）", "演示二店（未能检查）"}},
      {"a page instead of the orders", sandbox::Fault::HtmlPage, false, {"演示小店（已过期）", "演示二店（已过期）"}},
      {"first shop's session ended", sandbox::Fault::None, true, {"演示小店（已过期）", "演示二店（已登陆）"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sites->ClearFaults();
    if (c.fault != sandbox::Fault::None) sites->SetFault(kSoldPath, {.fault = c.fault});
    if (c.firstExpired) sites->ExpireSessions(ShopSites::kAccount);
    Strings expected = c.shops;
    expected.insert(expected.end(), {"添加店铺…", "移除店铺"});
    EXPECT_EQ(entries(), expected);
  }
  sites->ClearFaults();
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
