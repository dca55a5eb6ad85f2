#pragma once
// The member's lists as the last login read them, kept for the run in the order of their boxes.
#include <vector>

#include "orders/gift_list.hpp"
#include "orders/sender_address_list.hpp"

namespace tessaloy {

struct MemberLists {
  std::vector<GiftEntry> gifts;                     // 礼品列表
  std::vector<SenderAddressEntry> senderAddresses;  // 发货地址列表
};

}  // namespace tessaloy
