/*
 * Exercises the bulk shipping window's opening, queries, order list, time range boxes and layout
 * against a sandbox gift platform started afresh for each test. Tests either place real orders on
 * that platform and let the window fetch them, or hand parsed JSON straight to FillShipList when
 * the rows themselves are what matters. Messages the window shows land in a recorder, which a test
 * clears before the step it wants to judge. Request counts and the last request body on the
 * platform then show what was asked for, or that nothing was. Orders can be placed only after
 * LogIn, which SetUp leaves to the test.
 */
#include "bulkship/ui/bulk_ship_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "bulkship/shipping_run.hpp"
#include "sandbox/gift_platform.hpp"
#include "shell/main_window.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "testing/qt/message_recorder.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

using testing::MessageRecorder;

// The row must exist: topLevelItem gives null past the end, and it is dereferenced here. Tests
// that read a single cell first assert the row count.
std::string CellText(const QTreeWidget* list, int row, int column) {
  return list->topLevelItem(row)->text(column).toStdString();
}

// Reads from the top row down, so comparing the result with an expected vector checks the row
// count and the order of the rows along with the texts.
std::vector<std::string> ColumnTexts(const QTreeWidget* list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list->topLevelItemCount(); ++row) texts.push_back(CellText(list, row, column));
  return texts;
}

// Builds rows from literal JSON through PlacedOrdersOf, so a test can choose states and gaps
// without logging in or placing orders, and without adding to the platform's request count.
std::vector<PlacedOrder> ParsedList(const std::string& json) {
  JsonDocument list;
  list.Parse(json);
  return PlacedOrdersOf(list);
}

// Four orders that differ in every column the tests look at.
const char kFourOrders[] =
    R"([{"order_no":"LP1","kuadi":"韵达快递","note_no":"43001","order_status":"2"},)"
    R"({"order_no":"LP2","kuadi":"中通快递","note_no":"73002","order_status":"1"},)"
    R"({"order_no":"LP3","kuadi":"圆通快递","note_no":"","order_status":"0"},)"
    R"({"order_no":"LP4","kuadi":"申通快递","note_no":"77004","order_status":"3"}])";

// Members are destroyed in reverse order and a test's own windows go before any of them, so a
// window's reference to program_ stays valid for the window's whole life. Keep windows local to
// the test body.
class BulkShipTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body. The account is stored but not logged
  // in, because the refusal test needs to start without a member.
  void SetUp() override {
    ASSERT_TRUE(platform_.Loaded());
    ASSERT_TRUE(platform_.Start());
    program_.siteProfile = SiteProfile(platform_.Host(), "礼品云仓");
    sandbox::Account account;
    account.username = "bulkship";
    account.password = "ship-pass";
    account.balanceCents = 100000;
    account.level = "金牌会员";
    // The id 71 is what PlaceOrders sends as delivery, so the two must change together.
    account.addresses.push_back(sandbox::SenderAddress{"71", "李四", "13900139000", "浙江省", "杭州市", "余杭区",
                                                       "仓前街道 8 号", "311100"});
    platform_.PutAccount(account);
  }

  void TearDown() override { platform_.Stop(); }

  // Uses the name and password SetUp stored. After it Level() is no longer empty, which is how a
  // test can tell that the member is known.
  void LogIn() { program_.memberClient.FetchUserInfo("bulkship", "ship-pass"); }

  // Places one order per receiver line with the platform's first gift; gives the platform's orders.
  std::vector<sandbox::Order> PlaceOrders(const std::vector<std::string>& lines) {
    // Lines are joined with CR LF between them and none at the end, so two receivers give one
    // separator. The whole text is encoded below because it contains line breaks, commas and
    // spaces that would not survive plainly in a form body.
    std::string receipt;
    for (const std::string& line : lines) receipt += (receipt.empty() ? "" : "\r\n") + line;
    const JsonDocument answer = program_.memberClient.PlaceOrder("type_id=" + platform_.Gifts().front().itemId +
                                                                 "&delivery=71&receipt=" +
                                                                 EncodeParam(receipt));
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. Callers that depend on the orders assert the size of the result.
    EXPECT_EQ(answer.GetText("status"), "1") << answer.GetText("msg");
    std::vector<sandbox::Order> mine;
    // The platform gives orders oldest first, so with kReceivers index 1 is the newest order,
    // while the window lists that one on top.
    for (const sandbox::Order& order : platform_.Orders()) {
      if (order.username == "bulkship") mine.push_back(order);
    }
    return mine;
  }

  sandbox::GiftPlatform platform_;
  Program program_;
  MessageRecorder messages_;
};

// The last field of each line comes back as the seller's order number in column 5, and the rest as
// the receiver text in column 6. The second line is placed last and so becomes the first row.
const std::vector<std::string> kReceivers = {"王五,13700137000,浙江省 杭州市 西湖区 文三路 1 号,3800111",
                                             "赵六,13600136000,江苏省 南京市 玄武区 中山路 2 号,3800222"};

// Runs OpenBulkShipping. The window is modal, so a timer looks at it once it lists orders (or after 10 s),
// hands it to `look` and closes it: the test never waits on a person. Gives whether a window opened.
bool OpenAndClose(QWidget& window, Program& program, const std::function<void(BulkShipWindow&)>& look) {
  // The timer's lambda holds these locals by reference. That is sound because watcher is destroyed
  // on return, which ends the connection before they could be used again.
  bool opened = false;
  QElapsedTimer clock;
  clock.start();
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // Nothing is modal before the window opens or after it closes, and those ticks do nothing.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    auto* shipWindow = qobject_cast<BulkShipWindow*>(modal);
    // Returning leaves the modal window open for the next tick, 20 ms later. After 10 s an empty
    // list is accepted too, so a window that never gets orders is still closed and the test fails
    // instead of hanging.
    if (shipWindow != nullptr && shipWindow->ui.orderList->topLevelItemCount() == 0 && clock.elapsed() < 10000) {
      return;
    }
    // Any other modal widget is closed as well but does not count as opened.
    opened = opened || shipWindow != nullptr;
    if (shipWindow != nullptr) look(*shipWindow);
    modal->close();
  });
  // The timer has to run before the next call, which does not return until the modal window is
  // closed. The ticks are delivered by the event loop inside that call.
  watcher.start(20);
  OpenBulkShipping(&window, program, program.shop.SignedIn(), {});
  return opened;
}

TEST_F(BulkShipTest, OpenBulkShippingRefusesWithoutShopThenWithoutMember) {
  MainWindow window("礼品云仓");
  struct Case {
    const char* shopName;
    bool loggedIn;
    const char* message;
  };
  // The logged-in case must stay last, since nothing here logs the member out again. The ASSERT on
  // Level() in the loop catches a case put in the wrong place.
  const Case cases[] = {
      {"", false, "请先登陆店铺。"},
      {"小店", false, "请先登陆"},
      {"", true, "请先登陆店铺。"},  // the shop is asked for first
  };
  for (const Case& c : cases) {
    if (c.loggedIn) LogIn();
    ASSERT_EQ(program_.memberClient.Level().empty(), !c.loggedIn);
    program_.shop.shopName = c.shopName;
    messages_.Clear();
    EXPECT_FALSE(OpenAndClose(window, program_, [](BulkShipWindow&) {})) << c.message;
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{c.message}) << c.shopName;
  }
  // Refusal comes before any order request, even for the case that has a member.
  EXPECT_EQ(platform_.RequestCount("/Api/get_order"), 0);
}

TEST_F(BulkShipTest, OpenBulkShippingShowsTheLatestOrdersModallyOverTheMainWindow) {
  LogIn();
  const std::vector<sandbox::Order> orders = PlaceOrders(kReceivers);
  ASSERT_EQ(orders.size(), 2u);
  MainWindow window("礼品云仓");
  program_.shop.shopName = "小店";

  // Copied out while the window is open and compared after it has closed, because the checks must
  // not touch a window that OpenBulkShipping has finished with.
  bool modal = false;
  bool maximised = false;
  QWidget* parent = nullptr;
  QString title;
  std::vector<std::string> orderNumbers;
  const bool opened = OpenAndClose(window, program_, [&](BulkShipWindow& shipWindow) {
    modal = shipWindow.isModal();
    maximised = shipWindow.windowState().testFlag(Qt::WindowMaximized);
    parent = shipWindow.parentWidget();
    title = shipWindow.windowTitle();
    orderNumbers = ColumnTexts(shipWindow.ui.orderList, 1);
  });

  ASSERT_TRUE(opened);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(maximised);
  EXPECT_EQ(parent, &window);
  EXPECT_EQ(title, QString::fromUtf8("淘宝批量发货"));
  // Newest first, as the platform lists them.
  EXPECT_EQ(orderNumbers, (std::vector<std::string>{orders[1].orderNo, orders[0].orderNo}));
  EXPECT_TRUE(messages_.Texts().empty());
  // Only the end of the body is compared, as it starts with a token and a time that differ from
  // run to run. This ending marks the latest-orders request, which carries no time range.
  EXPECT_TRUE(platform_.LastBody("/Api/get_order").ends_with("&end=1&type=tb"));
}

TEST_F(BulkShipTest, ControlsCarryTheirNamesCaptionsAndHeaders) {
  BulkShipWindow window(program_);
  struct Case {
    QWidget* control;
    const char* name;
    const char* text;
  };
  // An empty name or text means that part is not checked: the captions are matched by text alone,
  // the date boxes by name alone.
  const Case cases[] = {
      {window.ui.queryGroup, "批量发货_订单查询_分组框", "已下礼品订单查询"},
      {window.ui.queryPanel, "外形框_时间选择_背板", ""},
      {window.ui.startDate, "日期框_开始日期", ""},
      {window.ui.startHour, "日期框_开始日期_时钟", ""},
      {window.ui.startMinute, "日期框_开始日期_分钟", ""},
      {window.ui.startPicture, "图片框_开始日期", ""},
      {window.ui.endDate, "日期框_结束日期", ""},
      {window.ui.endHour, "日期框_结束日期_时钟", ""},
      {window.ui.endMinute, "日期框_结束日期_分钟", ""},
      {window.ui.endPicture, "图片框_结束日期", ""},
      {window.ui.orderNumber, "批量发货_订单号_编辑框", ""},
      {window.ui.queryButton, "批量发货_订单查询_按扭", "查询"},
      {window.ui.lastOrdersButton, "批量发货_最后订单_按扭", "最后订单"},
      {window.ui.startShippingButton, "批量发货_开始发货_按扭", "开始发货"},
      {window.ui.orderList, "批量发货_订单信息_列表框", ""},
      {window.ui.startCaption, "", "开始时间："},
      {window.ui.startColon, "", "："},
      {window.ui.endCaption, "", "结束时间："},
      {window.ui.endColon, "", "："},
      {window.ui.orderNumberCaption, "", "订单编号:"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr) << c.name << c.text;
    if (*c.name != '\0') {
      EXPECT_EQ(window.findChild<QWidget*>(QString::fromUtf8(c.name)), c.control) << c.name;
    }
    // Text is read from group boxes, labels and buttons. For other controls it stays empty, which
    // is why their expected text is left empty as well.
    QString text;
    if (auto* group = qobject_cast<QGroupBox*>(c.control)) text = group->title();
    if (auto* label = qobject_cast<QLabel*>(c.control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(c.control)) text = button->text();
    if (*c.text != '\0') {
      EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
  }
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("淘宝批量发货"));
  // The picture boxes show a calendar picture, not a letter of a symbol font.
  for (QLabel* picture : {window.ui.startPicture, window.ui.endPicture}) {
    EXPECT_TRUE(picture->text().isEmpty());
    EXPECT_FALSE(picture->pixmap().isNull());
  }
  // A window built without its files keeps the shipping button off.
  EXPECT_FALSE(window.ui.startShippingButton->isEnabled());
  EXPECT_EQ(window.ui.popupMenu->objectName(), QString::fromUtf8("右键菜单"));
  EXPECT_EQ(window.ui.removeSelectedAction->text(), QString::fromUtf8("从待发货列表中删除选中"));

  const char* headers[] = {"ID",         "订单编号", "礼品名称", "快递名称", "快递单号",
                           "商家订单号", "收货信息", "下单时间", "订单状态", "发货状态"};
  // The eleventh column, 店铺, appears when a second shop is signed in, so ten is right for this
  // program.
  ASSERT_EQ(window.ui.orderList->columnCount(), 10);
  for (int column = 0; column < 10; ++column) {
    EXPECT_EQ(window.ui.orderList->headerItem()->text(column), QString::fromUtf8(headers[column]));
  }
}

TEST_F(BulkShipTest, OnOpenSetsTheBoxesAndListsTheLatestOrders) {
  LogIn();
  const std::vector<sandbox::Order> orders = PlaceOrders(kReceivers);
  BulkShipWindow window(program_);
  // Taken before OnOpen reads the clock, so the start box can be compared with a moment that is
  // known.
  const QDateTime before = QDateTime::currentDateTime();
  window.OnOpen();

  struct Format {
    QDateTimeEdit* box;
    const char* format;
  };
  for (const Format& f : {Format{window.ui.startDate, "  yyyy-MM-dd"}, Format{window.ui.endDate, "  yyyy-MM-dd"},
                          Format{window.ui.startHour, " HH"}, Format{window.ui.endHour, " HH"},
                          Format{window.ui.startMinute, " mm"}, Format{window.ui.endMinute, " mm"}}) {
    EXPECT_EQ(f.box->displayFormat(), QString::fromUtf8(f.format)) << f.box->objectName().toStdString();
  }
  // The start is a day before now, to the minute; the end is now.
  const RangeTime start = window.StartTime();
  const QDateTime startMoment(QDate(start.year, start.month, start.day), QTime(start.hour, start.minute));
  // The start box drops the seconds, so the gap is the seconds part of the clock. Opened at
  // 10:15:42, the start is 10:15:00 a day earlier and the gap is 42.
  const qint64 dayBack = startMoment.secsTo(before.addDays(-1));
  EXPECT_GE(dayBack, 0);
  EXPECT_LT(dayBack, 120);
  const RangeTime end = window.EndTime();
  EXPECT_EQ(QDate(end.year, end.month, end.day), before.date());
  EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));

  const QTreeWidget* list = window.ui.orderList;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  const sandbox::Order& newest = orders[1];
  // The receiver text is the platform's tidied form, not the line that was sent: "中山路 2 号" comes
  // back as "中山路2号". The tracking state depends on whether the platform has given a number yet, so
  // it is worked out from the order.
  const std::vector<std::string> row = {"1",
                                        newest.orderNo,
                                        newest.gift,
                                        newest.courier,
                                        newest.trackingNo,
                                        "3800222",
                                        "赵六,13600136000,江苏省 南京市 玄武区 中山路2号",
                                        newest.orderTime,
                                        newest.status == "2" ? "已出单号" : "待出单号",
                                        "待同步"};
  for (int column = 0; column < 10; ++column) EXPECT_EQ(CellText(list, 0, column), row[column]) << column;
  // Without this, an empty courier on both sides would pass the comparison above.
  EXPECT_FALSE(newest.courier.empty());
  EXPECT_EQ(CellText(list, 1, 1), orders[0].orderNo);
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(BulkShipTest, QueryByRangeAndKeySendsTheParametersAndFindsTheOrders) {
  LogIn();
  const std::vector<sandbox::Order> orders = PlaceOrders(kReceivers);
  BulkShipWindow window(program_);
  window.OnOpen();
  // Emptied so that the rows found below can come only from the query.
  window.ui.orderList->clear();

  // The range ends on the minute, seconds 0: an end two minutes on takes in what was just placed.
  const RangeTime start = window.StartTime();
  const QDateTime end = QDateTime::currentDateTime().addSecs(120);
  window.ui.endDate->setDate(end.date());
  window.ui.endHour->setTime(end.time());
  window.ui.endMinute->setTime(end.time());
  const RangeTime endTime{end.date().year(), end.date().month(), end.date().day(), end.time().hour(),
                          end.time().minute()};
  // Changing an end box may also move the start, so both ends are confirmed before the query. The
  // start is about a day back, well within the thirty days, and has to stay where it was.
  ASSERT_EQ(window.EndTime(), endTime);
  ASSERT_EQ(window.StartTime(), start);
  window.ui.queryButton->click();
  EXPECT_EQ(ColumnTexts(window.ui.orderList, 1), (std::vector<std::string>{orders[1].orderNo, orders[0].orderNo}));
  EXPECT_TRUE(platform_.LastBody("/Api/get_order").ends_with(RangeQueryParameters("", start, endTime)));

  // The end is set first and the start last. While the end still stood at today, a start in March
  // could lie more than thirty days before it and would be moved.
  window.ui.endDate->setDate(QDate(2026, 3, 6));
  window.ui.endHour->setTime(QTime(10, 0));
  window.ui.endMinute->setTime(QTime(10, 0));
  window.ui.startDate->setDate(QDate(2026, 3, 5));
  window.ui.startHour->setTime(QTime(9, 0));
  window.ui.startMinute->setTime(QTime(9, 7));
  window.ui.orderNumber->setText(QString::fromUtf8(" LP 12 "));
  messages_.Clear();
  window.ui.queryButton->click();

  const std::string body = platform_.LastBody("/Api/get_order");
  // The key loses its outer spaces and its inner one becomes %20. Months, days, hours and minutes
  // go without leading zeros, so 9:07 is sent as 9%3A7, and the seconds are 00.
  const std::string parameters =
      "&searchKey=LP%2012&time_str=2026-3-5%209%3A7%3A00&time_end=2026-3-6%2010%3A0%3A00&type=tb";
  const std::regex signedBody("username=bulkship&token=[0-9a-f]{32}&time=[0-9]{10}");
  // Guards the subtraction below: the sizes are unsigned, and a shorter body would wrap round to a
  // huge length.
  ASSERT_GT(body.size(), parameters.size());
  EXPECT_TRUE(std::regex_match(body.substr(0, body.size() - parameters.size()), signedBody)) << body;
  EXPECT_EQ(body.substr(body.size() - parameters.size()), parameters);
  // Nothing matches in March: the earlier rows stay.
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"暂无订单"});
  EXPECT_EQ(window.ui.orderList->topLevelItemCount(), 2);
}

// However many orders the platform lists, the list holds at most 20,000 rows and says that it was cut.
TEST_F(BulkShipTest, ListOfMoreThanTwentyThousandOrdersIsCutWithAMessage) {
  // Puts the same member in again with a larger balance. The 100000 cents from SetUp would leave
  // less than 5 cents for each of 20001 orders.
  sandbox::Account rich;
  rich.username = "bulkship";
  rich.password = "ship-pass";
  rich.balanceCents = 1000000000;
  rich.level = "金牌会员";
  rich.addresses.push_back(sandbox::SenderAddress{"71", "李四", "13900139000", "浙江省", "杭州市", "余杭区",
                                                  "仓前街道 8 号", "311100"});
  platform_.PutAccount(rich);
  LogIn();
  std::vector<std::string> lines;
  // Each line gets its own order number, from 3800000 to 3820000. 20001 is the smallest count that
  // goes over the limit.
  for (int i = 0; i < 20001; ++i) lines.push_back("王五,13700137000,浙江省 杭州市 西湖区 文三路 1 号," + std::to_string(3800000 + i));
  ASSERT_EQ(PlaceOrders(lines).size(), 20001u);
  BulkShipWindow window(program_);
  const QDateTime end = QDateTime::currentDateTime().addSecs(120);
  window.ui.endDate->setDate(end.date());
  window.ui.endHour->setTime(end.time());
  window.ui.endMinute->setTime(end.time());
  window.ui.queryButton->click();
  // The message ends with the number of orders found, not the number of rows kept.
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{std::string(kOrdersCut) + "20001"});
  EXPECT_EQ(window.ui.orderList->topLevelItemCount(), 20000);
}

TEST_F(BulkShipTest, AnswersWithoutOrdersKeepTheEarlierRows) {
  LogIn();
  BulkShipWindow window(program_);
  // These rows exist only in the window. The member has placed nothing, so the case without a
  // fault gets a genuinely empty answer.
  window.FillShipList(ParsedList(kFourOrders));
  struct Case {
    const char* what;
    sandbox::FaultSwitch fault;
    const char* message;  // no usable answer is not the same as no orders
  };
  const Case cases[] = {
      {"empty list", {}, "暂无订单"},
      {"server error", {sandbox::Fault::ServerError}, kOrdersUnanswered},
      {"not JSON", {sandbox::Fault::HtmlPage}, kOrdersUnanswered},
      {"cut short", {sandbox::Fault::TruncatedBody}, kOrdersUnanswered},
  };
  for (const Case& c : cases) {
    platform_.SetFault("/Api/get_order", c.fault);
    messages_.Clear();
    window.ui.lastOrdersButton->click();
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(ColumnTexts(window.ui.orderList, 1), (std::vector<std::string>{"LP1", "LP2", "LP3", "LP4"})) << c.what;
  }
  // One request for each of the four cases: a failed answer is not asked for again, and filling
  // the list directly asks for nothing.
  EXPECT_EQ(platform_.RequestCount("/Api/get_order"), 4);
}

// Enter runs the query from the order-number box only; the list tells its row count and fits its columns once.
TEST_F(BulkShipTest, EnterQueriesFromTheOrderNumberBoxOnlyAndTheListCountsItsRows) {
  LogIn();
  PlaceOrders(kReceivers);
  BulkShipWindow window(program_);
  window.show();
  EXPECT_EQ(window.ui.rowCount->text(), QString::fromUtf8("列表中共 0 条订单，待发货 0 条"));
  std::string orders = kFourOrders;
  // The first closing brace ends LP1, so the receiver and the long address are added to that order
  // and make column 6 wide in the first row.
  orders.insert(orders.find('}'), R"(,"rec_name":"王五","rec_address":"文三路一号大院西门对面的小区三号楼二单元")");
  window.FillShipList(ParsedList(orders));
  // The waiting count is not simply the row count: the list includes LP3, which is cancelled and
  // has no tracking number.
  EXPECT_EQ(window.ui.rowCount->text(), QString::fromUtf8("列表中共 4 条订单，待发货 3 条"));

  for (QWidget* elsewhere : std::initializer_list<QWidget*>{window.ui.endDate, window.ui.startMinute, window.ui.orderList}) {
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_Return);
  }
  EXPECT_EQ(platform_.RequestCount("/Api/get_order"), 0);
  EXPECT_EQ(ColumnTexts(window.ui.orderList, 1), (std::vector<std::string>{"LP1", "LP2", "LP3", "LP4"}));

  // Fitted on the first fill: each column is as wide as its longest text.
  QTreeWidget* list = window.ui.orderList;
  EXPECT_GE(list->columnWidth(6), list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(6)));
  // Far narrower than the address needs, so a second fitting of the columns would show as a change
  // from 40.
  list->setColumnWidth(6, 40);  // the user's width stays through later fills

  // OnOpen has not run in this test, so the end is set by hand. Two minutes ahead takes in the
  // orders just placed, as the range ends on the full minute.
  window.ui.endDate->setDateTime(QDateTime::currentDateTime().addSecs(120));
  window.ui.endHour->setDateTime(QDateTime::currentDateTime().addSecs(120));
  window.ui.endMinute->setDateTime(QDateTime::currentDateTime().addSecs(120));
  QTest::keyClick(window.ui.orderNumber, Qt::Key_Return);
  EXPECT_EQ(platform_.RequestCount("/Api/get_order"), 1);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(window.ui.rowCount->text(), QString::fromUtf8("列表中共 2 条订单，待发货 2 条"));
  EXPECT_EQ(list->columnWidth(6), 40);

  list->topLevelItem(0)->setSelected(true);
  window.RemoveSelectedOrders();
  EXPECT_EQ(window.ui.rowCount->text(), QString::fromUtf8("列表中共 1 条订单，待发货 1 条"));
}

TEST_F(BulkShipTest, FillShipListWritesStateTextsAndWaitsToSync) {
  BulkShipWindow window(program_);
  // The last three orders have a state of 3, an empty state and no state at all. They share an
  // empty text in column 8, so an unknown state does not pass for a known one.
  window.FillShipList(ParsedList(R"([{"order_status":"2"},{"order_status":"1"},{"order_status":"0"},)"
                                 R"({"order_status":"3"},{"order_status":""},{}])"));
  const QTreeWidget* list = window.ui.orderList;
  EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(ColumnTexts(list, 8), (std::vector<std::string>{"已出单号", "待出单号", "已取消订单", "", "", ""}));
  // The shipping state starts the same for every row, including the cancelled order.
  EXPECT_EQ(ColumnTexts(list, 9), std::vector<std::string>(6, "待同步"));

  // A new list replaces the old rows.
  window.FillShipList(ParsedList(R"([{"order_no":"LP9"}])"));
  EXPECT_EQ(ColumnTexts(list, 1), std::vector<std::string>{"LP9"});
}

TEST_F(BulkShipTest, ChangingABoxKeepsTheStartBeforeTheEndAndWithinThirtyDays) {
  BulkShipWindow window(program_);
  window.OnOpen();
  struct Case {
    const char* what;
    QDateTime start;
    QDateTime end;
    QDateTime expectedStart;
  };
  const QDate day(2026, 3, 5);
  // An end of 9:07 with a start at or after it gives 8:07, an hour earlier. A start 45 days back
  // becomes 30 days back and takes over the end's time, 9:08. Exactly 30 days is still allowed and
  // stays.
  const Case cases[] = {
      {"end before start", QDateTime(day, QTime(12, 30)), QDateTime(day, QTime(9, 7)), QDateTime(day, QTime(8, 7))},
      {"equal", QDateTime(day, QTime(9, 7)), QDateTime(day, QTime(9, 7)), QDateTime(day, QTime(8, 7))},
      {"more than 30 days", QDateTime(day.addDays(-45), QTime(9, 7)), QDateTime(day, QTime(9, 8)),
       QDateTime(day.addDays(-30), QTime(9, 8))},
      {"exactly 30 days", QDateTime(day.addDays(-30), QTime(9, 7)), QDateTime(day, QTime(9, 7)),
       QDateTime(day.addDays(-30), QTime(9, 7))},
      {"a day", QDateTime(day.addDays(-1), QTime(9, 7)), QDateTime(day, QTime(9, 8)),
       QDateTime(day.addDays(-1), QTime(9, 7))},
  };
  QDateTimeEdit* boxes[] = {window.ui.startDate, window.ui.startHour, window.ui.startMinute,
                            window.ui.endDate,   window.ui.endHour,   window.ui.endMinute};
  for (const Case& c : cases) {
    // Everything but the end minute is set quietly; the end minute then changes as a user would change it.
    for (QDateTimeEdit* box : boxes) box->blockSignals(true);
    window.ui.startDate->setDate(c.start.date());
    window.ui.startHour->setTime(c.start.time());
    window.ui.startMinute->setTime(c.start.time());
    window.ui.endDate->setDate(c.end.date());
    window.ui.endHour->setTime(c.end.time());
    // Set one minute late on purpose. The box signals only a real change, so setting 9:07 after
    // the signals are back has to start from 9:08 or the correction would never run.
    window.ui.endMinute->setTime(c.end.time().addSecs(60));
    for (QDateTimeEdit* box : boxes) box->blockSignals(false);
    window.ui.endMinute->setTime(c.end.time());

    const QDateTime expected = c.expectedStart;
    EXPECT_EQ(window.StartTime(), (RangeTime{expected.date().year(), expected.date().month(), expected.date().day(),
                                             expected.time().hour(), expected.time().minute()}))
        << c.what;
    // All three start boxes carry the new start.
    EXPECT_EQ(window.ui.startDate->date(), expected.date()) << c.what;
    EXPECT_EQ(window.ui.startHour->time().hour(), expected.time().hour()) << c.what;
    EXPECT_EQ(window.ui.startMinute->time().minute(), expected.time().minute()) << c.what;
  }

  // Moving the start past the end with its hour box puts it back an hour before the end.
  window.ui.startDate->setDate(day);
  EXPECT_EQ(window.StartTime(), (RangeTime{2026, 3, 5, 9, 7}));
  // The last case left the end at 9:08. The hour box contributes only its hour, so the start
  // becomes 23:07, which is past the end, and is put back to 8:08.
  window.ui.startHour->setTime(QTime(23, 0));
  EXPECT_EQ(window.StartTime(), (RangeTime{2026, 3, 5, 8, 8}));
}

TEST_F(BulkShipTest, PictureBoxesOpenTheCalendars) {
  BulkShipWindow window(program_);
  window.OnOpen();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    QLabel* picture;
    QDateTimeEdit* box;
  };
  for (const Case& c : {Case{window.ui.startPicture, window.ui.startDate}, Case{window.ui.endPicture, window.ui.endDate}}) {
    ASSERT_TRUE(c.box->calendarPopup());
    QTest::mouseClick(c.picture, Qt::LeftButton);
    ASSERT_NE(c.box->calendarWidget(), nullptr);
    // Visibility is the real check: calendarWidget() makes a calendar on demand, so a non-null
    // result alone does not show that the click opened it.
    EXPECT_TRUE(c.box->calendarWidget()->isVisible()) << c.box->objectName().toStdString();
    // Hides the pop-up around the calendar, which would otherwise take the mouse click meant for
    // the next picture.
    c.box->calendarWidget()->window()->hide();
  }
}

TEST_F(BulkShipTest, RemoveSelectedOrdersRenumbersTheRest) {
  BulkShipWindow window(program_);
  window.OnOpen();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTreeWidget* list = window.ui.orderList;
  window.FillShipList(ParsedList(kFourOrders));
  // Two rows that are not neighbours: once the first is gone the third moves up, so removing by
  // the old positions would take LP4 instead of LP3.
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);

  // A right click opens the pop-up menu; its item removes the selected rows.
  const QPoint point = list->visualItemRect(list->topLevelItem(2)).center();
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
  // sendEvent returns only when the event has been handled, so the menu must open without blocking
  // for the next line to see it.
  QCoreApplication::sendEvent(list->viewport(), &rightClick);
  EXPECT_TRUE(window.ui.popupMenu->isVisible());
  window.ui.popupMenu->hide();
  window.ui.removeSelectedAction->trigger();

  EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"LP2", "LP4"}));
  EXPECT_EQ(ColumnTexts(list, 4), (std::vector<std::string>{"73002", "77004"}));
  EXPECT_EQ(ColumnTexts(list, 9), (std::vector<std::string>{"待同步", "待同步"}));
}

TEST_F(BulkShipTest, DoubleClickCopiesTheCellText) {
  BulkShipWindow window(program_);
  window.OnOpen();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTreeWidget* list = window.ui.orderList;
  window.FillShipList(ParsedList(kFourOrders));
  // Rows and columns count from 0 here, while the note below counts rows from 1: {2, 4} is LP3's
  // missing tracking number and {3, 8} is LP4's state.
  struct Case {
    int row;
    int column;
    const char* text;
  };
  // Row 3 has no tracking number; row 4's state is unknown, so its state cell is empty.
  const Case cases[] = {{1, 4, "73002"}, {0, 3, "韵达快递"}, {2, 4, ""}, {3, 8, ""}};
  for (const Case& c : cases) {
    // A known text makes the empty cells meaningful: copying "" has to replace it, and a double
    // click that did nothing would leave it behind.
    QApplication::clipboard()->setText("earlier");
    messages_.Clear();
    const QPoint point = list->visualRect(list->model()->index(c.row, c.column)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text) << c.row << "," << c.column;
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{std::string("复制成功") + c.text}) << c.row << "," << c.column;
  }

  // Below the last row there is no cell: nothing is copied and nothing shown.
  QApplication::clipboard()->setText("earlier");
  messages_.Clear();
  // The last row marks where the cells end. The click keeps its horizontal centre and goes 40
  // pixels further down, still inside the list.
  const QRect last = list->visualItemRect(list->topLevelItem(3));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() + 40));
  EXPECT_EQ(QApplication::clipboard()->text(), QString("earlier"));
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(BulkShipTest, LayOutFollowsTheWindowSize) {
  BulkShipWindow window(program_);
  window.resize(900, 640);
  // Called by hand because a hidden window gets its resize event only when it is shown. The list
  // is 15 pixels narrower and 150 lower than the window, so 900 by 640 gives 885 by 490.
  window.LayOut();
  EXPECT_EQ(window.ui.queryGroup->width(), 900);
  EXPECT_EQ(window.ui.orderList->size(), QSize(885, 490));
  window.OnOpen();
  // OnOpen maximises the window, and that state has to be cleared for the size set below to take
  // effect.
  window.setWindowState(Qt::WindowNoState);
  window.show();
  window.resize(1200, 800);
  // Retries while events are handled, since the layout follows a resize event that may arrive
  // later.
  QTRY_COMPARE(window.ui.orderList->size(), QSize(1185, 650));
  EXPECT_EQ(window.ui.queryGroup->width(), 1200);
}

TEST_F(BulkShipTest, QueryControlsStayApartAndTheClosingCountsFit) {
  BulkShipWindow window(program_);
  ShippingSummary ordinary{.shipped = 31, .failed = 2, .unchecked = 1, .noTrackingNumber = 13};
  // Three-digit counts in every field make the message about as long as it gets.
  ShippingSummary stopped{.shipped = 310, .failed = 100, .unchecked = 100, .notReached = 200, .noTrackingNumber = 100};
  struct Case {
    QSize size;
    const ShippingSummary* summary;
  };
  // The smallest window with an ordinary run; a maximised one with the longest closing text.
  for (const Case& c : {Case{{1000, 600}, &ordinary}, Case{{1600, 1000}, &stopped}}) {
    window.resize(c.size);
    window.LayOut();
    window.ui.rowCount->setText(QString::fromUtf8("列表中共 1000 条订单，待发货 1000 条"));
    window.ui.shippingProgress->setText(QString::fromStdString(ShippingMessage(*c.summary)));
    std::vector<QWidget*> shown;
    for (QWidget* child : window.ui.queryPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The window is never shown, so isVisible() would be false for every child. isVisibleTo
      // tells which would appear together with the panel, and leaves out those that are hidden on
      // purpose.
      if (child->isVisibleTo(window.ui.queryPanel)) shown.push_back(child);
    }
    // Starting j after i compares each pair once and no control with itself. Direct children share
    // the panel's coordinates, so their geometries can be compared as they are.
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(window.ui.queryPanel->rect().contains(shown[i]->geometry())) << S(shown[i]->objectName());
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << S(shown[i]->objectName()) << S(shown[i]->property("text").toString()) << " / "
            << S(shown[j]->objectName()) << S(shown[j]->property("text").toString()) << " at " << c.size.width();
      }
    }
    for (QLabel* label : {window.ui.rowCount, window.ui.shippingProgress}) {
      // Compares the height the wrapped text needs at the label's present width with the height it
      // has. A larger need would mean that lines are cut off.
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << S(label->text()) << " at " << c.size.width();
    }
  }
}

}  // namespace
}  // namespace tessaloy
