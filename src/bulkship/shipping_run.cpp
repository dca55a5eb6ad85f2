#include "bulkship/shipping_run.hpp"

#include <chrono>
#include <thread>

#include "support/event_pump.hpp"

namespace tessaloy {

ShippingRow ShippingRowOf(const ShipListRow& row) {
  return {row[kCourierColumn], row[kTrackingNumberColumn], row[kTradeIdColumn], row[kShipStateColumn]};
}

bool IsWaitingRow(const ShippingRow& row) { return row.state == kWaitingShipState && !row.trackingNumber.empty(); }

WaitingOrderIds ReadWaitingOrderIds(const std::function<SoldOrdersPage(int page)>& queryPage) {
  std::unordered_set<std::string> ids;
  // Past the page bound the list is not known whole: the rows stay unchecked rather than look shipped.
  for (int page = 1; page <= kMostSoldOrderPages; ++page) {
    const SoldOrdersPage answer = queryPage(page);
    if (!answer.valid || answer.currentPage != page) return std::nullopt;
    ids.insert(answer.orderIds.begin(), answer.orderIds.end());
    if (page >= answer.totalPage) return ids;
  }
  return std::nullopt;
}

void PauseBetweenOrders() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < end) {
    PumpEvents(PumpMode::LetEventsRun);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

ShippingSummary StartShipping(std::vector<ShippingRow>& rows, const ShippingCallbacks& callbacks) {
  ShippingSummary summary;
  if (!callbacks.consign) return summary;
  if (rows.empty()) {
    summary.listEmpty = true;
    summary.message = ShippingMessage(summary);
    return summary;
  }
  // Rows that appear while the run lets events run wait for the next run.
  const std::size_t count = rows.size();
  int total = 0;
  for (std::size_t i = 0; i < count; ++i) total += IsWaitingRow(rows[i]) ? 1 : 0;

  int done = 0;
  std::vector<std::size_t> posted;
  if (callbacks.progress) callbacks.progress(done, total);
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
    if (!IsWaitingRow(rows[i])) continue;
    if (callbacks.stopRequested && callbacks.stopRequested()) {
      summary.notReached = total - done;
      break;
    }
    const ConsignmentRecord record{rows[i].courier, rows[i].trackingNumber, rows[i].tradeId};
    const ConsignResult result = callbacks.consign(record);
    if (i >= rows.size()) break;
    rows[i].state = ConsignRowText(result);
    if (ConsignPostSent(result.outcome)) {
      posted.push_back(i);
    } else {
      ++summary.failed;
    }
    if (callbacks.rowChanged) callbacks.rowChanged(i);
    ++done;
    if (callbacks.progress) callbacks.progress(done, total);
    if (callbacks.pause) callbacks.pause();
  }

  if (!posted.empty()) {
    const WaitingOrderIds stillWaiting = callbacks.waitingOrderIds ? callbacks.waitingOrderIds() : std::nullopt;
    CheckShippedRows(rows, posted, stillWaiting, summary, callbacks.rowChanged);
  }
  summary.message = ShippingMessage(summary);
  return summary;
}

void CheckShippedRows(std::vector<ShippingRow>& rows, const std::vector<std::size_t>& postedRows,
                      const WaitingOrderIds& stillWaiting, ShippingSummary& summary,
                      const std::function<void(std::size_t row)>& rowChanged) {
  for (const std::size_t i : postedRows) {
    if (i >= rows.size()) continue;
    if (!stillWaiting) {
      ++summary.unchecked;
      continue;
    }
    const bool shipped = !stillWaiting->contains(rows[i].tradeId);
    rows[i].state = shipped ? kShippedState : kNotShippedState;
    ++(shipped ? summary.shipped : summary.failed);
    if (rowChanged) rowChanged(i);
  }
}

std::string ShippingMessage(const ShippingSummary& summary) {
  if (summary.listEmpty) return kNothingToShip;
  const int handled = summary.shipped + summary.failed + summary.unchecked;
  if (handled == 0 && summary.notReached == 0) return kShippingDone;
  std::string message = std::string(kShippingDone) + "\n已发货 " + std::to_string(summary.shipped) + " 单，发货未成功 " +
                        std::to_string(summary.failed) + " 单，未核对 " + std::to_string(summary.unchecked) + " 单";
  if (summary.notReached > 0) message += "，已停止，未处理 " + std::to_string(summary.notReached) + " 单";
  return message;
}

}  // namespace tessaloy
