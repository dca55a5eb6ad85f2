#include "orders/gift_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_document.hpp"

namespace tessaloy {
namespace {

GiftListAnswer Read(const std::string& answer) {
  JsonDocument document;
  document.Parse(answer, false);
  return ReadGiftList(document);
}

// A kept entry text read back through the list reader; every field empty for a text that is not an entry.
GiftEntry ReadGiftEntry(const std::string& entryText) {
  const GiftListAnswer read = Read(R"({"status":"1","list":[)" + entryText + "]}");
  return read.entries.empty() ? GiftEntry{} : read.entries.front();
}

std::vector<std::string> Captions(const GiftListAnswer& gifts) {
  std::vector<std::string> captions;
  for (const GiftEntry& gift : gifts.entries) captions.push_back(gift.caption);
  return captions;
}

TEST(GiftList, EntriesInOrderWithTheirFieldsAndWholeText) {
  const GiftListAnswer gifts = Read(R"({"status":"1","lipin_in":"12","list":[
      {"item_id":"11","lipin":"钥匙扣","price":"2.5","faddress":"义乌一号仓","kuadi":"圆通速递"},
      {"item_id":"12","lipin":"免费小样","price":"免费","faddress":"广州二号仓"}]})");
  ASSERT_EQ(gifts.entries.size(), 2u);
  EXPECT_EQ(Captions(gifts), (std::vector<std::string>{"钥匙扣", "免费小样"}));
  const GiftEntry& first = gifts.entries[0];
  EXPECT_EQ(first.itemId, "11");
  EXPECT_EQ(first.price, "2.5");
  EXPECT_EQ(first.shipFrom, "义乌一号仓");
  // Members nobody reads stay in the kept text.
  EXPECT_EQ(first.text, R"({"item_id":"11","lipin":"钥匙扣","price":"2.5","faddress":"义乌一号仓","kuadi":"圆通速递"})");
  EXPECT_EQ(gifts.preselected, 1);
  EXPECT_EQ(gifts.addressLabel, "广州二号仓");
  EXPECT_EQ(gifts.priceLabel, "当前礼品单价:免费元");

  // A kept text reads back to the same entry.
  const GiftEntry again = ReadGiftEntry(first.text);
  EXPECT_EQ(again.caption, first.caption);
  EXPECT_EQ(again.itemId, first.itemId);
  EXPECT_EQ(again.price, first.price);
  EXPECT_EQ(again.shipFrom, first.shipFrom);
  EXPECT_EQ(again.text, first.text);
  for (const char* notAnEntry : {"", "钥匙扣", "[1,2]"}) {
    const GiftEntry none = ReadGiftEntry(notAnEntry);
    EXPECT_EQ(none.itemId + none.price + none.shipFrom + none.caption, "") << notAnEntry;
  }
}

TEST(GiftList, PreselectionComparesTextAndTheLastMatchStays) {
  struct Case {
    const char* what;
    const char* answer;
    int preselected;
    const char* addressLabel;
  };
  const Case cases[] = {
      {"two matches", R"({"status":"1","lipin_in":"7","list":[{"item_id":"7","faddress":"a"},{"item_id":"8"},
        {"item_id":"7","faddress":"c","price":"3"}]})", 2, "c"},
      {"a number matches its text", R"({"status":"1","lipin_in":"7","list":[{"item_id":7,"faddress":"n"}]})", 0, "n"},
      {"no match", R"({"status":"1","lipin_in":"99","list":[{"item_id":"7","faddress":"a"}]})", -1, ""},
      {"no lipin_in matches an entry without item_id",
       R"({"status":"1","list":[{"item_id":"7"},{"lipin":"x","faddress":"e"}]})", 1, "e"},
  };
  for (const Case& c : cases) {
    const GiftListAnswer gifts = Read(c.answer);
    EXPECT_EQ(gifts.preselected, c.preselected) << c.what;
    EXPECT_EQ(gifts.addressLabel, c.addressLabel) << c.what;
  }
}

TEST(GiftList, NothingUnlessTheAnswerIsAcceptedWithAList) {
  for (const char* answer :
       {R"({"status":"0","lipin_in":"7","list":[{"item_id":"7","lipin":"x"}]})", R"({"list":[{"lipin":"x"}]})",
        R"({"status":"1","list":{"lipin":"x"}})", R"({"status":"1"})", "<html>登录</html>", ""}) {
    const GiftListAnswer gifts = Read(answer);
    EXPECT_TRUE(gifts.entries.empty()) << answer;
    EXPECT_EQ(gifts.preselected, -1) << answer;
  }
}

}  // namespace
}  // namespace tessaloy
