#include "bulkship/placed_orders.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/json_document.hpp"

namespace tessaloy {
namespace {

TEST(RangeTimeText, WritesEveryNumberWithoutLeadingZeros) {
  struct Case {
    RangeTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2026, 3, 5, 9, 7}, "2026-3-5 9:7:00"},
      {{2026, 12, 31, 23, 59}, "2026-12-31 23:59:00"},
      {{2027, 1, 1, 0, 0}, "2027-1-1 0:0:00"},
      {{2026, 10, 20, 10, 30}, "2026-10-20 10:30:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(RangeTimeText(c.time), c.text);
}

TEST(RangeQueryParameters, EncodesKeyAndTimesInOrder) {
  const RangeTime start{2026, 3, 5, 9, 7};
  const RangeTime end{2026, 3, 6, 10, 0};
  EXPECT_EQ(RangeQueryParameters(" TB 12 34 ", start, end),
            "searchKey=TB%2012%2034&time_str=2026-3-5%209%3A7%3A00&time_end=2026-3-6%2010%3A0%3A00&type=tb");
  EXPECT_EQ(RangeQueryParameters("", start, end),
            "searchKey=&time_str=2026-3-5%209%3A7%3A00&time_end=2026-3-6%2010%3A0%3A00&type=tb");
  // The key is sent as typed, Chinese text as the percent triples of its UTF-8 bytes.
  EXPECT_EQ(RangeQueryParameters("单号", start, end).substr(0, 28), "searchKey=%E5%8D%95%E5%8F%B7");
}

TEST(AdjustedStart, KeepsStartBeforeEndAndRangeWithinThirtyDays) {
  struct Case {
    const char* what;
    RangeTime start;
    RangeTime end;
    RangeTime expected;
  };
  const Case cases[] = {
      {"one day stays", {2026, 3, 4, 9, 7}, {2026, 3, 5, 9, 7}, {2026, 3, 4, 9, 7}},
      {"one minute stays", {2026, 3, 5, 9, 6}, {2026, 3, 5, 9, 7}, {2026, 3, 5, 9, 6}},
      {"end before start", {2026, 3, 5, 12, 0}, {2026, 3, 5, 9, 7}, {2026, 3, 5, 8, 7}},
      {"equal", {2026, 3, 5, 9, 7}, {2026, 3, 5, 9, 7}, {2026, 3, 5, 8, 7}},
      {"one hour back crosses midnight and year", {2026, 1, 1, 0, 20}, {2026, 1, 1, 0, 20}, {2025, 12, 31, 23, 20}},
      {"exactly 30 days stays", {2026, 2, 3, 9, 7}, {2026, 3, 5, 9, 7}, {2026, 2, 3, 9, 7}},
      {"30 days and a minute", {2026, 2, 3, 9, 6}, {2026, 3, 5, 9, 7}, {2026, 2, 3, 9, 7}},
      {"months back", {2025, 11, 1, 0, 0}, {2026, 3, 1, 0, 30}, {2026, 1, 30, 0, 30}},
      {"leap February", {2023, 1, 1, 0, 0}, {2024, 3, 1, 8, 0}, {2024, 1, 31, 8, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustedStart(c.start, c.end), c.expected) << c.what;
}

TEST(OrderStateText, NamesTheThreeKnownStates) {
  struct Case {
    const char* status;
    const char* text;
  };
  const Case cases[] = {{"2", "已出单号"}, {"1", "待出单号"}, {"0", "已取消订单"},
                        {"3", ""},         {"", ""},         {" 2", ""}};
  for (const Case& c : cases) EXPECT_EQ(OrderStateText(c.status), c.text) << c.status;
}

TEST(PlacedOrderOf, ReadsEveryMemberTheListShows) {
  JsonDocument order;
  ASSERT_TRUE(order.Parse(R"({"order_no":"LP2026030500017","lipin":"洗衣凝珠","kuadi":"韵达快递",)"
                          R"("note_no":"4312345678901","rec_zipcode":"2405511223344","rec_name":"张三",)"
                          R"("rec_mobile":"13800138000","rec_province":"浙江省","rec_city":"杭州市",)"
                          R"("rec_district":"西湖区","rec_address":"文三路 1 号","order_time":"2026-03-05 09:07:11",)"
                          R"("order_status":2})"));
  const PlacedOrder placed = PlacedOrderOf(order);
  EXPECT_EQ(placed, (PlacedOrder{.orderNo = "LP2026030500017",
                                 .gift = "洗衣凝珠",
                                 .courier = "韵达快递",
                                 .trackingNumber = "4312345678901",
                                 .tradeId = "2405511223344",
                                 .receiverName = "张三",
                                 .receiverMobile = "13800138000",
                                 .province = "浙江省",
                                 .city = "杭州市",
                                 .district = "西湖区",
                                 .address = "文三路 1 号",
                                 .orderTime = "2026-03-05 09:07:11",
                                 .orderStatus = "2"}));
  EXPECT_EQ(ReceiverText(placed), "张三,13800138000,浙江省 杭州市 西湖区 文三路 1 号");
  EXPECT_EQ(OrderStateText(placed.orderStatus), "已出单号");
}

TEST(PlacedOrderOf, MissingMembersGiveEmptyTexts) {
  JsonDocument order;
  ASSERT_TRUE(order.Parse(R"({"order_no":"LP1","order_status":"3"})"));
  const PlacedOrder placed = PlacedOrderOf(order);
  EXPECT_EQ(placed, (PlacedOrder{.orderNo = "LP1", .orderStatus = "3"}));
  EXPECT_EQ(ReceiverText(placed), ",,   ");
  EXPECT_EQ(OrderStateText(placed.orderStatus), "");
}

}  // namespace
}  // namespace tessaloy
