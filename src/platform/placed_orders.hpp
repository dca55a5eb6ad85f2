#pragma once
// The placed gift orders as the platform lists them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaloy {

class JsonDocument;

// One gift order as the platform lists it. A missing member gives an empty text.
struct PlacedOrder {
  std::string orderNo;         // the Gift-platform order number
  std::string gift;            // the gift's name
  std::string courier;         // the courier's code as Taobao knows it
  std::string trackingNumber;  // empty until the courier issues one
  std::string tradeId;         // the Taobao order number the receiver line carried
  std::string receiverName;
  std::string receiverMobile;
  std::string province;
  std::string city;
  std::string district;
  std::string address;
  std::string orderTime;
  std::string orderStatus;  // "2" tracking number issued, "1" waiting for one, "0" cancelled

  friend bool operator==(const PlacedOrder&, const PlacedOrder&) = default;
};

PlacedOrder PlacedOrderOf(const JsonDocument& order);
// Every order of an answer's "list", in order, up to `most`.
std::vector<PlacedOrder> PlacedOrdersOf(const JsonDocument& list, std::size_t most = SIZE_MAX);

// The most orders the list shows from one answer; a longer answer is cut there.
inline constexpr std::size_t kMostListedOrders = 20000;

// An answer to a placed-order query: whether it was a usable answer, and its orders.
struct PlacedOrdersAnswer {
  bool answered = false;
  std::vector<PlacedOrder> orders;  // at most kMostListedOrders
  std::size_t listed = 0;           // how many the answer listed
};
PlacedOrdersAnswer ReadPlacedOrders(const JsonDocument& answer);

}  // namespace tessaloy
