#include "orders/purchase_review.hpp"

#include "orders/purchase.hpp"

namespace tessaloy {

namespace {

// The listing warning in the text itself, or, for a long list, its count there and the list in the details.
void AddListed(const std::vector<EarlierPurchase>& purchases, const std::string& listed, const char* countedLead,
               std::string& text, std::string& details) {
  if (purchases.size() <= kOrdersListedInline) {
    text += listed;
    return;
  }
  text += "以下 " + std::to_string(purchases.size()) + countedLead + "（订单号见详细信息）";
  if (!details.empty()) details += "\n\n";
  details += listed;
}

}  // namespace

PurchaseReview ReviewPurchase(const std::vector<ListedRow>& rows, const std::vector<EarlierPurchase>& earlier,
                              const std::string& giftName, const std::string& priceText,
                              const std::string& balanceText) {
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
    AddListed(unconfirmed, UnconfirmedWarning(unconfirmed), " 个订单上次购买时没有得到平台的有效回复（未确认），可能已经购买过礼品",
              review.unconfirmedWarning, review.unconfirmedDetails);
    review.unconfirmedWarning += "\n请先到网页版会员中心查看这些订单，确认没有购买后再继续。";
  }
  if (!uncheckedNow.empty()) {
    AddListed(uncheckedNow, BoughtBeforeWarning(uncheckedNow), " 个订单已经购买过礼品", review.question, review.details);
    review.question += "\n这些行已取消勾选，本次不会购买；如确要再次购买，请重新勾选后再点击“购买当前类型”。\n\n";
  }
  if (!boughtAgain.empty()) {
    AddListed(boughtAgain, BoughtBeforeWarning(boughtAgain), " 个订单已经购买过礼品", review.question, review.details);
    review.question += "\n这些行已重新勾选，将再次购买。\n\n";
  }
  review.question += PurchaseQuestion(static_cast<int>(review.chosen.size()), giftName, priceText, balanceText);
  return review;
}

}  // namespace tessaloy
