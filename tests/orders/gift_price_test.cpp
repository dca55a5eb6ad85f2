// The price sum and its caption.
#include <gtest/gtest.h>

#include "orders/gift_price.hpp"

namespace tessaloy {
namespace {

// The price is read in single precision: 1.005 is 1.00499999523... and rounds down.
TEST(GiftPrice, TotalRoundsToCentsAndPrintsLikePercentG13) {
  struct Case {
    const char* price;
    int rows;
    const char* total;
  };
  const Case cases[] = {
      {"2.5", 3, "7.5"},   {"2.5", 0, "0"},        {"abc", 4, "0"},       {"", 2, "0"},
      {"1.005", 1, "1"}, {"0.125", 1, "0.13"},  {"-0.125", 1, "-0.13"}, {"19.9", 1, "19.9"},
      {"12.5kg", 2, "25"},  {"3", 10000, "30000"}, {"0.1", 3, "0.3"},      {"1.015", 2, "2.03"},
      {"0x10", 1, "0"},     {"inf", 1, "0"},       {".5", 3, "1.5"},      {"123456789", 1000, "123456792000"},
  };
  for (const Case& c : cases) EXPECT_EQ(GiftPriceTotal(c.price, c.rows), c.total) << c.price << " x " << c.rows;
}

TEST(GiftPrice, CaptionShowsThePriceTextTwiceAndTheRowCount) {
  EXPECT_EQ(GiftPriceCaption("2.5", 3), "当前礼品单价:2.5元，需【2.5元/单】*【3单】=【7.5】元");
  EXPECT_EQ(GiftPriceCaption("免费", 2), "当前礼品单价:免费元，需【免费元/单】*【2单】=【0】元");
  EXPECT_EQ(GiftUnitPriceCaption("2.5"), "当前礼品单价:2.5元");
}

}  // namespace
}  // namespace tessaloy
