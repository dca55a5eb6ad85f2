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

}  // namespace

EntryListAnswer<GiftEntry> ReadGiftEntries(const JsonDocument& answer) {
  return ReadEntryList<GiftEntry>(answer, "lipin_in", GiftOf, &GiftEntry::itemId);
}

EntryListAnswer<SenderAddressFields> ReadSenderAddressEntries(const JsonDocument& answer) {
  return ReadEntryList<SenderAddressFields>(answer, "address_in", SenderOf, &SenderAddressFields::addressId);
}

}  // namespace tessaloy
