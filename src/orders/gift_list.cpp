#include "orders/gift_list.hpp"

#include "orders/gift_price.hpp"

namespace tessaloy {

GiftListAnswer ReadGiftList(const JsonDocument& answer) {
  EntryListAnswer<GiftEntry> list = ReadGiftEntries(answer);
  GiftListAnswer read{.answer = list.answer, .entries = std::move(list.entries), .preselected = list.preselected};
  if (read.preselected >= 0) {
    const GiftEntry& gift = read.entries[read.preselected];
    read.addressLabel = gift.shipFrom;
    read.priceLabel = GiftUnitPriceCaption(gift.price);
  }
  return read;
}

std::string ListNotReadMessage(const std::string& listName, const PlatformAnswer& answer) {
  const std::string failed = "读取" + listName + "失败";
  if (answer.kind == AnswerKind::Unanswered) return failed + "：没有得到平台的有效回复，请稍后重新登陆再试";
  return answer.message.empty() ? failed + "，请稍后重新登陆再试" : failed + "：" + answer.message;
}

}  // namespace tessaloy
