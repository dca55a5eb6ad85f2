#include "bulkship/ship_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaloy {
namespace {

ShippingRow Row(std::string tradeId, std::string trackingNumber = "YT1", std::string status = "2") {
  return {.order = {.trackingNumber = std::move(trackingNumber), .tradeId = std::move(tradeId),
                    .orderStatus = std::move(status)}};
}

std::vector<std::string> States(const std::vector<ShippingRow>& rows) {
  std::vector<std::string> states;
  for (const ShippingRow& row : rows) states.push_back(row.state + (row.unsettled ? " [unsettled]" : ""));
  return states;
}

// A shipped entry wins over every later one; otherwise the latest entry speaks; unknown orders stay fresh.
TEST(ApplyConsignments, GivesEachRowWhatTheLedgerKnowsOfItsOrder) {
  std::vector<ShippingRow> rows{Row("101"), Row("102"), Row("103"), Row("104"), Row("101", "YT2"), Row("105")};
  rows[5].state = "收件人与淘宝订单不符，未发货";  // handled in this window already: kept
  const std::vector<ConsignmentEntry> entries{
      {"101", "YTO", "YT1", ConsignmentStage::Shipped, "", "t1"},
      {"101", "YTO", "YT1", ConsignmentStage::Failed, "该订单已发货，不能重复发货", "t2"},
      {"102", "YTO", "YT1", ConsignmentStage::Submitted, "", "t3"},
      {"102", "YTO", "YT1", ConsignmentStage::Failed, "发货后订单仍在淘宝待发货订单中", "t4"},
      {"103", "YTO", "YT1", ConsignmentStage::Failed, "x", "t5"},
      {"103", "YTO", "YT1", ConsignmentStage::Submitted, "", "t6"},
      {"105", "YTO", "YT1", ConsignmentStage::Shipped, "", "t7"},
  };
  ApplyConsignments(rows, entries);
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货（之前）", "待同步（上次：发货后订单仍在淘宝待发货订单中）",
                                                    "待同步（上次：已提交，结果未核对） [unsettled]", "待同步",
                                                    "已发货（之前）", "收件人与淘宝订单不符，未发货"}));
  // A recorded failure waits again; shipped rows and handled ones do not.
  EXPECT_EQ(RowsToPost(rows), 3);
  EXPECT_EQ(RowCountText(rows), "列表中共 6 条订单，待发货 3 条");
  EXPECT_EQ(StartShippingQuestion(3), "开始发货 3 单？");
}

TEST(RowsToPost, LeavesOutRowsWithoutANumberCancelledOrdersAndHandledRows) {
  std::vector<ShippingRow> rows{Row("101"), Row("102", ""), Row("103", "YT3", "0"), Row("104")};
  rows[3].state = "已发货";
  EXPECT_EQ(RowsToPost(rows), 1);
  EXPECT_TRUE(IsWaitingRow(rows[2]));  // a run reaches the cancelled row to mark it
  EXPECT_FALSE(WillPost(rows[2]));
}

TEST(RemoveRows, TakesOutThePositionsGivenInAnyOrderAndKeepsTheRest) {
  std::vector<ShippingRow> rows{Row("1"), Row("2"), Row("3"), Row("4")};
  RemoveRows(rows, {2, 0, 2, 9});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].order.tradeId, "2");
  EXPECT_EQ(rows[1].order.tradeId, "4");
  EXPECT_EQ(TradeIdsOf({Row("7"), Row(""), Row("7"), Row("8")}), (std::vector<std::string>{"7", "8"}));
}

TEST(ConsignmentHistoryText, ListsTheOrdersEntriesOnly) {
  const std::vector<ConsignmentEntry> entries{
      {"101", "YTO", "YT1", ConsignmentStage::Failed, "该订单已发货，不能重复发货", "2026-12-31 09:00:00"},
      {"102", "ZTO", "731", ConsignmentStage::Shipped, "", "2026-12-31 09:01:00"},
      {"101", "YTO", "YT1", ConsignmentStage::Shipped, "", "2026-12-31 09:02:00"},
  };
  EXPECT_EQ(ConsignmentHistoryText("101", entries),
            "淘宝订单 101 的发货记录：\n2026-12-31 09:00:00  YTO  YT1  未成功：该订单已发货，不能重复发货"
            "\n2026-12-31 09:02:00  YTO  YT1  已发货");
  EXPECT_EQ(ConsignmentHistoryText("999", entries), "");
}

}  // namespace
}  // namespace tessaloy
