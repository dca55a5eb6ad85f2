#include "orders/purchase_review.hpp"

#include "orders/purchase.hpp"

namespace tessaloy {

PurchaseReview ReviewPurchase(const std::vector<ListedRow>& rows, const std::vector<EarlierPurchase>& earlier,
                              const std::string& giftName, const std::string& priceText) {
  PurchaseReview review;
  std::vector<bool> leftOut(rows.size(), false);
  std::vector<EarlierPurchase> uncheckedNow, boughtAgain, unconfirmed;
  for (const EarlierPurchase& purchase : earlier) {
    if (purchase.index >= rows.size() || !rows[purchase.index].checked) continue;
    if (purchase.state == PurchaseState::Unconfirmed) {
      unconfirmed.push_back(purchase);
    } else if (rows[purchase.index].shownAsBought) {
      boughtAgain.push_back(purchase);
    } else {
      uncheckedNow.push_back(purchase);
      review.uncheck.push_back(purchase.index);
      leftOut[purchase.index] = true;
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].checked && !leftOut[i]) review.chosen.push_back(rows[i].receiver);
  }

  if (!unconfirmed.empty()) {
    review.unconfirmedWarning = UnconfirmedWarning(unconfirmed) +
                                "\n请先到网页版会员中心查看这些订单，确认没有购买后再继续。";
  }
  if (!uncheckedNow.empty()) {
    review.question += BoughtBeforeWarning(uncheckedNow) +
                       "\n这些行已取消勾选，本次不会购买；如确要再次购买，请重新勾选后再点击“购买当前类型”。\n\n";
  }
  if (!boughtAgain.empty()) {
    review.question += BoughtBeforeWarning(boughtAgain) + "\n这些行已重新勾选，将再次购买。\n\n";
  }
  review.question += PurchaseQuestion(static_cast<int>(review.chosen.size()), giftName, priceText);
  return review;
}

}  // namespace tessaloy
