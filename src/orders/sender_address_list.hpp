#pragma once
// The sender-address list of the platform's answer, read once into what 发货地址列表 shows.
#include <string>
#include <vector>

#include "orders/receiver_address.hpp"
#include "platform/member_entries.hpp"
#include "platform/platform_answer.hpp"

namespace tessaloy {

struct SenderAddressEntry {
  std::string addressId;    // "address_id"
  ReceiverAddress address;  // "consignee", "mobile", "province", "city", "district", "address", "zipcode"
  std::string caption;      // the combo item: the address in the receiver line's own form
  std::string text;         // the whole entry as compact JSON
};

struct SenderAddressListAnswer {
  PlatformAnswer answer;                    // how the platform took the request
  std::vector<SenderAddressEntry> entries;  // empty unless the platform accepted the request
  int preselected = -1;  // the last entry whose address_id is the answer's "address_in"; -1 for none
};

SenderAddressListAnswer ReadSenderAddressList(const JsonDocument& answer);

}  // namespace tessaloy
