// The purchase as a run of steps, without a window: which steps run in which order for each answer, that
// the ledger hears of an order before the receiver box changes, and what the list keeps.
#include "orders/purchase_run.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaloy {
namespace {

using Steps = std::vector<std::string>;

ReceiverAddress Receiver(const std::string& name, const std::string& order) {
  return {name, "138", "P", "C", "D", "Addr", order};
}

struct Shopkeeper {
  // What the window would answer and the ledger would do.
  bool yes = true;
  PlatformAnswer answer{AnswerKind::Accepted, "下单成功"};
  LedgerResult lookUp;
  std::vector<EarlierPurchase> earlier;
  LedgerResult recordResult;

  Steps steps;
  std::string parameters;
  std::optional<Purchase> recorded;
  std::optional<PlacedPurchase> placed;
  std::time_t clock = 1000;

  PurchaseCallbacks Callbacks() {
    return {.warn = [this](const std::string& text, const std::string&) { steps.push_back("warn " + text); },
            .inform = [this](const std::string& text) { steps.push_back("inform " + text); },
            .ask = [this](const std::string&, const std::string&) {
              steps.push_back("ask");
              return yes;
            },
            .findEarlier = [this](const std::vector<LedgerLine>& lines, std::vector<EarlierPurchase>& found) {
              steps.push_back("look up " + std::to_string(lines.size()));
              found = earlier;
              return lookUp;
            },
            .marksChanged = [this] { steps.push_back("marks"); },
            .placeOrder = [this](const std::string& p) {
              steps.push_back("order");
              parameters = p;
              ++clock;
              return answer;
            },
            .record = [this](const Purchase& purchase) {
              steps.push_back(purchase.state == PurchaseState::Confirmed ? "record bought" : "record unconfirmed");
              recorded = purchase;
              return recordResult;
            },
            .bought = [this](const std::vector<ReceiverAddress>& bought) {
              std::string names;
              for (const ReceiverAddress& r : bought) names += r.name;
              steps.push_back("box " + names);
            },
            .refreshBalance = [this] { steps.push_back("balance"); },
            .openBulkShipping = [this](const PlacedPurchase& p) {
              steps.push_back("bulk " + std::to_string(p.parcels));
              placed = p;
            },
            .now = [this] { return clock; }};
  }
};

PurchaseChoice Chosen() {
  return {.gift = GiftEntry{.caption = "钥匙扣", .itemId = "G7", .price = "2.5"},
          .sender = SenderAddressEntry{.addressId = "A3"},
          .balance = "100"};
}

const LedgerResult kLedgerDown{LedgerResult::Outcome::CannotOpen, "购买记录无法打开"};

TEST(RunPurchase, EachAnswerRunsItsStepsAndTheLedgerHearsFirst) {
  const struct {
    const char* name;
    std::function<void(Shopkeeper&, PurchaseChoice&, CheckedAddressList&)> set;
    Steps steps;
    const char* rowsLeft;  // the names of the rows the list keeps
  } cases[] = {
      {"no gift", [](Shopkeeper&, PurchaseChoice& c, CheckedAddressList&) { c.gift.reset(); },
       {std::string("warn ") + kChooseGiftFirst}, "AB"},
      {"no sender address", [](Shopkeeper&, PurchaseChoice& c, CheckedAddressList&) { c.sender.reset(); },
       {std::string("warn ") + kChooseSenderFirst}, "AB"},
      {"an empty list", [](Shopkeeper&, PurchaseChoice&, CheckedAddressList& l) { l.Clear(); },
       {std::string("warn ") + kCheckAddressesFirst}, ""},
      {"answered no", [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.yes = false; },
       {"look up 2", "ask"}, "AB"},
      {"accepted", [](Shopkeeper&, PurchaseChoice&, CheckedAddressList&) {},
       {"look up 2", "ask", "order", "record bought", "inform 下单成功", "box AB", "balance", "bulk 2"}, ""},
      {"refused: not recorded, the list stays",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.answer = {AnswerKind::Refused, "余额不足"}; },
       {"look up 2", "ask", "order", "warn 余额不足"}, "AB"},
      {"unanswered: recorded as unconfirmed, the list stays",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.answer = {AnswerKind::Unanswered, ""}; },
       {"look up 2", "ask", "order", "record unconfirmed", std::string("warn ") + kPurchaseUnanswered}, "AB"},
      {"unanswered and the ledger cannot record",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) {
         r.answer = {AnswerKind::Unanswered, ""};
         r.recordResult = kLedgerDown;
       },
       {"look up 2", "ask", "order", "record unconfirmed", std::string("warn ") + kPurchaseUnanswered,
        "warn 购买记录无法打开"},
       "AB"},
      {"accepted and the ledger cannot record: said after the message, the purchase goes on",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.recordResult = kLedgerDown; },
       {"look up 2", "ask", "order", "record bought", "inform 下单成功", "warn 购买记录无法打开", "box AB", "balance",
        "bulk 2"},
       ""},
      {"the ledger cannot be read: said first, the purchase goes on",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.lookUp = kLedgerDown; },
       {"look up 2", "warn 购买记录无法打开", "ask", "order", "record bought", "inform 下单成功", "box AB", "balance",
        "bulk 2"},
       ""},
      {"a row bought before is unchecked and left out",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) { r.earlier = {{.index = 0, .taobaoOrder = "11"}}; },
       {"look up 2", "marks", "ask", "order", "record bought", "inform 下单成功", "box B", "balance", "bulk 1"}, ""},
      {"an unconfirmed earlier purchase is warned about before the question",
       [](Shopkeeper& r, PurchaseChoice&, CheckedAddressList&) {
         r.earlier = {{.index = 1, .taobaoOrder = "22", .state = PurchaseState::Unconfirmed}};
       },
       {"look up 2", "warn " + UnconfirmedWarning({{.index = 1, .taobaoOrder = "22", .state = PurchaseState::Unconfirmed}}) +
                         "\n请先到网页版会员中心查看这些订单，确认没有购买后再继续。",
        "ask", "order", "record bought", "inform 下单成功", "box AB", "balance", "bulk 2"},
       ""},
      {"an unchecked row is not bought, and every row is looked up",
       [](Shopkeeper&, PurchaseChoice&, CheckedAddressList& l) { l.SetChecked(1, false); },
       {"look up 2", "ask", "order", "record bought", "inform 下单成功", "box A", "balance", "bulk 1"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shopkeeper run;
    PurchaseChoice choice = Chosen();
    CheckedAddressList list;
    list.Append({Receiver("A", "11"), Receiver("B", "22")});
    c.set(run, choice, list);
    RunPurchase(list, choice, run.Callbacks());
    EXPECT_EQ(run.steps, c.steps);
    std::string left;
    for (const ReceiverAddress& r : list.Receivers()) left += r.name;
    EXPECT_EQ(left, c.rowsLeft);
  }
}

TEST(RunPurchase, SendsTheCheckedRowsAndRecordsWhatItSent) {
  Shopkeeper run;
  CheckedAddressList list;
  list.Append({Receiver("A", "11"), Receiver("B", "x2"), Receiver("C", "33")});
  list.SetChecked(2, false);
  RunPurchase(list, Chosen(), run.Callbacks());
  EXPECT_EQ(run.parameters, "type_id=G7&delivery=A3&receipt=A%2C138%2CP%20C%20D%20Addr%2C11%0D%0A"
                            "B%2C138%2CP%20C%20D%20Addr%2Cx2%0D%0A");
  ASSERT_TRUE(run.recorded);
  EXPECT_EQ(run.recorded->gift, "钥匙扣");
  EXPECT_EQ(run.recorded->answeredAt, LedgerTimeText(1001));
  ASSERT_EQ(run.recorded->lines.size(), 2u);
  EXPECT_EQ(run.recorded->lines[0].taobaoOrder, "11");
  EXPECT_EQ(run.recorded->lines[1].taobaoOrder, "");  // not all digits
  EXPECT_EQ(run.recorded->lines[1].receiver, "B,138,P C D Addr,x2");
  ASSERT_TRUE(run.placed);
  EXPECT_EQ(run.placed->parcels, 2);
  EXPECT_EQ(run.placed->requestedAt, 1000);
  EXPECT_EQ(run.placed->answeredAt, 1001);
}

TEST(RunPurchase, WithNoRowCheckedTheRequestGoesOutWithAnEmptyReceipt) {
  Shopkeeper run;
  CheckedAddressList list;
  list.Append({Receiver("A", "11")});
  list.InvertChecks();
  RunPurchase(list, Chosen(), run.Callbacks());
  EXPECT_EQ(run.parameters, "type_id=G7&delivery=A3&receipt=");
  EXPECT_EQ(run.steps, (Steps{"look up 1", "ask", "order", "record bought", "inform 下单成功", "box ", "balance", "bulk 0"}));
}

TEST(RunPurchase, ARowBoughtBeforeAndCheckedAgainIsBoughtOnPurpose) {
  Shopkeeper run;
  run.earlier = {{.index = 0, .taobaoOrder = "11"}};
  run.yes = false;
  CheckedAddressList list;
  list.Append({Receiver("A", "11"), Receiver("B", "22")});
  RunPurchase(list, Chosen(), run.Callbacks());
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_FALSE(list.Rows()[0].checked);
  EXPECT_TRUE(list.Rows()[0].shownAsBought);

  list.SetChecked(0, true);
  run.yes = true;
  run.steps.clear();
  RunPurchase(list, Chosen(), run.Callbacks());
  EXPECT_EQ(run.steps,
            (Steps{"look up 2", "ask", "order", "record bought", "inform 下单成功", "box AB", "balance", "bulk 2"}));
}

}  // namespace
}  // namespace tessaloy
