#include "orders/sender_address_list.hpp"

#include "platform/platform_answer.hpp"
#include "support/json_document.hpp"

namespace tessaloy {

namespace {

SenderAddressEntry EntryOf(const JsonDocument& entry) {
  SenderAddressEntry read;
  read.addressId = entry.GetText("address_id");
  read.address = {entry.GetText("consignee"), entry.GetText("mobile"),   entry.GetText("province"),
                  entry.GetText("city"),      entry.GetText("district"), entry.GetText("address"),
                  entry.GetText("zipcode")};
  read.caption = ReceiverLine(read.address);
  read.text = entry.ToText();
  return read;
}

}  // namespace

SenderAddressListAnswer ReadSenderAddressList(const JsonDocument& answer) {
  SenderAddressListAnswer read;
  read.answer = ReadPlatformAnswer(answer);
  if (!read.answer.Accepted()) return read;
  const std::string preselected = answer.GetText("address_in");
  const int count = answer.Count("list");
  read.entries.reserve(count);
  for (int k = 0; k < count; ++k) {
    read.entries.push_back(EntryOf(answer.ElementDocument(k, "list")));
    if (read.entries.back().addressId == preselected) read.preselected = k;
  }
  return read;
}

SenderAddressEntry ReadSenderAddressEntry(const std::string& entryText) {
  JsonDocument entry;
  entry.Parse(entryText, false);
  SenderAddressEntry read = EntryOf(entry);
  read.text = entryText;
  return read;
}

}  // namespace tessaloy
