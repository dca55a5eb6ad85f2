// The confirmation before a purchase: the balance beside the total, and long lists of orders bought before
// kept out of the question's way.
#include "orders/purchase_review.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orders/purchase.hpp"

namespace tessaloy {
namespace {

TEST(PurchaseQuestion, ShowsTheBalanceAndWarnsWhenTheTotalIsAboveIt) {
  const struct {
    int parcels;
    const char* price;
    const char* balance;
    const char* expected;
  } cases[] = {
      {2, "2.5", "100.00", "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：100.00 元"},
      {2, "2.5", "5.00", "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：5.00 元"},
      {3, "2.5", "7.49",
       "确定购买吗？\n\n礼品：钥匙扣\n包裹数：3 单\n合计：7.5 元\n余额：7.49 元\n\n"
       "合计超过余额，平台会拒绝这笔订单，请先充值或减少包裹数。"},
      // Not known, or not a number: shown as it stands, no comparison.
      {2, "2.5", "", "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元"},
      {2, "2.5", "未知", "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：未知 元"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    EXPECT_EQ(PurchaseQuestion(c.parcels, "钥匙扣", c.price, c.balance), c.expected);
  }
}

TEST(ReviewPurchase, ALongListOfBoughtOrdersGoesToTheDetailsAndTheQuestionStaysShort) {
  for (const std::size_t bought : {kOrdersListedInline, kOrdersListedInline + 1, std::size_t{390}}) {
    SCOPED_TRACE(bought);
    std::vector<ListedRow> rows;
    std::vector<EarlierPurchase> earlier;
    for (std::size_t i = 0; i < bought + 1; ++i) {
      const std::string order = std::to_string(3871254490128000 + i);
      rows.push_back({.receiver = {"张三", "13800000000", "浙江省", "杭州市", "西湖区", "文三路1号", order},
                      .checked = true});
      if (i < bought) earlier.push_back({.index = i, .taobaoOrder = order, .gift = "钥匙扣"});
    }
    const PurchaseReview review = ReviewPurchase(rows, earlier, "钥匙扣", "2.5", "100.00");
    EXPECT_EQ(review.chosen.size(), 1u);
    EXPECT_TRUE(review.question.ends_with(PurchaseQuestion(1, "钥匙扣", "2.5", "100.00"))) << review.question;
    const std::string first = std::to_string(3871254490128000);
    if (bought <= kOrdersListedInline) {
      EXPECT_NE(review.question.find(first), std::string::npos);
      EXPECT_EQ(review.details, "");
    } else {
      EXPECT_TRUE(review.question.starts_with("以下 " + std::to_string(bought) +
                                              " 个订单已经购买过礼品（订单号见详细信息）\n"))
          << review.question;
      EXPECT_EQ(review.question.find(first), std::string::npos);
      EXPECT_EQ(review.details, BoughtBeforeWarning(earlier));
      EXPECT_LT(review.question.size(), 400u);
    }
  }
}

}  // namespace
}  // namespace tessaloy
