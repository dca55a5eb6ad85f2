// The receiver-line grammar: reading, normalising, writing and leaving out bought lines.
#include <gtest/gtest.h>

#include "orders/receiver_address.hpp"

namespace tessaloy {
namespace {

const ReceiverAddress kZhang{"张三", "13800000000", "广东省", "深圳市", "南山区", "科技园1号", "518000"};

TEST(ReceiverCheck, AcceptedLinesBecomeReceivers) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<ReceiverAddress> expected;
  };
  const Case cases[] = {
      {"plain line", "张三,13800000000,广东省 深圳市 南山区 科技园1号,518000", {kZhang}},
      {"spaces around fields are trimmed", "  张三 , 13800000000 ,　广东省 深圳市 南山区 科技园1号　, 518000 ", {kZhang}},
      {"five space parts join the street without a space",
       "张三,13800000000,广东省 深圳市 南山区 科技园 1号,518000",
       {{"张三", "13800000000", "广东省", "深圳市", "南山区", "科技园1号", "518000"}}},
      {"trailing comma after the fourth field", "张三,13800000000,广东省 深圳市 南山区 科技园1号,518000,", {kZhang}},
      {"two trailing commas give an empty zipcode", "张三,13800000000,广东省 深圳市 南山区 科技园1号,,",
       {{"张三", "13800000000", "广东省", "深圳市", "南山区", "科技园1号", ""}}},
      {"blank and space-only lines are skipped",
       "\r\n张三,13800000000,广东省 深圳市 南山区 科技园1号,518000\r\n   \r\n　\r\n"
       "李四,13900000000,浙江省 杭州市 西湖区 文三路,1001\r\n",
       {kZhang, {"李四", "13900000000", "浙江省", "杭州市", "西湖区", "文三路", "1001"}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(c.text));
    EXPECT_EQ(check.message, "") << c.what;
    ASSERT_EQ(check.receivers.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(ReceiverLine(check.receivers[i]), ReceiverLine(c.expected[i])) << c.what;
    }
  }
}

TEST(ReceiverCheck, FirstBrokenLineStopsWithItsMessage) {
  const std::string good = "张三,13800000000,广东省 深圳市 南山区 科技园1号,518000";
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"张三,13800000000,广东省 深圳市 南山区 科技园1号,518000,9", "地址逗号数量不对:"},
      {"张三,13800000000,广东省 深圳市 南山区 科技园1号,", "地址逗号数量不对:"},
      {"张三 13800000000,广东省 深圳市 南山区 科技园1号,518000", "地址逗号数量不对:"},
      {"\t", "地址逗号数量不对:"},
      {"张三,13800000000,广东省 深圳市 南山区,518000", "地址空格不对:"},
      {"张三,13800000000,广东省深圳市南山区科技园1号,518000", "地址空格不对:"},
      {"张三,13800000000,广东省  深圳市 南山区 科技园1号,518000", "地址格式不对:"},
      {",13800000000,广东省 深圳市 南山区 科技园1号,518000", "地址格式不对:"},
      {"张三, ,广东省 深圳市 南山区 科技园1号,518000", "地址格式不对:"},
      {"张三,13800000000,广东省 深圳市  科技园1号 x,518000", "地址格式不对:"},
  };
  for (const Case& c : cases) {
    // Two good lines, then the broken one (with a space before it, which the message keeps), then a good one.
    std::string text = good + "\r\n" + good + "\r\n " + c.line + "\r\n" + good;
    ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(text));
    EXPECT_EQ(check.message, c.message + " " + c.line) << c.line;
    EXPECT_EQ(check.receivers.size(), 2u) << c.line;
    EXPECT_EQ(check.badLine, 2) << c.line;  // counted with blank lines, as the box shows them
  }
  EXPECT_EQ(CheckReceiverText(good + "\r\n\r\n   \r\n" + "a,b").badLine, 3);
  EXPECT_EQ(CheckReceiverText(good).badLine, -1);
}

TEST(ReceiverCheck, BoughtLinesLeaveTheTextAndEveryOtherLineStays) {
  const ReceiverAddress li{"李四", "13900000000", "浙江省", "杭州市", "西湖区", "文三路", "1001"};
  const std::string zhang = "张三,13800000000,广东省 深圳市 南山区 科技园1号,518000";
  const std::string liLine = "李四，13900000000，浙江省 杭州市 西湖区 文三 路，1001";  // reads as li
  const std::string bad = "王五,1,甲 乙 丙,2,3";
  struct Case {
    const char* what;
    std::string text;
    std::vector<ReceiverAddress> bought;
    std::string kept;
  };
  const Case cases[] = {
      {"all bought", zhang + "\r\n" + liLine, {kZhang, li}, ""},
      {"a bad line and the lines after it stay", zhang + "\r\n" + bad + "\r\n" + liLine, {kZhang}, bad + "\r\n" + liLine},
      {"an unchecked row's line stays", zhang + "\r\n" + liLine, {li}, zhang},
      {"one purchase takes one of two equal lines", zhang + "\r\n" + zhang, {kZhang}, zhang},
      {"an edited line was not bought", "张三,13800000000,广东省 深圳市 南山区 科技园2号,518000", {kZhang},
       "张三,13800000000,广东省 深圳市 南山区 科技园2号,518000"},
      {"blank lines go", "\r\n  \r\n" + zhang + "\r\n\r\n" + bad + "\r\n", {kZhang}, bad},
      {"nothing bought", zhang, {}, zhang},
  };
  for (const Case& c : cases) EXPECT_EQ(TextWithoutBoughtLines(c.text, c.bought), c.kept) << c.what;
}

TEST(ReceiverCheck, NormalisingTrimsTheTextAndMakesCommasAscii) {
  EXPECT_EQ(NormaliseReceiverText("　 张三，138，广东省 深圳市 南山区 路，1\r\n李四,1,a b c d,2 \r\n "),
            "张三,138,广东省 深圳市 南山区 路,1\r\n李四,1,a b c d,2 \r\n");
  // A full-width comma line is accepted once normalised.
  ReceiverCheck check = CheckReceiverText(NormaliseReceiverText("张三，13800000000，广东省 深圳市 南山区 科技园1号，518000"));
  EXPECT_EQ(check.message, "");
  ASSERT_EQ(check.receivers.size(), 1u);
  EXPECT_EQ(ReceiverLine(check.receivers[0]), ReceiverLine(kZhang));
}

TEST(ReceiverCheck, LinesAreWrittenWithAsciiCommasSingleSpacesAndCrLf) {
  ReceiverAddress other{"李四", "1", "a", "b", "", "d", ""};
  EXPECT_EQ(ReceiverLinesText({kZhang, other}),
            "张三,13800000000,广东省 深圳市 南山区 科技园1号,518000\r\n李四,1,a b  d,\r\n");
  EXPECT_EQ(ReceiverLinesText({}), "");
}

}  // namespace
}  // namespace tessaloy
