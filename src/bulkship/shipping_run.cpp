#include "bulkship/shipping_run.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <unordered_map>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {

constexpr char kStillWaitingReason[] = "发货后订单仍在淘宝待发货订单中";

ConsignmentEntry EntryOf(const ShippingRow& row, ConsignmentStage stage, std::string reason = {}) {
  return {row.order.tradeId, row.order.courier, row.order.trackingNumber, stage, std::move(reason),
          LedgerTimeText(std::time(nullptr))};
}

// A row the run handles: waiting with a tracking number, or a cancelled gift order still shown waiting.
bool Reached(const ShippingRow& row) {
  return IsWaitingRow(row) || (IsWaitingState(row.state) && IsCancelled(row.order));
}

// Why a consignment that did not go out, or was refused, failed: what the ledger keeps.
std::string FailureReason(const ConsignResult& result) {
  return result.outcome == ConsignResult::Outcome::Refused ? result.reason : ConsignRowText(result);
}

}  // namespace

const ShopSession* SessionOfShop(const std::vector<ShopSession>& shops, const std::string& shop) {
  if (shop.empty()) return shops.empty() ? nullptr : &shops.front();
  const auto found = std::find_if(shops.begin(), shops.end(), [&](const ShopSession& s) { return s.shopName == shop; });
  return found == shops.end() ? nullptr : &*found;
}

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
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kPauseBetweenOrdersMs);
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
  const auto note = [&](const ConsignmentEntry& entry) {
    if (callbacks.note && !entry.taobaoOrder.empty()) callbacks.note(entry);
  };
  const auto changed = [&](std::size_t i) {
    if (callbacks.rowChanged) callbacks.rowChanged(i);
  };
  const auto waitingIn = [&](const std::string& shop) {
    return callbacks.waitingOrderIds ? callbacks.waitingOrderIds(shop) : std::nullopt;
  };
  // The shops of these rows, each once, in the rows' order.
  const auto shopsOf = [&](const std::vector<std::size_t>& indexes) {
    std::vector<std::string> shops;
    for (const std::size_t i : indexes)
      if (i < rows.size() && std::find(shops.begin(), shops.end(), rows[i].shop) == shops.end())
        shops.push_back(rows[i].shop);
    return shops;
  };
  // Rows that appear while the run lets events run wait for the next run.
  const std::size_t count = rows.size();
  int total = 0;
  bool unsettled = false;
  for (std::size_t i = 0; i < count; ++i) {
    const ShippingRow& row = rows[i];
    total += Reached(row) ? 1 : 0;
    unsettled = unsettled || (IsWaitingRow(row) && row.unsettled);
    if (IsWaitingState(row.state) && row.order.trackingNumber.empty() && !IsCancelled(row.order))
      ++summary.noTrackingNumber;
  }

  int done = 0;
  if (callbacks.progress) callbacks.progress(done, total);
  // An earlier post never checked (the program ended before its look at the shop): the shop says first
  // whether it took, so that nothing is posted twice.
  if (unsettled) {
    std::vector<std::size_t> unsettledRows;
    for (std::size_t i = 0; i < count; ++i)
      if (IsWaitingRow(rows[i]) && rows[i].unsettled) unsettledRows.push_back(i);
    std::unordered_map<std::string, WaitingOrderIds> waitingOf;
    for (const std::string& shop : shopsOf(unsettledRows)) waitingOf[shop] = waitingIn(shop);
    for (const std::size_t i : unsettledRows) {
      ShippingRow& row = rows[i];
      const WaitingOrderIds& stillWaiting = waitingOf[row.shop];
      if (!stillWaiting) {
        row.state = kUnsettledState;
        ++summary.unchecked;
      } else if (!stillWaiting->contains(row.order.tradeId)) {
        row.state = kShippedState;
        row.unsettled = false;
        ++summary.shipped;
        note(EntryOf(row, ConsignmentStage::Shipped));
      } else {
        row.unsettled = false;
        note(EntryOf(row, ConsignmentStage::Failed, kStillWaitingReason));
        continue;  // posted again below
      }
      changed(i);
      ++done;
    }
    if (callbacks.progress) callbacks.progress(done, total);
  }

  std::vector<std::size_t> posted;
  std::unordered_set<std::size_t> cut;                       // posted rows whose post a stop cut short
  std::unordered_map<std::string, std::size_t> postedOrder;  // order -> its posted row
  std::vector<std::size_t> repeats;                          // later rows of an order posted in this run
  std::unordered_set<std::string> expiredShops;              // named shops whose session was found ended
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
    if (!Reached(rows[i]) || rows[i].unsettled) continue;
    if (callbacks.stopRequested && callbacks.stopRequested()) {
      summary.notReached = total - done;
      break;
    }
    if (IsCancelled(rows[i].order)) {
      rows[i].state = kCancelledState;
      ++summary.failed;
    } else if (postedOrder.contains(rows[i].order.tradeId)) {
      repeats.push_back(i);
    } else if (expiredShops.contains(rows[i].shop)) {
      rows[i].state = ShopExpiredText(rows[i].shop);
      ++summary.failed;
      note(EntryOf(rows[i], ConsignmentStage::Failed, rows[i].state));
    } else {
      const PlacedOrder& order = rows[i].order;
      const ConsignmentRecord record{order.courier, order.trackingNumber, order.tradeId, order.receiverName,
                                     order.receiverMobile};
      note(EntryOf(rows[i], ConsignmentStage::Submitted));
      const std::string shop = rows[i].shop;
      const ConsignResult result = callbacks.consign(shop, record);
      if (i >= rows.size()) break;
      if (result.outcome == ConsignResult::Outcome::Stopped) {
        // Nothing went out: the row waits as it did, for the next run.
        note(EntryOf(rows[i], ConsignmentStage::Failed, kStoppedBeforePostReason));
        summary.notReached = total - done;
        break;
      }
      const bool expired = result.outcome == ConsignResult::Outcome::SessionExpired && !shop.empty();
      if (expired) expiredShops.insert(shop);
      rows[i].state = expired ? ShopExpiredText(shop) : ConsignRowText(result);
      if (ConsignPostSent(result.outcome)) {
        posted.push_back(i);
        postedOrder.emplace(order.tradeId, i);
        if (result.outcome == ConsignResult::Outcome::PostStopped) cut.insert(i);
      } else {
        ++summary.failed;
        note(EntryOf(rows[i], ConsignmentStage::Failed, expired ? rows[i].state : FailureReason(result)));
      }
      changed(i);
      ++done;
      if (callbacks.progress) callbacks.progress(done, total);
      if (callbacks.pause) callbacks.pause();
      continue;
    }
    changed(i);
    ++done;
    if (callbacks.progress) callbacks.progress(done, total);
  }

  // Each shop is asked for its own waiting orders, about the rows posted to it.
  for (const std::string& shop : shopsOf(posted)) {
    const WaitingOrderIds stillWaiting = waitingIn(shop);
    std::vector<std::size_t> postedHere;
    for (const std::size_t i : posted) {
      if (i >= rows.size() || rows[i].shop != shop) continue;
      // A cut post still waiting may yet arrive: it stays "已提交" in the ledger, asked about first next time.
      if (cut.contains(i) && stillWaiting && stillWaiting->contains(rows[i].order.tradeId)) {
        ++summary.unchecked;
        continue;
      }
      postedHere.push_back(i);
    }
    CheckShippedRows(rows, postedHere, stillWaiting, summary, callbacks.rowChanged, callbacks.note);
  }
  for (const std::size_t i : repeats) {
    const std::size_t first = postedOrder.at(rows[i].order.tradeId);
    if (rows[first].state != kShippedState) continue;  // still waiting: the next run tries it
    rows[i].state = kShippedBeforeState;
    changed(i);
  }
  summary.message = ShippingMessage(summary);
  return summary;
}

void CheckShippedRows(std::vector<ShippingRow>& rows, const std::vector<std::size_t>& postedRows,
                      const WaitingOrderIds& stillWaiting, ShippingSummary& summary,
                      const std::function<void(std::size_t row)>& rowChanged,
                      const std::function<void(const ConsignmentEntry&)>& note) {
  for (const std::size_t i : postedRows) {
    if (i >= rows.size()) continue;
    if (!stillWaiting) {
      ++summary.unchecked;  // stays "已提交" in the ledger: the next run asks the shop first
      continue;
    }
    const bool shipped = !stillWaiting->contains(rows[i].order.tradeId);
    rows[i].state = shipped ? kShippedState : kNotShippedState;
    ++(shipped ? summary.shipped : summary.failed);
    if (note) {
      note(EntryOf(rows[i], shipped ? ConsignmentStage::Shipped : ConsignmentStage::Failed,
                   shipped ? std::string() : kStillWaitingReason));
    }
    if (rowChanged) rowChanged(i);
  }
}

std::string ShippingMessage(const ShippingSummary& summary) {
  if (summary.listEmpty) return kNothingToShip;
  const int handled = summary.shipped + summary.failed + summary.unchecked;
  if (handled == 0 && summary.notReached == 0 && summary.noTrackingNumber == 0) return kShippingDone;
  // A stopped run says so first: it is not done.
  std::string message = summary.notReached > 0 ? "已停止发货：已处理 " + std::to_string(handled) + " 单，未处理 " +
                                                     std::to_string(summary.notReached) + " 单"
                                               : std::string(kShippingDone);
  message += "\n已发货 " + std::to_string(summary.shipped) + " 单，发货未成功 " + std::to_string(summary.failed) +
             " 单，未核对 " + std::to_string(summary.unchecked) + " 单";
  if (summary.noTrackingNumber > 0) message += "，" + std::to_string(summary.noTrackingNumber) + " 单尚未出单号";
  return message;
}

}  // namespace tessaloy
