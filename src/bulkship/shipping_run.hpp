#pragma once
// The shipping run of the bulk-shipping list: every waiting row consigned in turn, then each consigned
// row checked against the shop's orders that still wait for shipment.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bulkship/placed_orders.hpp"
#include "taobao/consignment.hpp"
#include "taobao/shop_client.hpp"

namespace tessaloy {

// The cells of one list row that the run reads and writes.
struct ShippingRow {
  std::string courier;         // "快递名称"
  std::string trackingNumber;  // "快递单号"
  std::string tradeId;         // "商家订单号", the Taobao order number
  std::string state;           // "发货状态"
};

// The list columns the run reads; it writes the state column only.
inline constexpr int kCourierColumn = 3;
inline constexpr int kTrackingNumberColumn = 4;
inline constexpr int kTradeIdColumn = 5;
inline constexpr int kShipStateColumn = 9;

ShippingRow ShippingRowOf(const ShipListRow& row);

inline constexpr char kNothingToShip[] = "暂无订单需同步";
inline constexpr char kShippingDone[] = "同步完成";
inline constexpr char kShippedState[] = "已发货";
inline constexpr char kNotShippedState[] = "发货未成功，请到淘宝后台核对";

// A row still to be shipped: its state is the fresh list's and it has a tracking number.
bool IsWaitingRow(const ShippingRow& row);

// The shop's order ids still waiting for shipment; nullopt when they could not be read.
using WaitingOrderIds = std::optional<std::unordered_set<std::string>>;

// The ids of the shop's paid orders, read page after page up to the last one. nullopt when a page could not
// be read or answered for another page than asked, or when the host claims more than kMostSoldOrderPages:
// a page missed would make its orders look shipped.
WaitingOrderIds ReadWaitingOrderIds(const std::function<SoldOrdersPage(int page)>& queryPage);

// Waits 200 ms while the window's events run, so the list repaints and the stop button can be pressed.
void PauseBetweenOrders();

struct ShippingCallbacks {
  std::function<ConsignResult(const ConsignmentRecord&)> consign;  // required: without it nothing runs
  std::function<void(std::size_t row)> rowChanged;    // the row's state was just written
  std::function<void(int done, int total)> progress;  // waiting rows handled of those there were at the start
  std::function<bool()> stopRequested;                // asked before each waiting row
  std::function<void()> pause = PauseBetweenOrders;   // after each consigned row
  std::function<WaitingOrderIds()> waitingOrderIds;   // asked once after the run when some post went out
};

struct ShippingSummary {
  bool listEmpty = false;
  int shipped = 0;     // consigned and gone from the shop's waiting orders
  int failed = 0;      // not consigned, or consigned and still waiting in the shop
  int unchecked = 0;   // posted, but the shop's waiting orders could not be read
  int notReached = 0;  // waiting rows left as they were after a stop
  std::string message;  // what the window shows at the end
};

// Consigns every waiting row, top to bottom, over the rows there are at the start; rows that are not
// waiting are passed over without a pause. Then checks the rows whose post went out.
ShippingSummary StartShipping(std::vector<ShippingRow>& rows, const ShippingCallbacks& callbacks);

// Marks each posted row "已发货" when its order no longer waits in the shop and "发货未成功…" when it
// still does; without the shop's waiting orders the rows keep their texts. Adds to the summary's counts.
void CheckShippedRows(std::vector<ShippingRow>& rows, const std::vector<std::size_t>& postedRows,
                      const WaitingOrderIds& stillWaiting, ShippingSummary& summary,
                      const std::function<void(std::size_t row)>& rowChanged = {});

// "暂无订单需同步", "同步完成", or "同步完成" with the counts of shipped, failed and unchecked rows.
std::string ShippingMessage(const ShippingSummary& summary);

}  // namespace tessaloy
