#pragma once
// The purchase ledger: every receiver line of every placed order, kept across runs in one SQLite file, so
// that buying gifts for the same Taobao order twice can be warned about. It is never the only copy of
// anything: losing the file loses only the warnings, and no failure of it stops a purchase.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orders/purchase.hpp"
#include "orders/receiver_address.hpp"
#include "support/sqlite_database.hpp"

namespace tessaloy {

// What a purchase's answer means for its lines.
enum class PurchaseState {
  Confirmed,    // the platform answered status "1"
  Unconfirmed,  // no usable answer came: the platform may have taken the order or not
};
inline constexpr char kUnconfirmedMark[] = "未确认";

// Accepted lines are recorded as bought, unanswered ones as unconfirmed; refused ones not at all.
std::optional<PurchaseState> LedgerStateFor(AnswerKind answer);

// One receiver line of a placed order.
struct LedgerLine {
  std::string taobaoOrder;    // the line's fourth field when it is all digits, else empty
  std::string receiver;       // the receiver line as sent
  std::string platformOrder;  // the platform's order number for the line, when its answer names one
};

// The Taobao order number a receiver carries: its zipcode field when that is all digits, else "".
std::string TaobaoOrderOf(const ReceiverAddress& receiver);
std::vector<LedgerLine> LedgerLinesOf(const std::vector<ReceiverAddress>& receivers);

// A local wall-clock moment as the ledger shows it: "2026-12-31 09:15:22".
std::string LedgerTimeText(std::time_t moment);

struct Purchase {
  std::vector<LedgerLine> lines;
  std::string gift;        // the gift's name
  std::string answeredAt;  // when the platform's answer (or the lack of one) came, LedgerTimeText
  PurchaseState state = PurchaseState::Confirmed;
};

// The latest earlier purchase of one asked line; a confirmed one wins over unconfirmed ones.
struct EarlierPurchase {
  std::size_t index = 0;  // the line's position in the asked list
  std::string taobaoOrder;
  std::string receiver;
  std::string gift;
  std::string answeredAt;
  PurchaseState state = PurchaseState::Confirmed;
};

// One consignment of a Taobao order as the shipping run recorded it.
enum class ConsignmentStage {
  Submitted,  // the post was about to go out (or went out); how it ended is not known yet
  Shipped,    // answered without a refusal, and the order left the shop's waiting orders
  Failed,     // refused, not posted, or still waiting afterwards; `reason` says why
};

struct ConsignmentEntry {
  std::string taobaoOrder;
  std::string courier;
  std::string trackingNumber;
  ConsignmentStage stage = ConsignmentStage::Submitted;
  std::string reason;
  std::string at;  // LedgerTimeText

  friend bool operator==(const ConsignmentEntry&, const ConsignmentEntry&) = default;
};

struct LedgerResult {
  enum class Outcome {
    Done,        // the call did what it was asked
    CannotOpen,  // the file cannot be opened or created (missing folder, no permission)
    Corrupt,     // the file is damaged or not a database at all
    Newer,       // the file was written by a newer version of the program, with a layout unknown here
    Locked,      // another program held the file's lock for longer than the ledger waits
    Failed,      // any other failure of the database (disk full, read-only file, ...)
  };
  Outcome outcome = Outcome::Done;
  std::string message;  // for the shop keeper: what went wrong and what it means; empty when Done
  bool ok() const { return outcome == Outcome::Done; }
};

class PurchaseLedger {
 public:
  // Opens the ledger file, creating it readable by the owner only, in WAL mode, and brings an older file's
  // layout up to date step by step. On failure the ledger stays closed and every later call gives the same
  // failure at once; Open again to retry. The consequence ends the message of a failure to open.
  LedgerResult Open(const std::string& path, const char* consequence = nullptr);
  bool IsOpen() const { return database_.IsOpen(); }

  // Writes every line of one purchase in one transaction: all of them or none.
  LedgerResult Record(const Purchase& purchase);

  // The asked lines bought before: matched by Taobao order number, or, for a line without one, by the
  // receiver line itself. In the asked order.
  LedgerResult FindEarlier(const std::vector<LedgerLine>& lines, std::vector<EarlierPurchase>& earlier);

  // Which of these Taobao order numbers are in the ledger, confirmed or not.
  LedgerResult BoughtOrders(const std::vector<std::string>& taobaoOrders, std::unordered_set<std::string>& bought);

  // A Submitted entry is added; any other stage settles the latest Submitted entry of the same order and
  // tracking number (or is added when there is none).
  LedgerResult NoteConsignment(const ConsignmentEntry& entry);
  // Every consignment of these orders, oldest first.
  LedgerResult FindConsignments(const std::vector<std::string>& taobaoOrders, std::vector<ConsignmentEntry>& found);

  // The orders a fetch read from the shop of that name, in one statement; an order fetched before from
  // another shop now names this one.
  LedgerResult NoteFetchedOrders(const std::string& shopName, const std::vector<std::string>& taobaoOrders,
                                 const std::string& at);
  // The shop each of these orders was last fetched from; orders never fetched are left out.
  LedgerResult ShopsOfOrders(const std::vector<std::string>& taobaoOrders,
                             std::unordered_map<std::string, std::string>& shopOf);

 private:
  void ForgetStatements();
  bool PrepareStatements();
  LedgerResult Failure(const char* consequence);
  LedgerResult Closed(const char* consequence) const;

  SqliteDatabase database_;  // before the statements, so that they are finalised first
  SqliteStatement insert_;
  SqliteStatement byOrder_;
  SqliteStatement byReceiver_;
  SqliteStatement orderKnown_;
  SqliteStatement addConsignment_;
  SqliteStatement settleConsignment_;
  SqliteStatement consignmentsOf_;
  SqliteStatement noteFetched_;
  SqliteStatement shopsOf_;
  std::string path_;
  LedgerResult::Outcome openOutcome_ = LedgerResult::Outcome::Done;  // Done: Open has not failed
  std::string openProblem_;
};

// What a failed open or look-up means for shipping.
inline constexpr char kConsignmentsConsequence[] = "本次发货不能记录也不能查看以前的发货记录，发货照常进行（淘宝会拒绝重复发货）。";

// What a failed note of fetched orders, or a failed look-up of their shops, means.
inline constexpr char kFetchedShopsNotNoted[] = "获取的订单没有记下所属店铺，发货时这些订单会用当前选中的店铺。";
inline constexpr char kFetchedShopsConsequence[] = "本次发货的订单都用当前选中的店铺发货。";

// The confirmation texts before a purchase, each listing the lines' Taobao order numbers (or, for a line
// without one, its receiver line): "以下 N 个订单已经购买过礼品: …" for confirmed earlier purchases and the
// unconfirmed warning for the rest. Empty when there is nothing of that kind.
std::string BoughtBeforeWarning(const std::vector<EarlierPurchase>& earlier);
std::string UnconfirmedWarning(const std::vector<EarlierPurchase>& earlier);

}  // namespace tessaloy
