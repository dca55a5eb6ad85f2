// The checked-address list without a window: its operations, their row order and check marks, and the
// lines it gives back.
#include "orders/checked_address_list.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessaloy {
namespace {

ReceiverAddress Receiver(const std::string& name) { return {name, "138", "P", "C", "D", "Addr", "9" + name}; }

// "x" checked, "-" unchecked, "*" after a row marked as bought; then the name: "xA -B* xC".
std::string Marks(const CheckedAddressList& list) {
  std::string marks;
  for (const ListedRow& row : list.Rows()) {
    if (!marks.empty()) marks += ' ';
    marks += (row.checked ? "x" : "-") + row.receiver.name + (row.shownAsBought ? "*" : "");
  }
  return marks;
}

std::string Names(const std::vector<ReceiverAddress>& receivers) {
  std::string names;
  for (const ReceiverAddress& r : receivers) names += r.name;
  return names;
}

TEST(CheckedAddressList, OperationsKeepTheOrderAndTheMarks) {
  const struct {
    const char* name;
    std::function<void(CheckedAddressList&)> operate;  // on the rows A, B, C, D, all checked
    const char* marks;
    const char* chosen;
  } cases[] = {
      {"appended rows start checked", [](CheckedAddressList&) {}, "xA xB xC xD", "ABCD"},
      {"append adds at the end", [](CheckedAddressList& l) { l.Append({Receiver("E")}); }, "xA xB xC xD xE", "ABCDE"},
      {"clear", [](CheckedAddressList& l) { l.Clear(); }, "", ""},
      {"uncheck one", [](CheckedAddressList& l) { l.SetChecked(1, false); }, "xA -B xC xD", "ACD"},
      {"a row past the end is no row", [](CheckedAddressList& l) { l.SetChecked(4, false); }, "xA xB xC xD", "ABCD"},
      {"invert", [](CheckedAddressList& l) { l.SetChecked(1, false); l.InvertChecks(); }, "-A xB -C -D", "B"},
      {"invert twice restores",
       [](CheckedAddressList& l) { l.SetChecked(1, false); l.InvertChecks(); l.InvertChecks(); }, "xA -B xC xD", "ACD"},
      {"remove nothing", [](CheckedAddressList& l) { l.Remove({}); }, "xA xB xC xD", "ABCD"},
      {"remove the first and the last", [](CheckedAddressList& l) { l.Remove({3, 0}); }, "xB xC", "BC"},
      {"remove in the middle keeps the rows before it",
       [](CheckedAddressList& l) { l.Remove({2}); }, "xA xB xD", "ABD"},
      {"remove with repeats and a row past the end",
       [](CheckedAddressList& l) { l.Remove({1, 1, 9}); }, "xA xC xD", "ACD"},
      {"remove every row", [](CheckedAddressList& l) { l.Remove({0, 1, 2, 3}); }, "", ""},
      {"a removed row keeps its mark on the row below",
       [](CheckedAddressList& l) { l.SetChecked(2, false); l.Remove({0}); }, "xB -C xD", "BD"},
      {"mark as bought unchecks", [](CheckedAddressList& l) { l.MarkAsBought({0, 2}); }, "-A* xB -C* xD", "BD"},
      {"checked again, a bought row is chosen",
       [](CheckedAddressList& l) { l.MarkAsBought({0}); l.SetChecked(0, true); }, "xA* xB xC xD", "ABCD"},
      {"invert keeps the bought mark", [](CheckedAddressList& l) { l.MarkAsBought({3}); l.InvertChecks(); },
       "-A -B -C xD*", "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckedAddressList list;
    list.Append({Receiver("A"), Receiver("B"), Receiver("C"), Receiver("D")});
    c.operate(list);
    EXPECT_EQ(Marks(list), c.marks);
    EXPECT_EQ(Names(list.Chosen()), c.chosen);
    EXPECT_EQ(list.Size(), list.Receivers().size());
    EXPECT_EQ(list.Empty(), list.Size() == 0);
  }
}

TEST(CheckedAddressList, LinesTextHoldsEveryRowCheckedOrNotInTheProgramsOwnForm) {
  CheckedAddressList list;
  EXPECT_EQ(list.LinesText(), "");
  list.Append({{"张三", "13800000000", "浙江省", "杭州市", "西湖区", "文三路1号", ""},
               {"李四", "13900000000", "江苏省", "南京市", "鼓楼区", "中山北路2号", "3871254490128863"}});
  list.SetChecked(0, false);
  EXPECT_EQ(list.LinesText(),
            "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,\r\n"
            "李四,13900000000,江苏省 南京市 鼓楼区 中山北路2号,3871254490128863\r\n");
  EXPECT_EQ(Names(list.Receivers()), "张三李四");
}

}  // namespace
}  // namespace tessaloy
