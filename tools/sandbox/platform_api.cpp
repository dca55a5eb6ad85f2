#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "sandbox/gift_platform.hpp"
#include "sandbox/site_text.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {
namespace {

constexpr long long kAllowedSkewSeconds = 300;

Json OrderJson(const Order& order) {
  return Json{{"order_no", order.orderNo},         {"lipin", order.gift},
              {"kuadi", order.courier},            {"note_no", order.trackingNo},
              {"rec_name", order.recName},         {"rec_mobile", order.recMobile},
              {"rec_province", order.recProvince}, {"rec_city", order.recCity},
              {"rec_district", order.recDistrict}, {"rec_address", order.recAddress},
              {"rec_zipcode", order.recZipcode},   {"order_time", order.orderTime},
              {"order_status", order.status}};
}

}  // namespace

// The signed fields: token = MD5(user name + MD5(password as code page 936 bytes) + time).
const Account* GiftPlatform::CheckSignature(const Form& form, std::string& refusal) const {
  if (!form.Has("username") || !form.Has("token") || !form.Has("time")) {
    refusal = Refusal("0", "缺少签名参数");
    return nullptr;
  }
  const std::string username = form.Get("username");
  const Account* account = nullptr;
  for (const Account& candidate : accounts_) {
    if (candidate.username == username) account = &candidate;
  }
  if (account == nullptr) {
    refusal = Refusal("0", "用户不存在");
    return nullptr;
  }
  const std::string time = form.Get("time");
  if (time.size() != 10 || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::llabs(std::atoll(time.c_str()) - Now()) > kAllowedSkewSeconds) {
    refusal = Refusal("0", "请求时间已过期，请校准电脑时间后重试");
    return nullptr;
  }
  std::string expected = Md5Text(username + Md5Hex(CodePage936FromUtf8(account->password)) + time);
  if (form.Get("token") != expected) {
    refusal = Refusal("0", "签名验证失败，请重新登录");
    return nullptr;
  }
  return account;
}

std::string GiftPlatform::UserInfo(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  return Answer(Json{{"status", "1"},
                     {"msg", "获取成功"},
                     {"info",
                      {{"username", account->username},
                       {"balance", YuanText(account->balanceCents)},
                       {"level", account->level},
                       {"reg_time", "2023-06-18 10:24:37"}}}});
}

std::string GiftPlatform::GiftInfo(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  Json list = Json::array();
  for (const Gift& gift : gifts_) {
    list.push_back({{"item_id", gift.itemId}, {"lipin", gift.name}, {"price", gift.price}, {"faddress", gift.shipFrom}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"lipin_in", account->preselectedGift}, {"list", list}});
}

std::string GiftPlatform::AltGiftInfo(const Form& form) {
  std::string refusal;
  if (CheckSignature(form, refusal) == nullptr) return refusal;
  Json list = Json::array();
  for (const Gift& gift : altGifts_) {
    list.push_back({{"item_id", gift.itemId}, {"lipin", gift.name}, {"price", gift.price}, {"faddress", gift.shipFrom}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"list", list}});
}

std::string GiftPlatform::Addresses(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  Json list = Json::array();
  for (const SenderAddress& address : account->addresses) {
    list.push_back({{"address_id", address.addressId},
                    {"consignee", address.consignee},
                    {"mobile", address.mobile},
                    {"province", address.province},
                    {"city", address.city},
                    {"district", address.district},
                    {"address", address.address},
                    {"zipcode", address.zipcode}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"address_in", account->defaultAddress}, {"list", list}});
}

// Keeps the receiver lines whose fourth field is one of the given order numbers.
std::string GiftPlatform::OrderSn(const Form& form) {
  std::string refusal;
  if (CheckSignature(form, refusal) == nullptr) return refusal;
  std::set<std::string> wanted;
  std::string numbers = form.Get("order_sn");
  for (const char* separator : {"\r", "\n", "\t", ",", "\xEF\xBC\x8C", "\xE3\x80\x80"}) {
    numbers = ReplaceAll(numbers, separator, " ");
  }
  for (const std::string& number : SplitAll(numbers, " ")) {
    if (!number.empty()) wanted.insert(number);
  }
  if (wanted.empty()) return Refusal("0", "请输入需要下单的订单号");
  std::string kept;
  size_t count = 0;
  for (const std::string& line : Lines(form.Get("address"))) {
    std::vector<std::string> fields = SplitAll(ReplaceAll(line, "\xEF\xBC\x8C", ","), ",");
    if (fields.size() >= 4 && wanted.count(TrimText(fields[3])) != 0) {
      kept += line + "\r\n";
      ++count;
    }
  }
  if (count == 0) return Refusal("0", "没有找到与这些订单号对应的收货地址");
  return Answer(Json{{"status", "1"},
                     {"msg", "已找到" + std::to_string(count) + "个订单的收货地址"},
                     {"address", kept}});
}

std::string GiftPlatform::ImmediateOrder(const Form& form) { return PlaceOrders(form, gifts_); }
std::string GiftPlatform::AltImmediateOrder(const Form& form) { return PlaceOrders(form, altGifts_); }

// One order per receipt line, paid from the balance at once.
std::string GiftPlatform::PlaceOrders(const Form& form, const std::vector<Gift>& gifts) {
  std::string refusal;
  const Account* signedIn = CheckSignature(form, refusal);
  if (signedIn == nullptr) return refusal;
  Account& account = *std::find_if(accounts_.begin(), accounts_.end(),
                                   [&](const Account& a) { return a.username == signedIn->username; });
  auto gift = std::find_if(gifts.begin(), gifts.end(), [&](const Gift& g) { return g.itemId == form.Get("type_id"); });
  if (gift == gifts.end()) return Refusal("0", "礼品类型不存在，请重新选择礼品");
  auto sender = std::find_if(account.addresses.begin(), account.addresses.end(),
                             [&](const SenderAddress& a) { return a.addressId == form.Get("delivery"); });
  if (sender == account.addresses.end()) return Refusal("0", "发货地址不存在，请重新选择发货地址");

  std::vector<Order> placed;
  int lineNumber = 0;
  for (const std::string& raw : Lines(form.Get("receipt"))) {
    ++lineNumber;
    std::string line = TrimText(raw);
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitAll(ReplaceAll(line, "\xEF\xBC\x8C", ","), ",");
    std::vector<std::string> place;
    if (fields.size() == 4) {
      for (const std::string& part : SplitAll(TrimText(fields[2]), " ")) {
        if (!part.empty()) place.push_back(part);
      }
    }
    if (fields.size() != 4 || place.size() < 4 || TrimText(fields[0]).empty() || TrimText(fields[1]).empty()) {
      return Refusal("0", "第" + std::to_string(lineNumber) + "行收货地址格式不正确：" + line);
    }
    std::string street;
    for (size_t i = 3; i < place.size(); ++i) street += place[i];
    Order order;
    order.username = account.username;
    order.gift = gift->name;
    order.courier = gift->courier;
    order.recName = TrimText(fields[0]);
    order.recMobile = TrimText(fields[1]);
    order.recProvince = place[0];
    order.recCity = place[1];
    order.recDistrict = place[2];
    order.recAddress = street;
    order.recZipcode = TrimText(fields[3]);
    placed.push_back(order);
  }
  if (placed.empty()) return Refusal("0", "收货地址为空，请先检测收货地址");

  long long cost = CentsOf(gift->price) * static_cast<long long>(placed.size());
  if (cost > account.balanceCents) {
    return Refusal("0", "账户余额不足，本次需支付" + YuanText(cost) + "元，当前余额" + YuanText(account.balanceCents) +
                            "元，请先充值");
  }
  account.balanceCents -= cost;
  long long now = Now();
  for (size_t i = 0; i < placed.size(); ++i) {
    Order& order = placed[i];
    order.orderNo = NextOrderNo(now);
    order.orderTime = WallTime(now);
    order.placedAt = now;
    // Every third parcel waits for the courier's number a little.
    if (i % 3 == 2) {
      order.status = "1";
    } else {
      order.status = "2";
      order.trackingNo = NextTrackingNo(order.courier);
    }
    orders_.push_back(order);
  }
  return Answer(Json{{"status", "1"},
                     {"msg", "下单成功，共" + std::to_string(placed.size()) + "单，扣款" + YuanText(cost) + "元，余额" +
                                 YuanText(account.balanceCents) + "元"},
                     {"money", YuanText(cost)},
                     {"balance", YuanText(account.balanceCents)}});
}

void GiftPlatform::IssueDueTrackingNumbers() {
  long long now = Now();
  for (Order& order : orders_) {
    if (order.status == "1" && order.trackingNo.empty() && now - order.placedAt >= trackingDelay_) {
      order.trackingNo = NextTrackingNo(order.courier);
      order.status = "2";
    }
  }
}

// The serial is never cut short, so orders placed within one second keep numbers of their own.
std::string GiftPlatform::NextOrderNo(long long placedAt) {
  return "LP" + WallTime(placedAt, "%Y%m%d%H%M%S") + std::to_string(1000 + ++serial_);
}

std::string GiftPlatform::NextTrackingNo(const std::string& courier) {
  std::string prefix = "SF";
  size_t digits = 12;
  if (courier == "ZTO") {
    prefix = "7";
    digits = 13;
  } else if (courier == "YTO") {
    prefix = "YT";
    digits = 13;
  } else if (courier == "YUNDA") {
    prefix = "43";
    digits = 11;
  } else if (courier == "STO") {
    prefix = "77";
    digits = 12;
  }
  unsigned long long value = 0x9E3779B97F4A7C15ull * (++serial_ + 7) ^ static_cast<unsigned long long>(Now());
  std::string number;
  for (size_t i = 0; i < digits; ++i) {
    number.push_back(static_cast<char>('0' + value % 10));
    value = value / 10 + 0x2545F4914F6CDD1Dull * (i + 1);
  }
  return prefix + number;
}

// The latest orders ("end=1"), or those placed in a time range matching a search key, newest first.
std::string GiftPlatform::GetOrder(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  IssueDueTrackingNumbers();
  const bool latest = form.Get("end") == "1";
  std::optional<long long> from, to;
  if (!latest) {
    from = ClockOf(form.Get("time_str"));
    to = ClockOf(form.Get("time_end"));
    if (!from || !to) return Answer(Json{{"status", "0"}, {"msg", "查询时间格式不正确"}, {"list", Json::array()}});
  }
  const std::string key = TrimText(form.Get("searchKey"));
  Json list = Json::array();
  for (auto order = orders_.rbegin(); order != orders_.rend(); ++order) {
    if (order->username != account->username) continue;
    if (latest && list.size() >= 50) break;
    if (!latest) {
      // The window picks whole minutes, so the end minute counts in full.
      if (order->placedAt < *from || order->placedAt >= *to + 60) continue;
      if (!key.empty() && order->orderNo.find(key) == std::string::npos &&
          order->recZipcode.find(key) == std::string::npos && order->trackingNo.find(key) == std::string::npos) {
        continue;
      }
    }
    list.push_back(OrderJson(*order));
  }
  if (list.empty()) return Answer(Json{{"status", "0"}, {"msg", "暂无订单"}, {"list", list}});
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"list", list}});
}

}  // namespace tessaloy::sandbox
