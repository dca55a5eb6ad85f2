#pragma once
#include <cstddef>
#include <cstdint>
// The placed-order query of the bulk-shipping window: its time texts, request parameters and list rows.
#include <ctime>
#include <string>
#include <vector>

#include "orders/purchase.hpp"
#include "platform/placed_orders.hpp"

namespace tessaloy {

// A moment as the date, hour and minute boxes give it: wall-clock time in whole minutes, seconds 0.
struct RangeTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;

  friend bool operator==(const RangeTime&, const RangeTime&) = default;
};

// "2026-3-5 9:7:00": every number in plain decimal, no leading zeros.
std::string RangeTimeText(const RangeTime& time);

// The parameters of the query by order number and time range; the three values percent-encoded.
std::string RangeQueryParameters(const std::string& searchKey, const RangeTime& start, const RangeTime& end);

// No usable answer to a query: not the same as a query that found nothing.
inline constexpr char kOrdersUnanswered[] = "查询礼品订单失败：没有得到平台的有效回复，列表保持不变，请稍后再试";

// The parameters that ask for the latest orders.
inline constexpr char kLatestOrdersParameters[] = "end=1&type=tb";

// The start that keeps the range before the end and at most 30 days long; only the start moves.
RangeTime AdjustedStart(const RangeTime& start, const RangeTime& end);

// The text of an order's "order_status": "2", "1" and "0" have one; anything else gives "".
std::string OrderStateText(const std::string& orderStatus);

// What the shop keeper is told when the platform listed more than kMostListedOrders, followed by how many
// it listed.
inline constexpr char kOrdersCut[] = "平台列出的订单超过 20000 个，列表只显示前 20000 个，请缩小时间范围分次查询。平台列出的订单数：";

// "name,mobile,province city district address": the receiver as the list shows it.
std::string ReceiverText(const PlacedOrder& order);

inline bool IsCancelled(const PlacedOrder& order) { return order.orderStatus == "0"; }

// The local wall-clock minute of a moment.
RangeTime RangeTimeOf(std::time_t moment);

// The query for what one purchase placed: from a minute before its request to a minute after its answer.
std::string PurchaseQueryParameters(const PlacedPurchase& purchase);

}  // namespace tessaloy
