#include "platform/placed_orders.hpp"

#include <algorithm>

#include "platform/platform_answer.hpp"
#include "support/json_document.hpp"

namespace tessaloy {

PlacedOrder PlacedOrderOf(const JsonDocument& order) {
  const auto text = [&order](const char* member) { return order.GetText(member); };
  return PlacedOrder{
      .orderNo = text("order_no"),
      .gift = text("lipin"),
      .courier = text("kuadi"),
      .trackingNumber = text("note_no"),
      .tradeId = text("rec_zipcode"),
      .receiverName = text("rec_name"),
      .receiverMobile = text("rec_mobile"),
      .province = text("rec_province"),
      .city = text("rec_city"),
      .district = text("rec_district"),
      .address = text("rec_address"),
      .orderTime = text("order_time"),
      .orderStatus = text("order_status"),
  };
}

std::vector<PlacedOrder> PlacedOrdersOf(const JsonDocument& list, std::size_t most) {
  std::vector<PlacedOrder> orders;
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(list.Count(""), 0)), most);
  orders.reserve(count);
  for (std::size_t index = 0; index < count; ++index)
    orders.push_back(PlacedOrderOf(list.ElementDocument(static_cast<int>(index), "")));
  return orders;
}

PlacedOrdersAnswer ReadPlacedOrders(const JsonDocument& answer) {
  if (ReadPlatformAnswer(answer).kind == AnswerKind::Unanswered) return {};
  const JsonDocument list = answer.SubDocument("list");
  return {true, PlacedOrdersOf(list, kMostListedOrders), static_cast<std::size_t>(std::max(list.Count(""), 0))};
}

}  // namespace tessaloy
