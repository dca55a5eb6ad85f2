#pragma once
// The gift list of the platform's answer, read once into what 礼品列表 and its labels show.
#include <string>
#include <vector>

#include "platform/member_entries.hpp"
#include "platform/platform_answer.hpp"

namespace tessaloy {

struct GiftListAnswer {
  PlatformAnswer answer;           // how the platform took the request
  std::vector<GiftEntry> entries;  // empty unless the platform accepted the request
  int preselected = -1;            // the last entry whose item_id is the answer's "lipin_in"; -1 for none
  // The labels' texts for the preselected entry; meant only when one is preselected.
  std::string addressLabel;
  std::string priceLabel;
};

GiftListAnswer ReadGiftList(const JsonDocument& answer);

// What the shop keeper is told when a list (listName: "礼品列表", "发货地址") did not come: the platform's
// "msg", or that no usable answer came.
std::string ListNotReadMessage(const std::string& listName, const PlatformAnswer& answer);

}  // namespace tessaloy
