#include "orders/gift_list.hpp"

#include "orders/gift_price.hpp"
#include "platform/platform_answer.hpp"
#include "support/json_document.hpp"

namespace tessaloy {

namespace {

GiftEntry EntryOf(const JsonDocument& entry) {
  return {entry.GetText("lipin"), entry.GetText("item_id"), entry.GetText("price"), entry.GetText("faddress"),
          entry.ToText()};
}

}  // namespace

GiftListAnswer ReadGiftList(const JsonDocument& answer) {
  GiftListAnswer read;
  read.answer = ReadPlatformAnswer(answer);
  if (!read.answer.Accepted()) return read;
  const std::string preselected = answer.GetText("lipin_in");
  const int count = answer.Count("list");
  read.entries.reserve(count);
  for (int k = 0; k < count; ++k) {
    read.entries.push_back(EntryOf(answer.ElementDocument(k, "list")));
    const GiftEntry& gift = read.entries.back();
    if (gift.itemId == preselected) {
      read.preselected = k;
      read.addressLabel = gift.shipFrom;
      read.priceLabel = GiftUnitPriceCaption(gift.price);
    }
  }
  return read;
}

std::string ListNotReadMessage(const std::string& listName, const PlatformAnswer& answer) {
  const std::string failed = "读取" + listName + "失败";
  if (answer.kind == AnswerKind::Unanswered) return failed + "：没有得到平台的有效回复，请稍后重新登陆再试";
  return answer.message.empty() ? failed + "，请稍后重新登陆再试" : failed + "：" + answer.message;
}

GiftEntry ReadGiftEntry(const std::string& entryText) {
  JsonDocument entry;
  entry.Parse(entryText, false);
  GiftEntry read = EntryOf(entry);
  read.text = entryText;
  return read;
}

}  // namespace tessaloy
