#pragma once
// Before a purchase: what the ledger's earlier purchases mean for the rows of the checked-address list.
// Rows bought before are left out once, with the reason in the confirmation; a row the shop keeper checks
// again after that is bought on purpose.
#include <cstddef>
#include <string>
#include <vector>

#include "orders/checked_address_list.hpp"
#include "orders/purchase_ledger.hpp"
#include "orders/receiver_address.hpp"

namespace tessaloy {

struct PurchaseReview {
  std::vector<std::size_t> uncheck;      // rows bought before and not shown yet: unchecked, marked as shown
  std::vector<ReceiverAddress> chosen;   // the checked rows once those are unchecked, top to bottom
  std::string unconfirmedWarning;        // shown first: checked rows whose earlier answer was lost; "" if none
  std::string unconfirmedDetails;        // its long list of orders, for the box's details area; "" if short
  std::string question;                  // the one confirmation: rows bought before, then the purchase question
  std::string details;                   // long lists of rows bought before, for the details area; "" if short
};

// Lists of more orders than this go to the box's details area, so that the question stays in view.
inline constexpr std::size_t kOrdersListedInline = 10;

// `earlier` as FindEarlier gives it for the ledger lines of all rows (checked or not) in list order, so
// that an earlier purchase's index is its row; empty when the ledger could not be read.
// balanceText: the member's balance as the platform gave it ("" when unknown).
PurchaseReview ReviewPurchase(const std::vector<ListedRow>& rows, const std::vector<EarlierPurchase>& earlier,
                              const std::string& giftName, const std::string& priceText,
                              const std::string& balanceText);

}  // namespace tessaloy
