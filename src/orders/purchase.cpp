#include "orders/purchase.hpp"

#include <charconv>
#include <optional>
#include <system_error>

#include "orders/gift_price.hpp"

namespace tessaloy {

std::string OrderParameters(const std::string& itemId, const std::string& addressId,
                            const std::string& encodedReceipt) {
  return "type_id=" + itemId + "&delivery=" + addressId + "&receipt=" + encodedReceipt;
}

namespace {
// The text's leading decimal number; nothing when it does not begin with one.
std::optional<double> LeadingNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}
}  // namespace

std::string PurchaseQuestion(int parcels, const std::string& giftName, const std::string& priceText,
                             const std::string& balanceText) {
  const std::string total = GiftPriceTotal(priceText, parcels);
  std::string question = "确定购买吗？\n\n礼品：" + giftName + "\n包裹数：" + std::to_string(parcels) +
                         " 单\n合计：" + total + " 元";
  if (balanceText.empty()) return question;
  question += "\n余额：" + balanceText + " 元";
  const std::optional<double> balance = LeadingNumber(balanceText);
  const std::optional<double> sum = LeadingNumber(total);
  if (balance && sum && *sum > *balance + 1e-9) question += "\n\n合计超过余额，平台会拒绝这笔订单，请先充值或减少包裹数。";
  return question;
}

std::string PurchaseMessage(const PlatformAnswer& answer) {
  return answer.kind == AnswerKind::Unanswered ? kPurchaseUnanswered : answer.message;
}

}  // namespace tessaloy
