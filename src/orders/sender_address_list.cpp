#include "orders/sender_address_list.hpp"

namespace tessaloy {
namespace {

SenderAddressEntry EntryOf(const SenderAddressFields& fields) {
  SenderAddressEntry entry{.addressId = fields.addressId,
                           .address = {fields.consignee, fields.mobile, fields.province, fields.city, fields.district,
                                       fields.address, fields.zipcode},
                           .text = fields.text};
  entry.caption = ReceiverLine(entry.address);
  return entry;
}

}  // namespace

SenderAddressListAnswer ReadSenderAddressList(const JsonDocument& answer) {
  const EntryListAnswer<SenderAddressFields> list = ReadSenderAddressEntries(answer);
  SenderAddressListAnswer read{.answer = list.answer, .preselected = list.preselected};
  read.entries.reserve(list.entries.size());
  for (const SenderAddressFields& fields : list.entries) read.entries.push_back(EntryOf(fields));
  return read;
}

}  // namespace tessaloy
