#include "orders/purchase.hpp"

#include "orders/gift_price.hpp"

namespace tessaloy {

std::string OrderParameters(const std::string& itemId, const std::string& addressId,
                            const std::string& encodedReceipt) {
  return "type_id=" + itemId + "&delivery=" + addressId + "&receipt=" + encodedReceipt;
}

std::string PurchaseQuestion(int parcels, const std::string& giftName, const std::string& priceText) {
  return "确定购买吗？\n\n礼品：" + giftName + "\n包裹数：" + std::to_string(parcels) + " 单\n合计：" +
         GiftPriceTotal(priceText, parcels) + " 元";
}

std::string PurchaseMessage(const PlatformAnswer& answer) {
  return answer.kind == AnswerKind::Unanswered ? kPurchaseUnanswered : answer.message;
}

}  // namespace tessaloy
