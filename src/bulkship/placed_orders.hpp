#pragma once
// The placed-order query of the bulk-shipping window: its time texts, request parameters and list rows.
#include <array>
#include <string>

namespace tessaloy {

class JsonDocument;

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

// The shipping state of a freshly listed row, replaced once the row has been shipped.
inline constexpr char kWaitingShipState[] = "待同步";

inline constexpr int kShipListColumns = 10;
using ShipListRow = std::array<std::string, kShipListColumns>;

// The headers of the order list.
const ShipListRow& ShipListHeaders();

// The cells of one order's row; rowNumber is 1-based. A missing member gives an empty cell.
ShipListRow ShipListRowOf(const JsonDocument& order, int rowNumber);

}  // namespace tessaloy
