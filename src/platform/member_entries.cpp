#include "platform/member_entries.hpp"

namespace tessaloy {
namespace {

GiftEntry GiftOf(const JsonDocument& entry) {
  return {entry.GetText("lipin"), entry.GetText("item_id"), entry.GetText("price"), entry.GetText("faddress"),
          entry.ToText()};
}

SenderAddressFields SenderOf(const JsonDocument& entry) {
  return {entry.GetText("address_id"), entry.GetText("consignee"), entry.GetText("mobile"),
          entry.GetText("province"),   entry.GetText("city"),      entry.GetText("district"),
          entry.GetText("address"),    entry.GetText("zipcode"),   entry.ToText()};
}

JsonDocument EntryDocument(const std::string& entryText) {
  JsonDocument entry;
  entry.Parse(entryText, false);
  return entry;
}

}  // namespace

EntryListAnswer<GiftEntry> ReadGiftEntries(const JsonDocument& answer) {
  return ReadEntryList<GiftEntry>(answer, "lipin_in", GiftOf, &GiftEntry::itemId);
}

GiftEntry ReadGiftEntry(const std::string& entryText) {
  GiftEntry read = GiftOf(EntryDocument(entryText));
  read.text = entryText;
  return read;
}

EntryListAnswer<SenderAddressFields> ReadSenderAddressEntries(const JsonDocument& answer) {
  return ReadEntryList<SenderAddressFields>(answer, "address_in", SenderOf, &SenderAddressFields::addressId);
}

SenderAddressFields ReadSenderAddressFields(const std::string& entryText) {
  SenderAddressFields read = SenderOf(EntryDocument(entryText));
  read.text = entryText;
  return read;
}

}  // namespace tessaloy
