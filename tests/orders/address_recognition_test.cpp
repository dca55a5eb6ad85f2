// Pasted receivers from chats and spreadsheets turned into receiver lines that the format check accepts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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

// Pastes as buyers send them, a few per shape; nullptr: the paste must stay as it was (nothing written).
struct PasteRow {
  const char* shape;
  const char* pasted;  // lines joined by "\n"
  const char* written;  // the text after recognition, CR LF; nullptr: unchanged
};

const PasteRow kPastes[] = {
    {"block", "收货人：张三\n手机号码：13800000000\n所在地区：浙江省杭州市西湖区\n详细地址：文三路1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"block", "张三 13800000000 浙江省杭州市西湖区\n文三路1号", "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"block", "李四 13900000000\n广东省深圳市南山区科技园科苑路15号",
     "李四,13900000000,广东省 深圳市 南山区 科技园科苑路15号,,"},
    {"block", "姓名：王五\n电话：13700000000\n地址：江苏省南京市鼓楼区中山北路88号\n邮编：210000",
     "王五,13700000000,江苏省 南京市 鼓楼区 中山北路88号,210000"},
    {"block", "浙江省杭州市西湖区文三路1号\n张三\n13800000000", "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"block",
     "收货人：张三\n手机：13800000000\n地址：浙江省杭州市西湖区文三路1号\n"
     "收货人：李四\n手机：13900000000\n地址：广东省深圳市南山区科技园1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},

    {"block",
     "地址：浙江省杭州市西湖区文三路1号\n手机：13800000000\n收货人：张三\n"
     "地址：广东省深圳市南山区科技园1号\n手机：13900000000\n收货人：李四",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"block",  // the second form has no address: its name line is not the first one's
     "收货人：张三\n手机：13800000000\n地址：浙江省杭州市西湖区文三路1号\n收货人：李四\n手机：13900000000",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n收货人：李四\r\n手机：13900000000"},

    {"full-width", "张三 １３８００００００００ 浙江省杭州市西湖区文三路1号", "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"full-width", "收件人：李四，电话：１３９－００００－００００，地址：广东省深圳市南山区科苑路１５号",
     "李四,13900000000,广东省 深圳市 南山区 科苑路15号,,"},
    {"full-width", "王五\xE3\x80\x80１３７００００００００\xE3\x80\x80北京市朝阳区建国路３号Ａ座",
     "王五,13700000000,北京市 北京市 朝阳区 建国路3号A座,,"},

    {"prefecture short", "张三 13800000000 吉林延边安图县明月镇1号", "张三,13800000000,吉林省 延边朝鲜族自治州 安图县 明月镇1号,,"},
    {"prefecture short", "李四 13900000000 四川 甘孜 乡城县 香巴拉镇2号",
     "李四,13900000000,四川省 甘孜藏族自治州 乡城县 香巴拉镇2号,,"},
    {"prefecture short", "王五 13700000000 云南大理大理市下关镇3号", "王五,13700000000,云南省 大理白族自治州 大理市 下关镇3号,,"},
    {"prefecture short", "赵六 13600000000 新疆伊犁伊宁市解放路4号",
     "赵六,13600000000,新疆维吾尔自治区 伊犁哈萨克自治州 伊宁市 解放路4号,,"},

    {"district short", "张三 13800000000 杭州西湖 文三路1号", "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"district short", "李四 13900000000 北京 朝阳 建国路3号", "李四,13900000000,北京市 北京市 朝阳区 建国路3号,,"},
    {"district short", "王五 13700000000 江苏昆山 前进中路5号", "王五,13700000000,江苏省 苏州市 昆山市 前进中路5号,,"},
    {"district short", "赵六 13600000000 杭州桐庐/迎春南路6号", "赵六,13600000000,浙江省 杭州市 桐庐县 迎春南路6号,,"},
    {"district short", "孙七 13500000000 杭州市西湖大道188号", nullptr},

    {"typo", "张三 13800000000 浙江省杭洲市西湖区文三路1号", "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"typo", "李四 13900000000 江苏省苏洲市姑苏区人民路1号", "李四,13900000000,江苏省 苏州市 姑苏区 人民路1号,,"},
    {"typo", "王五 13700000000 杭洲市西湖区文三路1号", nullptr},

    {"renamed", "张三 13800000000 福建省三明市梅列区列东街1号", "张三,13800000000,福建省 三明市 三元区 列东街1号,,"},
    {"renamed", "李四 13900000000 浙江省杭州市下城区武林路1号", "李四,13900000000,浙江省 杭州市 拱墅区 武林路1号,,"},
    {"renamed", "王五 13700000000 浙江省杭州市江干区景昙路1号", nullptr},

    {"brackets", "宋鑫（17303397681）浙江省杭州市西湖区文三路1号", "宋鑫,17303397681,浙江省 杭州市 西湖区 文三路1号,,"},
    {"brackets", "许萱萍 (+86)18012345678 江苏省南京市鼓楼区中山北路88号",
     "许萱萍,18012345678,江苏省 南京市 鼓楼区 中山北路88号,,"},
    {"brackets", "王五 (010)62751234 北京市海淀区中关村大街1号", "王五,010-62751234,北京市 北京市 海淀区 中关村大街1号,,"},
    {"brackets", "赵六【13600000000】上海市浦东新区世纪大道100号", "赵六,13600000000,上海市 上海市 浦东新区 世纪大道100号,,"},

    {"numbered", "5. 邵芬 13800000000 浙江省杭州市西湖区文三路1号", "邵芬,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"numbered", "14、姜轩文 13900000000 广东省深圳市南山区科技园1号", "姜轩文,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"numbered", "3) 王五 13700000000 北京市朝阳区建国路3号", "王五,13700000000,北京市 北京市 朝阳区 建国路3号,,"},

    {"labels", "收件人 王强 手机 13800000000 地址 江苏省南京市鼓楼区中山北路88号",
     "王强,13800000000,江苏省 南京市 鼓楼区 中山北路88号,,"},
    {"labels", "请帮我寄到：广东省深圳市南山区科技园科苑路15号，收件人小陈，13900000000",
     "小陈,13900000000,广东省 深圳市 南山区 科技园科苑路15号,,"},
    {"labels", "李雷 电话 13900000000 浙江省杭州市西湖区文三路1号", "李雷,13900000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"labels", "联系人张伟 联系电话13700000000 详细地址北京市海淀区中关村大街1号",
     "张伟,13700000000,北京市 北京市 海淀区 中关村大街1号,,"},

    {"polite tail", "浙江省杭州市西湖区文三路1号 13800000000 白轩怡 麻烦尽快发货",
     "白轩怡,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"polite tail", "广东省深圳市南山区科技园1号，13900000000，李四，谢谢", "李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"polite tail", "浙江省杭州市西湖区文三路1号 陈三 13100000000 请尽快发货",
     "陈三,13100000000,浙江省 杭州市 西湖区 文三路1号,,"},

    {"zip label", "钱七 13500000000 上海市浦东新区世纪大道100号 邮编200120",
     "钱七,13500000000,上海市 上海市 浦东新区 世纪大道100号,200120"},
    {"zip label", "孙八 13400000000 浙江省杭州市西湖区文三路1号 邮政编码310012",
     "孙八,13400000000,浙江省 杭州市 西湖区 文三路1号,310012"},

    {"two on a line", "张三 13800000000 浙江省杭州市西湖区文三路1号；李四 13900000000 广东省深圳市南山区科技园1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"two on a line", "张三 13800000000 浙江省杭州市西湖区文三路1号 李四 13900000000 广东省深圳市南山区科技园1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"two on a line", "浙江省杭州市西湖区文三路1号 张三 13800000000；广东省深圳市南山区科技园1号 李四 13900000000",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},

    {"emoji", "🙏杨平 13800000000 浙江省杭州市西湖区文三路189号👍", "杨平,13800000000,浙江省 杭州市 西湖区 文三路189号,,"},
    {"emoji", "❤️李四❤️ 13900000000 广东省深圳市南山区科技园1号", "李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"emoji", "王五 13700000000 北京市朝阳区建国路3#楼 3-101☎", "王五,13700000000,北京市 北京市 朝阳区 建国路3#楼3-101,,"},

    {"long name", "浙江省杭州市西湖区文三路1号 阿依古丽·买买提 13800000000",
     "阿依古丽·买买提,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"long name", "新疆乌鲁木齐市天山区解放北路5号 买买提·艾力·吐尔逊 13900000000",
     "买买提·艾力·吐尔逊,13900000000,新疆维吾尔自治区 乌鲁木齐市 天山区 解放北路5号,,"},

    {"duplicate", "张三 13800000000 浙江省杭州市西湖区文三路1号\n张三 13800000000 浙江省杭州市西湖区 文三路 1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},
    {"duplicate", "收货人：张三\n手机：13800000000\n地址：浙江省杭州市西湖区文三路1号\n\n张三 13800000000 浙江省杭州市西湖区文三路1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n"},

    {"stays two", "张三 13800000000 浙江省杭州市西湖区文三路1号\n李四 13900000000 广东省深圳市南山区科技园1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"stays two", "张三 13800000000 0571-88888888 浙江省杭州市西湖区文三路1号",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,"},

    {"stays unread", "朱十 浙江省杭州市西湖区文三路1号", nullptr},
    {"stays unread", "秦一 13800000002 火星省奥林匹斯市文三路1号", nullptr},
    {"stays unread", "朱十 浙江省杭州市西湖区文三路1号\n李四 13900000000", nullptr},
    {"stays unread", "张三 13800000000\n李四 13900000000 广东省深圳市南山区科技园1号",
     "张三 13800000000\r\n李四,13900000000,广东省 深圳市 南山区 科技园1号,,"},
    {"stays unread", "尤二 3871254490128863 浙江省杭州市西湖区文三路1号", nullptr},
    {"stays unread", "您好，请问什么时候发货？谢谢\n明天下午送到", nullptr},
};

std::string CrLf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// How many rows of a shape read as they should; printed so that runs can be compared.
TEST(AddressRecognition, PastesOfEveryShapeReadOrStayAsTheyWere) {
  std::map<std::string, std::pair<int, int>> byShape;  // read, rows
  for (const PasteRow& row : kPastes) {
    const AddressRecognition result = RecogniseAddresses(row.pasted);
    const std::string expected = row.written ? row.written : CrLf(row.pasted);
    EXPECT_EQ(result.text, expected) << row.shape << ": " << row.pasted;
    auto& [read, rows] = byShape[row.shape];
    ++rows;
    if (result.text == expected) ++read;
    // Whatever was written passes the check up to the first line left unread.
    const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(result.text));
    if (!result.firstUnread) {
      EXPECT_EQ(check.message, "") << row.shape << ": " << row.pasted;
    }
  }
  for (const auto& [shape, counts] : byShape) {
    std::printf("%-18s %d of %d\n", shape.c_str(), counts.first, counts.second);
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

TEST(AddressRecognition, EveryFormOfALongPasteKeepsItsOwnNameAndZip) {
  // Many four-line forms in a row: each name and zip line goes to its own receiver, however many there are.
  std::string pasted, written;
  const int forms = 1500;
  for (int i = 0; i < forms; ++i) {
    const std::string mobile = std::to_string(13800000000LL + i);
    const std::string zip = std::to_string(310000 + i);
    // Names with digits are not names; spell the number in letters the name rule accepts.
    std::string letters;
    for (const char c : std::to_string(i)) letters += static_cast<char>('a' + (c - '0'));
    pasted += "姓名：王" + letters + "\n手机：" + mobile + "\n地址：浙江省杭州市西湖区文三路" + std::to_string(i) +
              "号\n邮编：" + zip + "\n";
    written += "王" + letters + "," + mobile + ",浙江省 杭州市 西湖区 文三路" + std::to_string(i) + "号," + zip + "\r\n";
  }
  const AddressRecognition result = RecogniseAddresses(pasted);
  EXPECT_EQ(result.recognised, static_cast<std::size_t>(forms));
  EXPECT_EQ(result.unread, 0u);
  EXPECT_EQ(result.text, written);
}

TEST(AddressRecognition, ARepeatedReceiverIsWrittenOnceAndTheMessageSaysSo) {
  const AddressRecognition result = RecogniseAddresses(
      "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,310000\n"  // already a receiver line: stays, and counts
      "张三 13800000000 浙江省杭州市西湖区文三路1号\n"
      "李四 13900000000 广东省深圳市南山区科技园1号\n"
      "李四 13900000000 广东省深圳市南山区 科技园 1号\n"
      "明天发货");
  EXPECT_EQ(result.text,
            "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,310000\r\n"
            "李四,13900000000,广东省 深圳市 南山区 科技园1号,,\r\n"
            "明天发货");
  EXPECT_EQ(result.recognised, 1u);
  EXPECT_EQ(result.duplicates, 2u);
  EXPECT_EQ(result.firstUnread, 2u);
  EXPECT_EQ(RecognitionMessage(result),
            "已识别 1 行地址。2 个重复的收货人（手机和地址相同）只写了一次。1 行无法识别，保持原样（已选中第一行）。");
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
