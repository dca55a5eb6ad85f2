#include "orders/purchase_run.hpp"

#include <utility>

#include "orders/purchase_review.hpp"
#include "support/http_text.hpp"

namespace tessaloy {

namespace {
template <typename F, typename... Args>
void Call(const F& f, Args&&... args) {
  if (f) f(std::forward<Args>(args)...);
}
}  // namespace

void RunPurchase(CheckedAddressList& list, const PurchaseChoice& choice, const PurchaseCallbacks& callbacks) {
  const PurchaseCallbacks& c = callbacks;
  if (!choice.gift) return Call(c.warn, kChooseGiftFirst, "");
  if (!choice.sender) return Call(c.warn, kChooseSenderFirst, "");
  if (list.Empty()) return Call(c.warn, kCheckAddressesFirst, "");
  if (!c.placeOrder) return;
  const GiftEntry& gift = *choice.gift;

  // The ledger only ever warns: a ledger that cannot be read says so, and the purchase goes on without it.
  std::vector<EarlierPurchase> earlier;
  if (c.findEarlier) {
    const LedgerResult looked = c.findEarlier(LedgerLinesOf(list.Receivers()), earlier);
    if (!looked.ok()) Call(c.warn, looked.message, "");
  }
  const PurchaseReview review = ReviewPurchase(list.Rows(), earlier, gift.caption, gift.price, choice.balance);
  list.MarkAsBought(review.uncheck);
  if (!review.uncheck.empty()) Call(c.marksChanged);
  if (!review.unconfirmedWarning.empty()) Call(c.warn, review.unconfirmedWarning, review.unconfirmedDetails);
  if (!c.ask || !c.ask(review.question, review.details)) return;

  const std::vector<ReceiverAddress>& chosen = review.chosen;
  PlacedPurchase placed{.parcels = static_cast<int>(chosen.size()), .requestedAt = c.now()};
  const PlatformAnswer answer = c.placeOrder(
      OrderParameters(gift.itemId, choice.sender->addressId, EncodeParam(ReceiverLinesText(chosen))));
  placed.answeredAt = c.now();
  LedgerResult recorded;
  if (const std::optional<PurchaseState> state = LedgerStateFor(answer.kind); state && c.record)
    recorded = c.record({LedgerLinesOf(chosen), gift.caption, LedgerTimeText(c.now()), *state});
  if (!answer.Accepted()) {
    Call(c.warn, PurchaseMessage(answer), "");
    if (!recorded.ok()) Call(c.warn, recorded.message, "");
    return;
  }
  Call(c.inform, PurchaseMessage(answer));
  if (!recorded.ok()) Call(c.warn, recorded.message, "");
  // Only the bought lines leave the box: unchecked rows and lines after a bad one stay for the next round.
  list.Clear();
  Call(c.bought, chosen);
  Call(c.refreshBalance);
  Call(c.openBulkShipping, placed);
}

}  // namespace tessaloy
