// The purchase ledger on a real SQLite file: what is recorded, what survives a restart, what a second
// purchase of the same orders finds, and that a damaged, locked or foreign file only ever gives a message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "testing/test_files.hpp"
#include "orders/purchase.hpp"
#include "orders/purchase_ledger.hpp"
#include "rundir/run_directory.hpp"
#include "support/sqlite_database.hpp"

namespace tessaloy {
namespace {

using testing::ScratchDir;

const std::vector<ReceiverAddress> kReceivers = {
    {"张三", "13800000000", "浙江省", "杭州市", "西湖区", "文三路1号", "3871254490128863"},
    {"李四", "13900000000", "广东省", "深圳市", "南山区", "科技园2号", "518000A"},  // not an order number
    {"王五", "13700000000", "北京市", "北京市", "朝阳区", "建国路3号", "3871254490128864"},
};

Purchase PurchaseOf(const std::vector<ReceiverAddress>& receivers, PurchaseState state, const char* when) {
  return {LedgerLinesOf(receivers), "钥匙扣", when, state};
}

TEST(PurchaseLedger, OnlyAnAnswerWithStatusOneRecordsBoughtLines) {
  struct Case {
    const char* status;
    const char* msg;
    std::optional<PurchaseState> recorded;
  };
  const Case cases[] = {
      {"1", "下单成功", PurchaseState::Confirmed},
      {"0", "账户余额不足", std::nullopt},
      {"", "请先登陆", std::nullopt},
      {"", "", PurchaseState::Unconfirmed},  // failed request or not JSON
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LedgerStateFor(JudgeAnswer(c.status, c.msg)), c.recorded) << c.status << " " << c.msg;
  }
}

TEST(PurchaseLedger, LinesCarryTheTaobaoOrderOnlyWhenTheFourthFieldIsAllDigits) {
  const std::vector<LedgerLine> lines = LedgerLinesOf(kReceivers);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].taobaoOrder, "3871254490128863");
  EXPECT_EQ(lines[0].receiver, "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,3871254490128863");
  EXPECT_EQ(lines[1].taobaoOrder, "");
  EXPECT_EQ(TaobaoOrderOf({.zipcode = ""}), "");
}

TEST(PurchaseLedger, ASecondPurchaseAfterARestartFindsTheFirst) {
  ScratchDir dir;
  ::mkdir((dir / "config").c_str(), 0700);
  const std::string path = RunPathsOf(dir.path()).ledger;
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(path).ok());
    ASSERT_TRUE(ledger.Record(PurchaseOf(kReceivers, PurchaseState::Confirmed, "2026-12-31 09:15:22")).ok());
  }
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(path).ok());
  {  // the file is in WAL mode for every connection
    SqliteDatabase other;
    ASSERT_TRUE(other.Open(path, 100));
    SqliteStatement mode = other.Prepare("PRAGMA journal_mode");
    ASSERT_EQ(mode.Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(mode.ColumnText(0), "wal");
    for (const char* companion : {"-wal", "-shm"}) {  // they hold the same lines until a checkpoint
      struct stat companionStatus {};
      ASSERT_EQ(::stat((path + companion).c_str(), &companionStatus), 0) << companion;
      EXPECT_EQ(companionStatus.st_mode & 0777, 0600u) << companion;
    }
  }

  // The same orders fetched again, one new; the line without an order number matches by its text.
  std::vector<ReceiverAddress> again = {kReceivers[2], kReceivers[1],
                                        {"赵六", "13600000000", "上海市", "上海市", "浦东新区", "世纪大道4号", "999"}};
  std::vector<EarlierPurchase> earlier;
  ASSERT_TRUE(ledger.FindEarlier(LedgerLinesOf(again), earlier).ok());
  ASSERT_EQ(earlier.size(), 2u);
  EXPECT_EQ(earlier[0].index, 0u);
  EXPECT_EQ(earlier[0].taobaoOrder, "3871254490128864");
  EXPECT_EQ(earlier[0].gift, "钥匙扣");
  EXPECT_EQ(earlier[0].answeredAt, "2026-12-31 09:15:22");
  EXPECT_EQ(earlier[0].state, PurchaseState::Confirmed);
  EXPECT_EQ(earlier[1].index, 1u);
  EXPECT_EQ(earlier[1].receiver, "李四,13900000000,广东省 深圳市 南山区 科技园2号,518000A");
  EXPECT_EQ(BoughtBeforeWarning(earlier),
            "以下 2 个订单已经购买过礼品: 3871254490128864, 李四,13900000000,广东省 深圳市 南山区 科技园2号,518000A");
  EXPECT_EQ(UnconfirmedWarning(earlier), "");

  std::unordered_set<std::string> bought;
  ASSERT_TRUE(ledger.BoughtOrders({"3871254490128863", "1111", "", "3871254490128864"}, bought).ok());
  EXPECT_EQ(bought, (std::unordered_set<std::string>{"3871254490128863", "3871254490128864"}));
}

TEST(PurchaseLedger, LinesOfALostAnswerAreUnconfirmedUntilAConfirmedPurchase) {
  ScratchDir dir;
  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(dir / "ledger.sqlite").ok());
  ASSERT_TRUE(ledger.Record(PurchaseOf({kReceivers[0]}, PurchaseState::Unconfirmed, "2026-12-31 09:00:00")).ok());

  std::vector<EarlierPurchase> earlier;
  ASSERT_TRUE(ledger.FindEarlier(LedgerLinesOf({kReceivers[0]}), earlier).ok());
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_EQ(earlier[0].state, PurchaseState::Unconfirmed);
  EXPECT_EQ(BoughtBeforeWarning(earlier), "");
  EXPECT_NE(UnconfirmedWarning(earlier).find(kUnconfirmedMark), std::string::npos);
  EXPECT_NE(UnconfirmedWarning(earlier).find("以下 1 个订单"), std::string::npos);
  EXPECT_NE(UnconfirmedWarning(earlier).find("3871254490128863"), std::string::npos);

  // Bought on purpose once more, and this time the platform confirmed: the confirmed one is shown.
  ASSERT_TRUE(ledger.Record(PurchaseOf({kReceivers[0]}, PurchaseState::Confirmed, "2026-12-31 09:30:00")).ok());
  ASSERT_TRUE(ledger.Record(PurchaseOf({kReceivers[0]}, PurchaseState::Unconfirmed, "2026-12-31 09:40:00")).ok());
  ASSERT_TRUE(ledger.FindEarlier(LedgerLinesOf({kReceivers[0]}), earlier).ok());
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_EQ(earlier[0].state, PurchaseState::Confirmed);
  EXPECT_EQ(earlier[0].answeredAt, "2026-12-31 09:30:00");
}

TEST(PurchaseLedger, APurchaseIsRecordedWholeOrNotAtAll) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(path).ok());
  {  // the third line's insert is refused half way through the purchase
    SqliteDatabase other;
    ASSERT_TRUE(other.Open(path, 100));
    ASSERT_TRUE(other.Execute("CREATE TRIGGER refuse BEFORE INSERT ON purchase_lines WHEN NEW.receiver LIKE '王五%'"
                              " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  const LedgerResult result = ledger.Record(PurchaseOf(kReceivers, PurchaseState::Confirmed, "2026-12-31 10:00:00"));
  EXPECT_EQ(result.outcome, LedgerResult::Outcome::Failed);
  EXPECT_NE(result.message.find("这次购买没有记入购买记录"), std::string::npos) << result.message;

  std::unordered_set<std::string> bought;
  ASSERT_TRUE(ledger.BoughtOrders({"3871254490128863"}, bought).ok());
  EXPECT_TRUE(bought.empty());  // the first line was rolled back with the third
}

// A file written before consignments were kept (layout version 1, exactly as that version made it) opens,
// keeps its purchases and takes consignments from then on.
TEST(PurchaseLedger, AFileOfTheFirstLayoutOpensAndKeepsItsPurchases) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  {
    SqliteDatabase first;
    ASSERT_TRUE(first.Open(path, 100));
    ASSERT_TRUE(first.Execute(
        "CREATE TABLE IF NOT EXISTS purchase_lines( id INTEGER PRIMARY KEY, taobao_order TEXT NOT NULL,"
        " receiver TEXT NOT NULL, gift TEXT NOT NULL, answered_at TEXT NOT NULL, platform_order TEXT NOT NULL,"
        " unconfirmed INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS purchase_lines_by_order ON purchase_lines(taobao_order, unconfirmed, id DESC);"
        "CREATE INDEX IF NOT EXISTS purchase_lines_by_receiver ON purchase_lines(receiver, unconfirmed, id DESC)"
        " WHERE taobao_order = '';"
        "PRAGMA user_version = 1;"
        "INSERT INTO purchase_lines(taobao_order, receiver, gift, answered_at, platform_order, unconfirmed)"
        " VALUES('3871254490128863', '张三,13800000000,浙江省 杭州市 西湖区 文三路1号,3871254490128863', '钥匙扣',"
        " '2026-12-01 10:00:00', '', 0);"))
        << first.LastError();
  }
  for (int opening = 0; opening < 2; ++opening) {  // the second time at the new layout
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(path).ok()) << opening;
    std::vector<EarlierPurchase> earlier;
    ASSERT_TRUE(ledger.FindEarlier(LedgerLinesOf(kReceivers), earlier).ok());
    ASSERT_EQ(earlier.size(), 1u) << opening;
    EXPECT_EQ(earlier[0].answeredAt, "2026-12-01 10:00:00");
    if (opening == 0) {
      ASSERT_TRUE(ledger.NoteConsignment({"3871254490128863", "YTO", "YT1", ConsignmentStage::Submitted, "", "t1"}).ok());
    }
    std::vector<ConsignmentEntry> found;
    ASSERT_TRUE(ledger.FindConsignments({"3871254490128863"}, found).ok());
    EXPECT_EQ(found.size(), 1u) << opening;
    if (opening == 0) ASSERT_TRUE(ledger.NoteFetchedOrders("小店", {"3871254490128863"}, "t2").ok());
    std::unordered_map<std::string, std::string> shopOf;
    ASSERT_TRUE(ledger.ShopsOfOrders({"3871254490128863"}, shopOf).ok());
    EXPECT_EQ(shopOf["3871254490128863"], "小店") << opening;
  }
  SqliteDatabase check;
  ASSERT_TRUE(check.Open(path, 100));
  SqliteStatement version = check.Prepare("PRAGMA user_version");
  ASSERT_EQ(version.Next(), SqliteStatement::Step::Row);
  EXPECT_EQ(version.ColumnNumber(0), 3);
}

// Each fetched order keeps the shop it was last fetched from, beyond a restart; orders never fetched have none.
TEST(PurchaseLedger, FetchedOrdersKeepTheirShop) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(path).ok());
    ASSERT_TRUE(ledger.NoteFetchedOrders("演示小店", {"101", "102", ""}, "t1").ok());
    ASSERT_TRUE(ledger.NoteFetchedOrders("演示二店", {"201", "102"}, "t2").ok());
    ASSERT_TRUE(ledger.NoteFetchedOrders("演示二店", {}, "t3").ok());
  }
  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(path).ok());
  std::unordered_map<std::string, std::string> shopOf;
  ASSERT_TRUE(ledger.ShopsOfOrders({"101", "102", "201", "999", "'); DROP TABLE fetched_orders; --"}, shopOf).ok());
  EXPECT_EQ(shopOf, (std::unordered_map<std::string, std::string>{
                        {"101", "演示小店"}, {"102", "演示二店"}, {"201", "演示二店"}}));
  PurchaseLedger closed;
  const LedgerResult notOpen = closed.NoteFetchedOrders("演示小店", {"101"}, "t4");
  EXPECT_FALSE(notOpen.ok());
  EXPECT_NE(notOpen.message.find(kFetchedShopsNotNoted), std::string::npos) << notOpen.message;
}

// "已提交" before the post, then the checked end settles that entry; an end without a submitted entry is kept
// on its own; every entry of the asked orders comes back, oldest first.
TEST(PurchaseLedger, ConsignmentsAreSubmittedThenSettled) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(path).ok());
    const ConsignmentEntry notes[] = {
        {"101", "YTO", "YT1", ConsignmentStage::Submitted, "", "t1"},
        {"102", "ZTO", "731", ConsignmentStage::Submitted, "", "t2"},
        {"101", "YTO", "YT1", ConsignmentStage::Failed, "该订单已发货，不能重复发货", "t3"},
        {"101", "YTO", "YT1", ConsignmentStage::Submitted, "", "t4"},
        {"101", "YTO", "YT1", ConsignmentStage::Shipped, "", "t5"},
        {"103", "SF", "SF9", ConsignmentStage::Shipped, "", "t6"},  // nothing submitted: kept as it is
    };
    for (const ConsignmentEntry& note : notes) ASSERT_TRUE(ledger.NoteConsignment(note).ok()) << note.at;
  }
  PurchaseLedger ledger;  // after a restart
  ASSERT_TRUE(ledger.Open(path).ok());
  std::vector<ConsignmentEntry> found;
  ASSERT_TRUE(ledger.FindConsignments({"101", "102", "999"}, found).ok());
  EXPECT_EQ(found, (std::vector<ConsignmentEntry>{
                       {"101", "YTO", "YT1", ConsignmentStage::Failed, "该订单已发货，不能重复发货", "t3"},
                       {"102", "ZTO", "731", ConsignmentStage::Submitted, "", "t2"},
                       {"101", "YTO", "YT1", ConsignmentStage::Shipped, "", "t5"},
                   }));
  ASSERT_TRUE(ledger.FindConsignments({"103"}, found).ok());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].stage, ConsignmentStage::Shipped);
}

TEST(PurchaseLedger, ADamagedForeignOrNewerFileGivesAMessageAndNoRecord) {
  struct Case {
    const char* what;
    std::string contents;  // written before opening; empty: made by SQL below
    const char* sql;
    LedgerResult::Outcome outcome;
    const char* said;
  };
  const Case cases[] = {
      {"not a database", std::string(4096, 'x'), nullptr, LedgerResult::Outcome::Corrupt, "已损坏"},
      {"another program's database", "", "CREATE TABLE notes(text); PRAGMA user_version = 1;",
       LedgerResult::Outcome::Corrupt, "已损坏"},
      {"written by a newer version", "", "PRAGMA user_version = 7;", LedgerResult::Outcome::Newer, "更新版本"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "ledger.sqlite";
    if (c.sql == nullptr) {
      std::ofstream(path, std::ios::binary) << c.contents;
    } else {
      SqliteDatabase other;
      ASSERT_TRUE(other.Open(path, 100));
      ASSERT_TRUE(other.Execute(c.sql)) << other.LastError();
    }
    PurchaseLedger ledger;
    const LedgerResult opened = ledger.Open(path);
    EXPECT_EQ(opened.outcome, c.outcome) << c.what;
    EXPECT_NE(opened.message.find(c.said), std::string::npos) << c.what << ": " << opened.message;
    EXPECT_NE(opened.message.find(path), std::string::npos) << c.what;
    EXPECT_NE(opened.message.find("购买照常进行"), std::string::npos) << c.what;
    EXPECT_FALSE(ledger.IsOpen()) << c.what;

    // Later calls give the same failure at once and never find anything.
    std::vector<EarlierPurchase> earlier{{}};
    EXPECT_EQ(ledger.FindEarlier(LedgerLinesOf(kReceivers), earlier).outcome, c.outcome) << c.what;
    EXPECT_TRUE(earlier.empty()) << c.what;
    const LedgerResult recorded = ledger.Record(PurchaseOf(kReceivers, PurchaseState::Confirmed, "x"));
    EXPECT_EQ(recorded.outcome, c.outcome) << c.what;
    EXPECT_NE(recorded.message.find("没有记入购买记录"), std::string::npos) << c.what;
  }
}

TEST(PurchaseLedger, PagesDamagedAfterTheSchemaAreReportedWhenRead) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  std::vector<ReceiverAddress> many;
  for (int i = 0; i < 2000; ++i) {
    many.push_back({"收货人", "13800000000", "浙江省", "杭州市", "西湖区", "文三路", std::to_string(3871254490128863LL + i)});
  }
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(path).ok());
    ASSERT_TRUE(ledger.Record(PurchaseOf(many, PurchaseState::Confirmed, "t")).ok());
  }
  {  // everything after the first page (which holds the schema) overwritten
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    const std::string garbage(64 * 1024, '\x5A');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(path).ok());  // the damage shows only when the lines are read
  std::unordered_set<std::string> bought;
  const LedgerResult result = ledger.BoughtOrders({"3871254490128863", "3871254490130000"}, bought);
  EXPECT_EQ(result.outcome, LedgerResult::Outcome::Corrupt);
  EXPECT_NE(result.message.find("已损坏"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("购买照常进行"), std::string::npos) << result.message;
  EXPECT_TRUE(bought.empty());
  std::vector<EarlierPurchase> earlier;
  EXPECT_EQ(ledger.FindEarlier(LedgerLinesOf({many[5]}), earlier).outcome, LedgerResult::Outcome::Corrupt);
  EXPECT_EQ(ledger.Record(PurchaseOf({many[0]}, PurchaseState::Confirmed, "t2")).outcome,
            LedgerResult::Outcome::Corrupt);
}

TEST(PurchaseLedger, AFileLockedByAnotherProgramIsReportedNotWaitedFor) {
  ScratchDir dir;
  const std::string path = dir / "ledger.sqlite";
  PurchaseLedger ledger;
  ASSERT_TRUE(ledger.Open(path).ok());
  ASSERT_TRUE(ledger.Record(PurchaseOf({kReceivers[0]}, PurchaseState::Confirmed, "t1")).ok());

  SqliteDatabase other;
  ASSERT_TRUE(other.Open(path, 100));
  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));
  const LedgerResult locked = ledger.Record(PurchaseOf({kReceivers[2]}, PurchaseState::Confirmed, "t2"));
  EXPECT_EQ(locked.outcome, LedgerResult::Outcome::Locked);
  EXPECT_NE(locked.message.find("正被另一个程序使用"), std::string::npos) << locked.message;
  // Reading goes on beside the writer.
  std::unordered_set<std::string> bought;
  EXPECT_TRUE(ledger.BoughtOrders({"3871254490128863", "3871254490128864"}, bought).ok());
  EXPECT_EQ(bought, (std::unordered_set<std::string>{"3871254490128863"}));

  ASSERT_TRUE(other.Execute("COMMIT"));
  EXPECT_TRUE(ledger.Record(PurchaseOf({kReceivers[2]}, PurchaseState::Confirmed, "t3")).ok());
}

TEST(PurchaseLedger, AMissingFolderCannotBeOpened) {
  ScratchDir dir;
  PurchaseLedger ledger;
  const LedgerResult opened = ledger.Open(dir / "no-such-folder/ledger.sqlite");
  EXPECT_EQ(opened.outcome, LedgerResult::Outcome::CannotOpen);
  EXPECT_NE(opened.message.find("无法打开购买记录文件"), std::string::npos) << opened.message;
  const LedgerResult neverOpened = PurchaseLedger().Record({});
  EXPECT_EQ(neverOpened.outcome, LedgerResult::Outcome::CannotOpen);
  EXPECT_NE(neverOpened.message.find("购买记录文件没有打开"), std::string::npos) << neverOpened.message;
}

}  // namespace
}  // namespace tessaloy
