#include "orders/purchase.hpp"

namespace tessaloy {

std::string OrderParameters(const std::string& itemId, const std::string& addressId,
                            const std::string& encodedReceipt) {
  return "type_id=" + itemId + "&delivery=" + addressId + "&receipt=" + encodedReceipt;
}

std::string PurchaseMessage(const PlatformAnswer& answer) {
  return answer.kind == AnswerKind::Unanswered ? kPurchaseUnanswered : answer.message;
}

}  // namespace tessaloy
