#pragma once
// The purchase of the checked rows, as one run of steps: the checks, the ledger's look-up and the
// confirmation, the order request, the ledger's record, and only then what changes the receiver box.
// The window carries out each step through a callback.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orders/checked_address_list.hpp"
#include "orders/member_lists.hpp"
#include "orders/purchase.hpp"
#include "orders/purchase_ledger.hpp"
#include "platform/platform_answer.hpp"

namespace tessaloy {

// What the shop keeper chose: nullopt where the combo box has no selection.
struct PurchaseChoice {
  std::optional<GiftEntry> gift;
  std::optional<SenderAddressEntry> sender;
  std::string balance;  // the member's balance as the platform gave it; "" when unknown
};

struct PurchaseCallbacks {
  std::function<void(const std::string& text, const std::string& details)> warn;
  std::function<void(const std::string& text)> inform;
  std::function<bool(const std::string& question, const std::string& details)> ask;  // yes: buy
  // The ledger's earlier purchases of these lines; a failure only costs the warnings.
  std::function<LedgerResult(const std::vector<LedgerLine>& lines, std::vector<EarlierPurchase>& earlier)> findEarlier;
  std::function<void()> marksChanged;  // rows bought before were unchecked
  std::function<PlatformAnswer(const std::string& orderParameters)> placeOrder;  // required
  std::function<LedgerResult(const Purchase& purchase)> record;
  // The order went through and the list is empty now: the bought lines leave the receiver box.
  std::function<void(const std::vector<ReceiverAddress>& bought)> bought;
  std::function<void()> refreshBalance;
  std::function<void(const PlacedPurchase& placed)> openBulkShipping;
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

// Runs the purchase of the list's checked rows. A placed or unanswered order is recorded in the ledger
// before anything else happens, so that nothing after the answer can leave a purchase out; only an
// accepted order empties the list and goes on to the bulk-shipping window.
void RunPurchase(CheckedAddressList& list, const PurchaseChoice& choice, const PurchaseCallbacks& callbacks);

}  // namespace tessaloy
