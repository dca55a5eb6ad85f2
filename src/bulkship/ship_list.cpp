/*
 * Keeps the shipping list as plain rows whose state text also decides what may still be posted.
 * Rows start out waiting in ShippingRowsOf, and ApplyConsignments then writes the ledger's
 * knowledge into those that still wait. IsWaitingState reads the text back, and the row tests, the
 * counts and the posting decision build on it, so the wording of the state texts is part of the
 * logic.
 */
#include "bulkship/ship_list.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessaloy {
namespace {

// Written by EarlierFailureState and matched by IsWaitingState; if the two used different wording,
// rows that failed before would no longer count as waiting.
constexpr char kEarlierFailureLead[] = "待同步（上次：";

std::string StageText(const ConsignmentEntry& entry) {
  switch (entry.stage) {
    case ConsignmentStage::Submitted: return kUnsettledReason;
    case ConsignmentStage::Shipped: return kShippedState;
    case ConsignmentStage::Failed: return "未成功：" + entry.reason;
  }
  return "";
}

}  // namespace

std::string EarlierFailureState(const std::string& reason) { return kEarlierFailureLead + reason + "）"; }

std::vector<ShippingRow> ShippingRowsOf(const std::vector<PlacedOrder>& orders) {
  std::vector<ShippingRow> rows;
  rows.reserve(orders.size());
  // Only the order is given: the state takes its waiting default, and the shop stays empty until
  // AssignShops.
  for (const PlacedOrder& order : orders) rows.push_back({.order = order});
  return rows;
}

void AssignShops(std::vector<ShippingRow>& rows, const std::unordered_map<std::string, std::string>& shopOf,
                 const std::string& selectedShop) {
  for (ShippingRow& row : rows) {
    const auto known = shopOf.find(row.order.tradeId);
    // An order recorded with an empty shop name falls back to the selected shop, just like an
    // unknown one.
    row.shop = known != shopOf.end() && !known->second.empty() ? known->second : selectedShop;
  }
}

bool IsWaitingState(const std::string& state) {
  return state == kWaitingShipState || state.starts_with(kEarlierFailureLead);
}

bool IsWaitingRow(const ShippingRow& row) { return IsWaitingState(row.state) && !row.order.trackingNumber.empty(); }

bool WillPost(const ShippingRow& row) { return IsWaitingRow(row) && !IsCancelled(row.order); }

void ApplyConsignments(std::vector<ShippingRow>& rows, const std::vector<ConsignmentEntry>& entries) {
  // Per order: shipped once is shipped; otherwise the latest entry speaks.
  std::unordered_map<std::string, const ConsignmentEntry*> latest;
  std::unordered_set<std::string> shipped;
  for (const ConsignmentEntry& entry : entries) {
    // Later entries overwrite earlier ones, so the entries must come oldest first. The pointers
    // refer into entries, which outlives the map.
    latest[entry.taobaoOrder] = &entry;
    if (entry.stage == ConsignmentStage::Shipped) shipped.insert(entry.taobaoOrder);
  }
  for (ShippingRow& row : rows) {
    // A state already settled is kept, so applying the ledger again cannot undo it.
    if (!IsWaitingState(row.state)) continue;
    const std::string& id = row.order.tradeId;
    if (shipped.contains(id)) {
      row.state = kShippedBeforeState;
      row.unsettled = false;
      continue;
    }
    const auto found = latest.find(id);
    if (found == latest.end()) continue;
    const ConsignmentEntry& entry = *found->second;
    // A last entry of Submitted means the outcome is unknown. The flag is set first because the
    // next line picks the reason by it.
    row.unsettled = entry.stage == ConsignmentStage::Submitted;
    row.state = EarlierFailureState(row.unsettled ? std::string(kUnsettledReason) : entry.reason);
  }
}

std::vector<std::string> TradeIdsOf(const std::vector<ShippingRow>& rows) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const ShippingRow& row : rows) {
    if (!row.order.tradeId.empty() && seen.insert(row.order.tradeId).second) ids.push_back(row.order.tradeId);
  }
  return ids;
}

int RowsToPost(const std::vector<ShippingRow>& rows) {
  // Cancelled rows and rows without a tracking number are left out, so of 5 waiting rows with one
  // of each, 3 are counted.
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), WillPost));
}

std::string RowCountText(const std::vector<ShippingRow>& rows) {
  return "列表中共 " + std::to_string(rows.size()) + " 条订单，待发货 " + std::to_string(RowsToPost(rows)) + " 条";
}

std::string StartShippingQuestion(int rowsToPost) { return "开始发货 " + std::to_string(rowsToPost) + " 单？"; }

void RemoveRows(std::vector<ShippingRow>& rows, std::vector<std::size_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // Erasing from the back keeps the smaller positions valid: {3, 1, 3} becomes {1, 3}, then row 3
  // goes before row 1. A repeat left in would remove the row that moved up.
  for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
    if (*position < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*position));
  }
}

std::string ConsignmentHistoryText(const std::string& tradeId, const std::vector<ConsignmentEntry>& entries) {
  std::string text;
  for (const ConsignmentEntry& entry : entries) {
    if (entry.taobaoOrder != tradeId) continue;
    // Each line brings its own leading break, so the heading can be put in front and an empty text
    // still means no entries.
    text += "\n" + entry.at + "  " + entry.courier + "  " + entry.trackingNumber + "  " + StageText(entry);
  }
  return text.empty() ? text : "淘宝订单 " + tradeId + " 的发货记录：" + text;
}

}  // namespace tessaloy
