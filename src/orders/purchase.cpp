#include "orders/purchase.hpp"

namespace tessaloy {

std::string OrderParameters(const std::string& itemId, const std::string& addressId,
                            const std::string& encodedReceipt) {
  return "type_id=" + itemId + "&delivery=" + addressId + "&receipt=" + encodedReceipt;
}

AnswerKind JudgeAnswer(const std::string& status, const std::string& msg) {
  if (status == "1") return AnswerKind::Accepted;
  return status.empty() && msg.empty() ? AnswerKind::Unanswered : AnswerKind::Refused;
}

std::string PurchaseMessage(const std::string& status, const std::string& msg) {
  return JudgeAnswer(status, msg) == AnswerKind::Unanswered ? kPurchaseUnanswered : msg;
}

}  // namespace tessaloy
