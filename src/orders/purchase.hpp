#pragma once
// The purchase request and what its answer means for the shop keeper.
#include <ctime>
#include <string>

#include "platform/platform_answer.hpp"

namespace tessaloy {

inline constexpr char kChooseGiftFirst[] = "请先选择礼品，如果没有礼品请确认有进行登陆";
inline constexpr char kChooseSenderFirst[] = "请先选择发货地址，如果没有发货地址可去网页版进行设置";
inline constexpr char kCheckAddressesFirst[] = "请先检测地址";
// No usable answer: the platform may have taken the order all the same, so buying again could buy twice.
inline constexpr char kPurchaseUnanswered[] =
    "下单请求没有得到平台的有效回复，订单可能没有提交成功。请先到网页版会员中心查看订单，确认后再重新购买。";

// What a purchase hands the bulk-shipping window: how many parcels it bought, when it asked and when the
// platform answered, so that the window can find them all.
struct PlacedPurchase {
  int parcels = 0;
  std::time_t requestedAt = 0;
  std::time_t answeredAt = 0;
};

// "type_id=<id>&delivery=<id>&receipt=<encoded receipt>": the identifiers go in as they stand.
std::string OrderParameters(const std::string& itemId, const std::string& addressId,
                            const std::string& encodedReceipt);

// The one question before a purchase: how many parcels of which gift, what they cost together and the
// member's balance (left out when unknown), with a warning when the total is above the balance.
std::string PurchaseQuestion(int parcels, const std::string& giftName, const std::string& priceText,
                             const std::string& balanceText);

// The message after a purchase: the platform's "msg", or the warning above when no usable answer came.
std::string PurchaseMessage(const PlatformAnswer& answer);

}  // namespace tessaloy
