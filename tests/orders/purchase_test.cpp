// The texts of purchase and differentiator: the order parameters and the answers' messages.
#include <gtest/gtest.h>

#include "orders/purchase.hpp"
#include "platform/differentiator.hpp"

namespace tessaloy {
namespace {

TEST(Purchase, ParametersAndAnswers) {
  EXPECT_EQ(OrderParameters("7", "a&b", "%E5%BC%A0"), "type_id=7&delivery=a&b&receipt=%E5%BC%A0");
  EXPECT_EQ(OrderParameters("", "", ""), "type_id=&delivery=&receipt=");

  const auto answer = [](const std::string& status, const std::string& msg) {
    return PlatformAnswer{JudgeAnswer(status, msg), msg};
  };
  EXPECT_EQ(PurchaseMessage(answer("1", "下单成功")), "下单成功");
  EXPECT_EQ(PurchaseMessage(answer("0", "余额不足")), "余额不足");
  EXPECT_EQ(PurchaseMessage(answer("", "")), kPurchaseUnanswered);
  EXPECT_EQ(PurchaseMessage(answer("", "请重新登陆")), "请重新登陆");
  EXPECT_EQ(DifferentiatorMessage(answer("1", "区分完成")), "区分完成");
  EXPECT_EQ(DifferentiatorMessage(answer("0", "")), "");
  EXPECT_EQ(DifferentiatorMessage(answer("", "")), kDifferentiateUnanswered);
  EXPECT_EQ(DifferentiatorMessage(answer("", "请重新登陆")), "请重新登陆");
}

}  // namespace
}  // namespace tessaloy
