/*
 * Turns order query ranges into URL parameters, and order states and receivers into text.
 * PurchaseQueryParameters derives its range from a purchase's two moments and passes it to
 * RangeQueryParameters; AdjustedStart is a separate step for a caller that has its own range.
 */
#include "bulkship/placed_orders.hpp"

#include <algorithm>
#include <chrono>

#include "platform/member_client.hpp"
#include "platform/platform_answer.hpp"
#include "support/http_text.hpp"

namespace tessaloy {
namespace {

using Minutes = std::chrono::sys_time<std::chrono::minutes>;

// Wall-clock fields on a plain minute line: date arithmetic without any time zone in the way.
Minutes ToMinutes(const RangeTime& time) {
  using namespace std::chrono;
  // A day past the end of a valid month rolls over, so 31 February 2023 becomes 3 March.
  const sys_days date = year_month_day{year{time.year}, month{static_cast<unsigned>(time.month)},
                                       day{static_cast<unsigned>(time.day)}};
  return date + hours{time.hour} + minutes{time.minute};
}

RangeTime FromMinutes(Minutes moment) {
  using namespace std::chrono;
  // Rounds down rather than towards zero, so the clock part stays non-negative even before 1970.
  const sys_days date = floor<days>(moment);
  const year_month_day ymd{date};
  const hh_mm_ss clock{moment - date};
  return RangeTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(clock.hours().count()),
                   static_cast<int>(clock.minutes().count())};
}

}  // namespace

std::string RangeTimeText(const RangeTime& time) {
  return std::to_string(time.year) + "-" + std::to_string(time.month) + "-" + std::to_string(time.day) + " " +
         std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":00";
}

std::string RangeQueryParameters(const std::string& searchKey, const RangeTime& start, const RangeTime& end) {
  return "searchKey=" + EncodeParam(searchKey) +
         "&time_str=" + EncodeParam(RangeTimeText(start)) +
         "&time_end=" + EncodeParam(RangeTimeText(end)) + "&type=tb";
}

// A start at or after the end becomes one hour before the end: 10:00 to 10:00 gives 9:00. A range
// over 30 days is cut from the front, so with an end of 31 March 12:00 a January start becomes 1
// March 12:00. Exactly 30 days is kept.
RangeTime AdjustedStart(const RangeTime& start, const RangeTime& end) {
  using namespace std::chrono;
  const Minutes endMinutes = ToMinutes(end);
  Minutes startMinutes = ToMinutes(start);
  // The tolerances only matter for fractional times; whole minutes compare exactly.
  if (static_cast<double>((startMinutes - endMinutes).count()) >= -1e-7) {
    startMinutes = endMinutes - hours{1};
  }
  const double daysLong = static_cast<double>((endMinutes - startMinutes).count()) / (24.0 * 60.0);
  if (daysLong - 30.0 > 1e-7) {
    startMinutes = endMinutes - days{30};
  }
  return FromMinutes(startMinutes);
}

std::string OrderStateText(const std::string& orderStatus) {
  if (orderStatus == "2") return "已出单号";
  if (orderStatus == "1") return "待出单号";
  if (orderStatus == "0") return "已取消订单";
  return "";
}

// Gives local time and drops the seconds; tm counts years from 1900 and months from 0.
RangeTime RangeTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string PurchaseQueryParameters(const PlacedPurchase& purchase) {
  // The minute on each side makes up for the dropped seconds. A request at 10:05:40 answered at
  // 10:05:42 gives 10:04 to 10:06; without the margin both ends would be 10:05.
  return RangeQueryParameters("", RangeTimeOf(purchase.requestedAt - 60), RangeTimeOf(purchase.answeredAt + 60));
}

std::string ReceiverText(const PlacedOrder& order) {
  return order.receiverName + "," + order.receiverMobile + "," + order.province + " " + order.city + " " +
         order.district + " " + order.address;
}

}  // namespace tessaloy
