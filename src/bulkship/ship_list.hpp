#pragma once
// The bulk-shipping list as data: the placed gift orders with each one's shipping state. The window only
// shows it.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "bulkship/placed_orders.hpp"
#include "orders/purchase_ledger.hpp"

namespace tessaloy {

// The shipping state of a freshly listed row, replaced once the row has been shipped.
inline constexpr char kWaitingShipState[] = "待同步";
inline constexpr char kShippedState[] = "已发货";
// An order the ledger knows as shipped, by an earlier run or an earlier row of this one.
inline constexpr char kShippedBeforeState[] = "已发货（之前）";
inline constexpr char kCancelledState[] = "礼品订单已取消，未发货";
inline constexpr char kNotShippedState[] = "发货未成功，请到淘宝后台核对";

// "待同步（上次：<reason>）": waiting again after a recorded failure.
std::string EarlierFailureState(const std::string& reason);
// The reason an earlier post of the order went out with no checked result.
inline constexpr char kUnsettledReason[] = "已提交，结果未核对";

struct ShippingRow {
  PlacedOrder order;
  std::string state = kWaitingShipState;  // "发货状态"
  // A post for the order went out before and its result was never checked: the shop's waiting orders
  // must say how it ended before the order is posted again.
  bool unsettled = false;
  // The shop the row's Taobao order belongs to, by name; empty: the selected shop (a program with one shop).
  std::string shop;
};

// The list's rows for the orders of an answer, every one waiting.
std::vector<ShippingRow> ShippingRowsOf(const std::vector<PlacedOrder>& orders);

// Waiting: fresh or after a recorded failure.
bool IsWaitingState(const std::string& state);
// A row still to be handled: its state is waiting and it has a tracking number.
bool IsWaitingRow(const ShippingRow& row);
// A waiting row that a run would post (a cancelled gift order is marked instead).
bool WillPost(const ShippingRow& row);

// Gives each row what the ledger knows of its Taobao order: shipped before, or waiting again with the last
// failure's reason, or unsettled. Rows the ledger does not know stay as they are.
void ApplyConsignments(std::vector<ShippingRow>& rows, const std::vector<ConsignmentEntry>& entries);

// Gives each row the shop its Taobao order was fetched from (shopOf, by order number), else the selected one.
void AssignShops(std::vector<ShippingRow>& rows, const std::unordered_map<std::string, std::string>& shopOf,
                 const std::string& selectedShop);

// The Taobao orders of the rows, each once.
std::vector<std::string> TradeIdsOf(const std::vector<ShippingRow>& rows);

// "列表中共 N 条订单，待发货 M 条".
std::string RowCountText(const std::vector<ShippingRow>& rows);
int RowsToPost(const std::vector<ShippingRow>& rows);
// The question before a run: "开始发货 M 单？".
std::string StartShippingQuestion(int rowsToPost);

// Removes the rows at these positions (any order, repeats allowed); the others keep their order.
void RemoveRows(std::vector<ShippingRow>& rows, std::vector<std::size_t> positions);

// "淘宝订单 <id> 的发货记录：" and one line per entry (time, courier, tracking number, result); "" when
// the ledger has none.
std::string ConsignmentHistoryText(const std::string& tradeId, const std::vector<ConsignmentEntry>& entries);

}  // namespace tessaloy
