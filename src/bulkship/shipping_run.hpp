#pragma once
// The shipping run of the bulk-shipping list: every waiting row consigned in turn, then each consigned
// row checked against the shop's orders that still wait for shipment.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bulkship/ship_list.hpp"
#include "orders/purchase_ledger.hpp"
#include "taobao/consignment.hpp"
#include "taobao/shop_client.hpp"

namespace tessaloy {

inline constexpr char kNothingToShip[] = "暂无订单需同步";
inline constexpr char kShippingDone[] = "同步完成";
// An earlier post whose result could not be checked now either: not posted again until it can be.
inline constexpr char kUnsettledState[] = "上次发货的结果无法核对，未再次发货，请到淘宝后台核对";

// The shop's order ids still waiting for shipment; nullopt when they could not be read.
using WaitingOrderIds = std::optional<std::unordered_set<std::string>>;

// The ids of the shop's paid orders, read page after page up to the last one. nullopt when a page could not
// be read or answered for another page than asked, or when the host claims more than kMostSoldOrderPages:
// a page missed would make its orders look shipped.
WaitingOrderIds ReadWaitingOrderIds(const std::function<SoldOrdersPage(int page)>& queryPage);

inline constexpr int kPauseBetweenOrdersMs = 200;
// What the ledger keeps for an order whose consign page was stopped before anything was posted.
inline constexpr char kStoppedBeforePostReason[] = "已停止，未发货";

// Waits kPauseBetweenOrdersMs while the window's events run, so the list repaints and the stop button can be
// pressed. A run off the UI thread gives a plain stoppable wait instead.
void PauseBetweenOrders();

// The session of a row's shop among every signed-in shop, the selected one first; a row without a shop goes
// through the selected one. nullptr when no signed-in shop has that name (it was removed since).
const ShopSession* SessionOfShop(const std::vector<ShopSession>& shops, const std::string& shop);

// Each callback that reaches the shop is given the row's shop (ShippingRow::shop).
struct ShippingCallbacks {
  // Required: without it nothing runs.
  std::function<ConsignResult(const std::string& shop, const ConsignmentRecord&)> consign;
  std::function<void(std::size_t row)> rowChanged;    // the row's state was just written
  std::function<void(int done, int total)> progress;  // waiting rows handled of those there were at the start
  std::function<bool()> stopRequested;                // asked before each waiting row
  std::function<void()> pause = PauseBetweenOrders;   // after each consigned row
  // Asked after the run for each shop some post went to, and before it for each shop with an earlier post
  // never checked.
  std::function<WaitingOrderIds(const std::string& shop)> waitingOrderIds;
  // The ledger: "已提交" before each consignment, then how it ended. Done when it returns.
  std::function<void(const ConsignmentEntry&)> note;
};

struct ShippingSummary {
  bool listEmpty = false;
  int shipped = 0;     // consigned and gone from the shop's waiting orders
  int failed = 0;      // not consigned, refused, or consigned and still waiting in the shop
  int unchecked = 0;   // posted, but the shop's waiting orders could not be read
  int notReached = 0;  // waiting rows left as they were after a stop
  int noTrackingNumber = 0;  // waiting rows passed over: the courier has not issued a number yet
  std::string message;  // what the window shows at the end
};

// Consigns every waiting row, top to bottom, over the rows there are at the start, each through its own
// shop; rows that are not waiting are passed over without a pause, a cancelled gift order is marked and not
// posted, and a second row for an order posted in this run waits for that post's result. Once a named shop's
// session is found ended, its rows say so (ShopExpiredText) and are not sent; the other shops' rows go on.
// Then checks the rows whose post went out, shop by shop, also after a stop. A stop during a consign page
// leaves its row as it was, not reached; a post cut by a stop went out: the check calls it shipped once the
// order has left the shop's waiting orders, and otherwise leaves it unchecked (it may still arrive), so the
// next run asks the shop before posting again.
ShippingSummary StartShipping(std::vector<ShippingRow>& rows, const ShippingCallbacks& callbacks);

// Marks each posted row "已发货" when its order no longer waits in the shop and "发货未成功…" when it
// still does; without the shop's waiting orders the rows keep their texts. Adds to the summary's counts and
// notes each settled row.
void CheckShippedRows(std::vector<ShippingRow>& rows, const std::vector<std::size_t>& postedRows,
                      const WaitingOrderIds& stillWaiting, ShippingSummary& summary,
                      const std::function<void(std::size_t row)>& rowChanged = {},
                      const std::function<void(const ConsignmentEntry&)>& note = {});

// "暂无订单需同步", "同步完成", or "同步完成" (after a stop "已停止发货：…") with the counts of shipped, failed and unchecked rows and
// of those without a tracking number.
std::string ShippingMessage(const ShippingSummary& summary);

}  // namespace tessaloy
