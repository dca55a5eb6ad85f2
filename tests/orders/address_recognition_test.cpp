// Pasted receivers from chats and spreadsheets turned into receiver lines that the format check accepts.
#include <gtest/gtest.h>

#include <string>

#include "orders/address_recognition.hpp"
#include "orders/receiver_address.hpp"
#include "orders/region_table.hpp"

namespace tessaloy {
namespace {

TEST(AddressRecognition, RealLookingLinesBecomeCheckedReceiverLines) {
  struct Case {
    const char* what;
    const char* pasted;
    const char* line;  // nullptr: left as it was
  };
  const Case cases[] = {
      {"name, mobile, address with spaces between", "张三 13800000000 浙江省杭州市西湖区文三路1号",
       "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
      {"labelled chat message", "收件人：李四，电话：139-0000-0000，地址：广东省深圳市南山区科技园科苑路15号",
       "李四,13900000000,广东省 深圳市 南山区 科技园科苑路15号,,"},
      {"spreadsheet row with the order number",
       "王五\t137 0000 0000\t江苏省\t南京市\t鼓楼区\t中山北路88号\t3871254490128863",
       "王五,13700000000,江苏省 南京市 鼓楼区 中山北路88号,3871254490128863"},
      {"municipality written once", "赵六 13600000000 北京市朝阳区建国路3号",
       "赵六,13600000000,北京市 北京市 朝阳区 建国路3号,,"},
      {"municipality written twice, short province", "钱七 13500000000 上海 上海市 浦东新区 世纪大道100号",
       "钱七,13500000000,上海市 上海市 浦东新区 世纪大道100号,,"},
      {"Chongqing county", "孙八 13400000000 重庆市巫山县广东中路2号", "孙八,13400000000,重庆市 重庆市 巫山县 广东中路2号,,"},
      {"autonomous region by its short name", "周九 15800000000 广西南宁市青秀区民族大道1号",
       "周九,15800000000,广西壮族自治区 南宁市 青秀区 民族大道1号,,"},
      {"autonomous region, prefecture of an autonomous region",
       "吴十,18900000000,新疆维吾尔自治区乌鲁木齐市天山区解放北路5号",
       "吴十,18900000000,新疆维吾尔自治区 乌鲁木齐市 天山区 解放北路5号,,"},
      {"county-level city governed by the province", "郑一 13300000000 湖北省仙桃市沙嘴街道仙桃大道1号",
       "郑一,13300000000,湖北省 仙桃市 沙嘴街道 仙桃大道1号,,"},
      {"province left out", "冯二 13200000000 杭州市西湖区文三路1号", "冯二,13200000000,浙江省 杭州市 西湖区 文三路1号,,"},
      {"name after the address", "浙江省杭州市西湖区文三路1号 陈三 13100000000",
       "陈三,13100000000,浙江省 杭州市 西湖区 文三路1号,,"},
      {"name after the address and the mobile", "广东省广州市天河区体育西路1号，13000000000，褚四",
       "褚四,13000000000,广东省 广州市 天河区 体育西路1号,,"},
      {"landline keeps its area code, zip code kept", "卫五 0571-88888888 浙江省杭州市上城区解放路10号 310000",
       "卫五,0571-88888888,浙江省 杭州市 上城区 解放路10号,310000"},
      {"country code and hyphens dropped", "蒋六 +86 186-1234-5678 四川省成都市武侯区人民南路4号",
       "蒋六,18612345678,四川省 成都市 武侯区 人民南路4号,,"},
      {"country code glued on", "金七 +8613912345678 山东省青岛市市南区香港中路6号",
       "金七,13912345678,山东省 青岛市 市南区 香港中路6号,,"},
      {"spaces inside the street go, house numbers stay", "沈七 13900001111 吉林省吉林市船营区 北京路 8栋 301",
       "沈七,13900001111,吉林省 吉林市 船营区 北京路8栋301,,"},
      {"labelled order number", "韩八，15000000000，辽宁省沈阳市和平区南京北街1号，订单号：3871254490128865",
       "韩八,15000000000,辽宁省 沈阳市 和平区 南京北街1号,3871254490128865"},
      {"row number in front, remark behind",
       "12\t何四\t13800000004\t浙江省杭州市西湖区文三路1号\t备注：不要放门口",
       "何四,13800000004,浙江省 杭州市 西湖区 文三路1号,,"},
      {"short fourth field of a comma line", "吕五,13800000005,浙江省杭州市西湖区文三路1号,123",
       "吕五,13800000005,浙江省 杭州市 西湖区 文三路1号,123"},
      {"missing district", "杨九 13800000001 浙江省杭州市文三路1号", nullptr},
      {"no telephone", "朱十 浙江省杭州市西湖区文三路1号", nullptr},
      {"no address", "秦一 13800000002 明天下午送到", nullptr},
      {"chat text", "您好，请问什么时候发货？谢谢", nullptr},
      {"order number that is not a mobile", "尤二 3871254490128863 浙江省杭州市西湖区文三路1号", nullptr},
      {"nothing after the district", "许三 13800000003 浙江省杭州市西湖区", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ReceiverAddress> receiver = RecogniseAddress(c.pasted);
    if (c.line == nullptr) {
      EXPECT_FALSE(receiver) << c.what << ": " << (receiver ? RecognisedLine(*receiver) : "");
      continue;
    }
    ASSERT_TRUE(receiver) << c.what;
    const std::string line = RecognisedLine(*receiver);
    EXPECT_EQ(line, c.line) << c.what;
    const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(line));
    EXPECT_EQ(check.message, "") << c.what;
    ASSERT_EQ(check.receivers.size(), 1u) << c.what;
    EXPECT_EQ(check.receivers[0].address, receiver->address) << c.what;
  }
}

TEST(AddressRecognition, LinesItCannotReadStayAndTheFirstIsNamed) {
  const std::string pasted =
      "张三 13800000000 浙江省杭州市西湖区文三路1号\n"
      "李四,13900000000,广东省 深圳市 南山区 科技园1号,518000\r\n"  // already a receiver line
      "\n"
      "明天发货\n"
      "王五 13700000000 北京市海淀区中关村大街1号\n"
      "杨九 13800000001 浙江省杭州市文三路1号\n";
  const AddressRecognition result = RecogniseAddresses(pasted);
  EXPECT_EQ(result.text,
            "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n"
            "李四,13900000000,广东省 深圳市 南山区 科技园1号,518000\r\n"
            "\r\n"
            "明天发货\r\n"
            "王五,13700000000,北京市 北京市 海淀区 中关村大街1号,,\r\n"
            "杨九 13800000001 浙江省杭州市文三路1号\r\n");
  EXPECT_EQ(result.recognised, 2u);
  EXPECT_EQ(result.unread, 2u);
  EXPECT_EQ(result.firstUnread, 3u);

  // Everything before the first unread line passes the check.
  const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(result.text));
  EXPECT_EQ(check.receivers.size(), 2u);
  EXPECT_EQ(check.message, "地址逗号数量不对:明天发货");

  const AddressRecognition clean = RecogniseAddresses("张三 13800000000 浙江省杭州市西湖区文三路1号");
  EXPECT_EQ(clean.text, "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,");
  EXPECT_FALSE(clean.firstUnread);
}

TEST(AddressRecognition, TheEmbeddedRegionTableHoldsEveryProvince) {
  const RegionTable& table = EmbeddedRegionTable();
  EXPECT_EQ(table.size(), 31u);  // mainland provinces, autonomous regions and municipalities
  std::size_t districts = 0;
  for (const RegionProvince& province : table) {
    EXPECT_FALSE(province.cities.empty()) << province.name;
    for (const RegionCity& city : province.cities) {
      EXPECT_FALSE(city.districts.empty()) << city.name;
      districts += city.districts.size();
    }
  }
  EXPECT_GT(districts, 2800u);
  const RegionTable parsed = ParseRegionTable("# comment\n浙江省|浙江\n杭州市|杭州=上城区,西湖区\n孤城市=\n");
  ASSERT_EQ(parsed.size(), 1u);
  ASSERT_EQ(parsed[0].cities.size(), 2u);
  EXPECT_EQ(parsed[0].cities[0].shortName, "杭州");
  EXPECT_EQ(parsed[0].cities[0].districts, (std::vector<std::string>{"上城区", "西湖区"}));
}

}  // namespace
}  // namespace tessaloy
