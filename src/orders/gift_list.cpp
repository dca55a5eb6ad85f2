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
  if (!ReadPlatformAnswer(answer).Accepted()) return read;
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

GiftEntry ReadGiftEntry(const std::string& entryText) {
  JsonDocument entry;
  entry.Parse(entryText, false);
  GiftEntry read = EntryOf(entry);
  read.text = entryText;
  return read;
}

}  // namespace tessaloy
