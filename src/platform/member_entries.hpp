#pragma once
// The entries of the member's gift list and sender-address list as the platform gives them.
#include <string>

#include "platform/entry_list.hpp"

namespace tessaloy {

struct GiftEntry {
  std::string caption;   // "lipin": the combo item
  std::string itemId;    // "item_id"
  std::string price;     // "price", as text
  std::string shipFrom;  // "faddress": the gift's ship-from address
  std::string text;      // the whole entry as compact JSON
};

// The gift list; preselected by the answer's "lipin_in".
EntryListAnswer<GiftEntry> ReadGiftEntries(const JsonDocument& answer);

struct SenderAddressFields {
  std::string addressId;  // "address_id"
  std::string consignee;  // "consignee"
  std::string mobile;     // "mobile"
  std::string province;   // "province"
  std::string city;       // "city"
  std::string district;   // "district"
  std::string address;    // "address"
  std::string zipcode;    // "zipcode"
  std::string text;       // the whole entry as compact JSON
};

// The sender-address list; preselected by the answer's "address_in".
EntryListAnswer<SenderAddressFields> ReadSenderAddressEntries(const JsonDocument& answer);

}  // namespace tessaloy
