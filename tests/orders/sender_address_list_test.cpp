#include "orders/sender_address_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/json_document.hpp"

namespace tessaloy {
namespace {

SenderAddressListAnswer Read(const std::string& answer) {
  JsonDocument document;
  document.Parse(answer, false);
  return ReadSenderAddressList(document);
}

// A kept entry text read back through the list reader; every field empty for a text that is not an entry.
SenderAddressEntry ReadSenderAddressEntry(const std::string& entryText) {
  const SenderAddressListAnswer read = Read(R"({"status":"1","list":[)" + entryText + "]}");
  return read.entries.empty() ? SenderAddressEntry{} : read.entries.front();
}

TEST(SenderAddressList, CaptionsInTheReceiverLineFormAndTheDefaultPreselected) {
  const SenderAddressListAnswer senders = Read(R"({"status":"1","address_in":"52","list":[
      {"address_id":"51","consignee":"张晓红","mobile":"13758231946","province":"浙江省","city":"杭州市",
       "district":"余杭区","address":"文一西路998号","zipcode":"311121","is_default":"0"},
      {"address_id":"52","consignee":"李建国","mobile":"13967124580","province":"浙江省","city":"金华市",
       "district":"","address":"工人北路1089号","zipcode":"322000"}]})");
  ASSERT_EQ(senders.entries.size(), 2u);
  EXPECT_EQ(senders.entries[0].caption, "张晓红,13758231946,浙江省 杭州市 余杭区 文一西路998号,311121");
  // An empty district leaves two spaces.
  EXPECT_EQ(senders.entries[1].caption, "李建国,13967124580,浙江省 金华市  工人北路1089号,322000");
  EXPECT_EQ(senders.entries[1].address.name, "李建国");
  EXPECT_EQ(senders.entries[1].address.zipcode, "322000");
  EXPECT_EQ(senders.entries[0].addressId, "51");
  EXPECT_NE(senders.entries[0].text.find(R"("is_default":"0")"), std::string::npos);
  EXPECT_EQ(senders.preselected, 1);

  const SenderAddressEntry again = ReadSenderAddressEntry(senders.entries[1].text);
  EXPECT_EQ(again.addressId, "52");
  EXPECT_EQ(again.caption, senders.entries[1].caption);
  EXPECT_EQ(ReadSenderAddressEntry("").addressId, "");
}

TEST(SenderAddressList, PreselectionAndRefusals) {
  struct Case {
    const char* what;
    const char* answer;
    std::size_t entries;
    int preselected;
  };
  const Case cases[] = {
      {"last match stays", R"({"status":"1","address_in":"5","list":[{"address_id":"5"},{"address_id":"5"}]})", 2, 1},
      {"number and text", R"({"status":"1","address_in":"5","list":[{"address_id":5}]})", 1, 0},
      {"no match", R"({"status":"1","address_in":"9","list":[{"address_id":"5"}]})", 1, -1},
      {"refused", R"({"status":"0","address_in":"5","list":[{"address_id":"5"}]})", 0, -1},
      {"list not an array", R"({"status":"1","list":"5"})", 0, -1},
      {"failed request", "", 0, -1},
  };
  for (const Case& c : cases) {
    const SenderAddressListAnswer senders = Read(c.answer);
    EXPECT_EQ(senders.entries.size(), c.entries) << c.what;
    EXPECT_EQ(senders.preselected, c.preselected) << c.what;
  }
}

}  // namespace
}  // namespace tessaloy
