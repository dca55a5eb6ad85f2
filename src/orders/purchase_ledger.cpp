#include "orders/purchase_ledger.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

namespace tessaloy {

namespace {

constexpr int kBusyWaitMs = 250;  // a lock held longer than this is reported, never waited out
// Each step brings a file of the version before it to the next one; a file's user_version says how many
// steps it has had. Steps are never changed once released, only added.
constexpr const char* kSchemaSteps[] = {
    // 1: the purchase lines
    "CREATE TABLE IF NOT EXISTS purchase_lines("
    " id INTEGER PRIMARY KEY,"
    " taobao_order TEXT NOT NULL,"
    " receiver TEXT NOT NULL,"
    " gift TEXT NOT NULL,"
    " answered_at TEXT NOT NULL,"
    " platform_order TEXT NOT NULL,"
    " unconfirmed INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS purchase_lines_by_order ON purchase_lines(taobao_order, unconfirmed, id DESC);"
    "CREATE INDEX IF NOT EXISTS purchase_lines_by_receiver ON purchase_lines(receiver, unconfirmed, id DESC)"
    " WHERE taobao_order = '';",
    // 2: the consignments of the shipping runs
    "CREATE TABLE consignments("
    " id INTEGER PRIMARY KEY,"
    " taobao_order TEXT NOT NULL,"
    " courier TEXT NOT NULL,"
    " tracking_number TEXT NOT NULL,"
    " stage INTEGER NOT NULL,"
    " reason TEXT NOT NULL,"
    " at TEXT NOT NULL);"
    "CREATE INDEX consignments_by_order ON consignments(taobao_order, id);",
    // 3: the shop each fetched Taobao order came from
    "CREATE TABLE fetched_orders("
    " taobao_order TEXT PRIMARY KEY,"
    " shop_name TEXT NOT NULL,"
    " fetched_at TEXT NOT NULL);",
};
constexpr std::int64_t kSchemaVersion = std::size(kSchemaSteps);
constexpr char kSetVersion[] = "PRAGMA user_version = ";

constexpr char kInsert[] =
    "INSERT INTO purchase_lines(taobao_order, receiver, gift, answered_at, platform_order, unconfirmed)"
    " VALUES(?, ?, ?, ?, ?, ?)";
// The asked values go in as one bound JSON array, so that a look-up of thousands is one statement.
// For each asked value (its position in the array) the latest confirmed earlier purchase, else the latest
// unconfirmed one.
constexpr char kByOrder[] =
    "SELECT asked.key, p.receiver, p.gift, p.answered_at, p.unconfirmed FROM json_each(?) AS asked"
    " JOIN purchase_lines AS p ON p.id = (SELECT id FROM purchase_lines WHERE taobao_order = asked.value"
    " ORDER BY unconfirmed, id DESC LIMIT 1)";
constexpr char kByReceiver[] =
    "SELECT asked.key, p.receiver, p.gift, p.answered_at, p.unconfirmed FROM json_each(?) AS asked"
    " JOIN purchase_lines AS p ON p.id = (SELECT id FROM purchase_lines WHERE taobao_order = ''"
    " AND receiver = asked.value ORDER BY unconfirmed, id DESC LIMIT 1)";
constexpr char kOrderKnown[] =
    "SELECT asked.value FROM json_each(?) AS asked"
    " WHERE EXISTS (SELECT 1 FROM purchase_lines WHERE taobao_order = asked.value)";

constexpr char kAddConsignment[] =
    "INSERT INTO consignments(taobao_order, courier, tracking_number, stage, reason, at) VALUES(?, ?, ?, ?, ?, ?)";
constexpr char kSettleConsignment[] =
    "UPDATE consignments SET stage = ?4, reason = ?5, at = ?6 WHERE id = (SELECT id FROM consignments"
    " WHERE taobao_order = ?1 AND tracking_number = ?3 AND stage = 0 ORDER BY id DESC LIMIT 1)";
constexpr char kConsignmentsOf[] =
    "SELECT c.taobao_order, c.courier, c.tracking_number, c.stage, c.reason, c.at FROM consignments AS c"
    " WHERE c.taobao_order IN (SELECT value FROM json_each(?)) ORDER BY c.id";

// The latest fetch of an order names its shop.
constexpr char kNoteFetched[] =
    "INSERT INTO fetched_orders(taobao_order, shop_name, fetched_at) SELECT value, ?2, ?3 FROM json_each(?1)"
    " WHERE value <> '' ON CONFLICT(taobao_order) DO UPDATE SET shop_name = excluded.shop_name,"
    " fetched_at = excluded.fetched_at";
constexpr char kShopsOf[] =
    "SELECT f.taobao_order, f.shop_name FROM fetched_orders AS f"
    " WHERE f.taobao_order IN (SELECT value FROM json_each(?))";

constexpr char kLookupConsequence[] = "本次不能检查是否重复购买，购买照常进行。";
constexpr char kRecordConsequence[] = "这次购买没有记入购买记录，以后购买同样的订单时不会提醒。";
constexpr char kConsignmentNotNoted[] = "这次发货没有记入发货记录，以后不能据此避免重复发货。";

std::int64_t StageNumber(ConsignmentStage stage) {
  switch (stage) {
    case ConsignmentStage::Submitted: return 0;
    case ConsignmentStage::Shipped: return 1;
    case ConsignmentStage::Failed: return 2;
  }
  return 2;
}

ConsignmentStage StageOf(std::int64_t number) {
  if (number == 0) return ConsignmentStage::Submitted;
  if (number == 1) return ConsignmentStage::Shipped;
  return ConsignmentStage::Failed;
}

LedgerResult::Outcome OutcomeOf(int code) {
  switch (code) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return LedgerResult::Outcome::Done;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return LedgerResult::Outcome::Corrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return LedgerResult::Outcome::Locked;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return LedgerResult::Outcome::CannotOpen;
    default: return LedgerResult::Outcome::Failed;
  }
}

std::string Problem(LedgerResult::Outcome outcome, const std::string& path, const std::string& detail) {
  switch (outcome) {
    case LedgerResult::Outcome::Done: return {};
    case LedgerResult::Outcome::CannotOpen: return "无法打开购买记录文件 " + path + "（" + detail + "）。";
    case LedgerResult::Outcome::Corrupt: return "购买记录文件已损坏：" + path + "。删除该文件后会重新开始记录。";
    case LedgerResult::Outcome::Newer: return "购买记录文件由更新版本的程序写入，这里不能读取：" + path + "。";
    case LedgerResult::Outcome::Locked: return "购买记录文件正被另一个程序使用：" + path + "。";
    case LedgerResult::Outcome::Failed: return "购买记录文件读写失败：" + path + "（" + detail + "）。";
  }
  return {};
}

// Creates the file readable by the owner only before SQLite sees it; SQLite gives its -wal and -shm
// files the same permissions.
bool PrepareFile(const std::string& path, std::string& detail) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    detail = std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

std::string JsonArrayOf(const std::vector<std::string>& texts) {
  return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<PurchaseState> LedgerStateFor(AnswerKind answer) {
  switch (answer) {
    case AnswerKind::Accepted: return PurchaseState::Confirmed;
    case AnswerKind::Unanswered: return PurchaseState::Unconfirmed;
    case AnswerKind::Refused: return std::nullopt;
  }
  return std::nullopt;
}

std::string TaobaoOrderOf(const ReceiverAddress& receiver) {
  return AllDigits(receiver.zipcode) ? receiver.zipcode : std::string();
}

std::vector<LedgerLine> LedgerLinesOf(const std::vector<ReceiverAddress>& receivers) {
  std::vector<LedgerLine> lines;
  lines.reserve(receivers.size());
  for (const ReceiverAddress& receiver : receivers) lines.push_back({TaobaoOrderOf(receiver), ReceiverLine(receiver)});
  return lines;
}

std::string LedgerTimeText(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void PurchaseLedger::ForgetStatements() {
  insert_ = {};
  byOrder_ = {};
  byReceiver_ = {};
  orderKnown_ = {};
  addConsignment_ = {};
  settleConsignment_ = {};
  consignmentsOf_ = {};
  noteFetched_ = {};
  shopsOf_ = {};
}

bool PurchaseLedger::PrepareStatements() {
  const struct {
    SqliteStatement& statement;
    const char* sql;
  } statements[] = {{insert_, kInsert},
                    {byOrder_, kByOrder},
                    {byReceiver_, kByReceiver},
                    {orderKnown_, kOrderKnown},
                    {addConsignment_, kAddConsignment},
                    {settleConsignment_, kSettleConsignment},
                    {consignmentsOf_, kConsignmentsOf},
                    {noteFetched_, kNoteFetched},
                    {shopsOf_, kShopsOf}};
  // Stops at the first that does not compile, so that the connection's error is that one's.
  for (const auto& [statement, sql] : statements) {
    statement = database_.Prepare(sql);
    if (!statement.IsValid()) return false;
  }
  return true;
}

LedgerResult PurchaseLedger::Open(const std::string& path, const char* consequence) {
  if (consequence == nullptr) consequence = kLookupConsequence;
  ForgetStatements();
  database_.Close();
  path_ = path;
  openOutcome_ = LedgerResult::Outcome::Done;
  openProblem_.clear();

  auto fail = [&](LedgerResult::Outcome outcome, const std::string& detail) {
    ForgetStatements();
    database_.Close();
    openOutcome_ = outcome;
    openProblem_ = Problem(outcome, path_, detail);
    return Closed(consequence);
  };
  // Another layout under our version number: not a ledger this program wrote.
  auto foreign = [&] {
    const int code = database_.LastCode();
    return fail(code == SQLITE_ERROR ? LedgerResult::Outcome::Corrupt : OutcomeOf(code), database_.LastError());
  };
  auto failFromDatabase = [&] { return fail(OutcomeOf(database_.LastCode()), database_.LastError()); };

  std::string detail;
  if (!PrepareFile(path, detail)) return fail(LedgerResult::Outcome::CannotOpen, detail);
  if (!database_.Open(path, kBusyWaitMs)) return failFromDatabase();
  // Memory-mapped reads: a look-up of thousands of numbers then costs no system call per page.
  if (!database_.Execute("PRAGMA journal_mode=WAL") || !database_.Execute("PRAGMA synchronous=FULL") ||
      !database_.Execute("PRAGMA mmap_size=268435456")) {
    return failFromDatabase();
  }

  SqliteStatement version = database_.Prepare("PRAGMA user_version");
  if (version.Next() != SqliteStatement::Step::Row) return failFromDatabase();
  const std::int64_t found = version.ColumnNumber(0);
  version = {};
  if (found > kSchemaVersion) return fail(LedgerResult::Outcome::Newer, {});
  if (found == kSchemaVersion) {
    if (!PrepareStatements()) return foreign();
    return {};
  }
  // The steps, the new version and a check that the statements fit, all or nothing: a file that turns out
  // not to be ours is left as it was.
  int code = SQLITE_OK;
  std::string error;
  bool ours = true, migrated = false;
  {
    SqliteDatabase::Transaction transaction(database_);
    bool done = transaction.IsActive();
    for (std::int64_t step = std::max<std::int64_t>(found, 0); done && step < kSchemaVersion; ++step) {
      done = database_.Execute(kSchemaSteps[step]);
      ours = done || found == 0;
    }
    const std::string setVersion = kSetVersion + std::to_string(kSchemaVersion);
    if (done) done = database_.Execute(setVersion.c_str());
    if (done && !PrepareStatements()) done = ours = false;
    if (done) done = transaction.Commit();
    migrated = done;
    if (!done) {
      code = database_.LastCode();
      error = database_.LastError();
      ForgetStatements();
    }
  }
  if (!migrated) {
    if (!ours && code == SQLITE_ERROR) return fail(LedgerResult::Outcome::Corrupt, error);
    return fail(OutcomeOf(code) == LedgerResult::Outcome::Done ? LedgerResult::Outcome::Failed : OutcomeOf(code), error);
  }
  return {};
}

LedgerResult PurchaseLedger::Closed(const char* consequence) const {
  if (openOutcome_ == LedgerResult::Outcome::Done) {
    return {LedgerResult::Outcome::CannotOpen, "购买记录文件没有打开。" + std::string(consequence)};
  }
  return {openOutcome_, openProblem_ + consequence};
}

LedgerResult PurchaseLedger::Failure(const char* consequence) {
  LedgerResult::Outcome outcome = OutcomeOf(database_.LastCode());
  if (outcome == LedgerResult::Outcome::Done) outcome = LedgerResult::Outcome::Failed;
  return {outcome, Problem(outcome, path_, database_.LastError()) + consequence};
}

LedgerResult PurchaseLedger::Record(const Purchase& purchase) {
  if (!IsOpen()) return Closed(kRecordConsequence);
  SqliteDatabase::Transaction transaction(database_);
  if (!transaction.IsActive()) return Failure(kRecordConsequence);
  const std::int64_t unconfirmed = purchase.state == PurchaseState::Unconfirmed ? 1 : 0;
  for (const LedgerLine& line : purchase.lines) {
    insert_.Reset();
    const bool bound = insert_.Bind(1, line.taobaoOrder) && insert_.Bind(2, line.receiver) &&
                       insert_.Bind(3, purchase.gift) && insert_.Bind(4, purchase.answeredAt) &&
                       insert_.Bind(5, line.platformOrder) && insert_.Bind(6, unconfirmed);
    const bool written = bound && insert_.Next() == SqliteStatement::Step::Done;
    if (!written) {
      LedgerResult result = Failure(kRecordConsequence);
      insert_.Reset();
      return result;  // the transaction rolls back: none of the lines stays
    }
  }
  insert_.Reset();
  if (!transaction.Commit()) return Failure(kRecordConsequence);
  return {};
}

LedgerResult PurchaseLedger::FindEarlier(const std::vector<LedgerLine>& lines, std::vector<EarlierPurchase>& earlier) {
  earlier.clear();
  if (!IsOpen()) return Closed(kLookupConsequence);
  // Lines with an order number are asked by it, the others by their receiver line.
  std::vector<std::string> orders, receivers;
  std::vector<std::size_t> orderLine, receiverLine;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].taobaoOrder.empty()) {
      receivers.push_back(lines[i].receiver);
      receiverLine.push_back(i);
    } else {
      orders.push_back(lines[i].taobaoOrder);
      orderLine.push_back(i);
    }
  }
  SqliteDatabase::Transaction snapshot(database_, SqliteDatabase::Transaction::Kind::Read);
  if (!snapshot.IsActive()) return Failure(kLookupConsequence);
  const struct {
    SqliteStatement& query;
    const std::vector<std::string>& asked;
    const std::vector<std::size_t>& lineOf;
  } lookups[] = {{byOrder_, orders, orderLine}, {byReceiver_, receivers, receiverLine}};
  for (const auto& lookup : lookups) {
    if (lookup.asked.empty()) continue;
    lookup.query.Reset();
    SqliteStatement::Step step =
        lookup.query.Bind(1, JsonArrayOf(lookup.asked)) ? lookup.query.Next() : SqliteStatement::Step::Failed;
    for (; step == SqliteStatement::Step::Row; step = lookup.query.Next()) {
      const auto position = static_cast<std::size_t>(lookup.query.ColumnNumber(0));
      if (position >= lookup.lineOf.size()) continue;
      const std::size_t index = lookup.lineOf[position];
      earlier.push_back({index, lines[index].taobaoOrder, lookup.query.ColumnText(1), lookup.query.ColumnText(2),
                         lookup.query.ColumnText(3),
                         lookup.query.ColumnNumber(4) != 0 ? PurchaseState::Unconfirmed : PurchaseState::Confirmed});
    }
    if (step == SqliteStatement::Step::Failed) {
      LedgerResult result = Failure(kLookupConsequence);
      lookup.query.Reset();
      earlier.clear();
      return result;
    }
    lookup.query.Reset();
  }
  snapshot.Commit();  // nothing was written: ending the read cannot lose anything
  std::sort(earlier.begin(), earlier.end(),
            [](const EarlierPurchase& a, const EarlierPurchase& b) { return a.index < b.index; });
  return {};
}

LedgerResult PurchaseLedger::BoughtOrders(const std::vector<std::string>& taobaoOrders,
                                          std::unordered_set<std::string>& bought) {
  bought.clear();
  if (!IsOpen()) return Closed(kLookupConsequence);
  orderKnown_.Reset();
  SqliteStatement::Step step =
      orderKnown_.Bind(1, JsonArrayOf(taobaoOrders)) ? orderKnown_.Next() : SqliteStatement::Step::Failed;
  for (; step == SqliteStatement::Step::Row; step = orderKnown_.Next()) {
    std::string order = orderKnown_.ColumnText(0);
    if (!order.empty()) bought.insert(std::move(order));
  }
  if (step == SqliteStatement::Step::Failed) {
    LedgerResult result = Failure(kLookupConsequence);
    orderKnown_.Reset();
    bought.clear();
    return result;
  }
  orderKnown_.Reset();
  return {};
}

LedgerResult PurchaseLedger::NoteConsignment(const ConsignmentEntry& entry) {
  if (!IsOpen()) return Closed(kConsignmentNotNoted);
  const auto run = [&](SqliteStatement& statement) {
    statement.Reset();
    const bool bound = statement.Bind(1, entry.taobaoOrder) && statement.Bind(2, entry.courier) &&
                       statement.Bind(3, entry.trackingNumber) && statement.Bind(4, StageNumber(entry.stage)) &&
                       statement.Bind(5, entry.reason) && statement.Bind(6, entry.at);
    const bool done = bound && statement.Next() == SqliteStatement::Step::Done;
    return done;
  };
  SqliteDatabase::Transaction transaction(database_);
  bool noted = transaction.IsActive();
  if (noted && entry.stage != ConsignmentStage::Submitted) {
    noted = run(settleConsignment_);
    // Nothing submitted to settle: the outcome is kept as an entry of its own.
    if (noted && database_.Changes() == 0) noted = run(addConsignment_);
  } else if (noted) {
    noted = run(addConsignment_);
  }
  if (!noted || !transaction.Commit()) {
    LedgerResult result = Failure(kConsignmentNotNoted);
    addConsignment_.Reset();
    settleConsignment_.Reset();
    return result;
  }
  addConsignment_.Reset();
  settleConsignment_.Reset();
  return {};
}

LedgerResult PurchaseLedger::FindConsignments(const std::vector<std::string>& taobaoOrders,
                                              std::vector<ConsignmentEntry>& found) {
  found.clear();
  if (!IsOpen()) return Closed(kConsignmentsConsequence);
  consignmentsOf_.Reset();
  SqliteStatement::Step step =
      consignmentsOf_.Bind(1, JsonArrayOf(taobaoOrders)) ? consignmentsOf_.Next() : SqliteStatement::Step::Failed;
  for (; step == SqliteStatement::Step::Row; step = consignmentsOf_.Next()) {
    found.push_back({consignmentsOf_.ColumnText(0), consignmentsOf_.ColumnText(1), consignmentsOf_.ColumnText(2),
                     StageOf(consignmentsOf_.ColumnNumber(3)), consignmentsOf_.ColumnText(4),
                     consignmentsOf_.ColumnText(5)});
  }
  if (step == SqliteStatement::Step::Failed) {
    LedgerResult result = Failure(kConsignmentsConsequence);
    consignmentsOf_.Reset();
    found.clear();
    return result;
  }
  consignmentsOf_.Reset();
  return {};
}

LedgerResult PurchaseLedger::NoteFetchedOrders(const std::string& shopName, const std::vector<std::string>& taobaoOrders,
                                               const std::string& at) {
  if (!IsOpen()) return Closed(kFetchedShopsNotNoted);
  if (taobaoOrders.empty()) return {};
  noteFetched_.Reset();
  const bool noted = noteFetched_.Bind(1, JsonArrayOf(taobaoOrders)) && noteFetched_.Bind(2, shopName) &&
                     noteFetched_.Bind(3, at) && noteFetched_.Next() == SqliteStatement::Step::Done;
  LedgerResult result = noted ? LedgerResult{} : Failure(kFetchedShopsNotNoted);
  noteFetched_.Reset();
  return result;
}

LedgerResult PurchaseLedger::ShopsOfOrders(const std::vector<std::string>& taobaoOrders,
                                           std::unordered_map<std::string, std::string>& shopOf) {
  shopOf.clear();
  if (!IsOpen()) return Closed(kFetchedShopsConsequence);
  shopsOf_.Reset();
  SqliteStatement::Step step =
      shopsOf_.Bind(1, JsonArrayOf(taobaoOrders)) ? shopsOf_.Next() : SqliteStatement::Step::Failed;
  for (; step == SqliteStatement::Step::Row; step = shopsOf_.Next())
    shopOf[shopsOf_.ColumnText(0)] = shopsOf_.ColumnText(1);
  if (step == SqliteStatement::Step::Failed) {
    LedgerResult result = Failure(kFetchedShopsConsequence);
    shopsOf_.Reset();
    shopOf.clear();
    return result;
  }
  shopsOf_.Reset();
  return {};
}

namespace {

std::string Listed(const char* lead, const std::vector<EarlierPurchase>& earlier, PurchaseState state,
                   const char* tail) {
  std::string names;
  int count = 0;
  for (const EarlierPurchase& purchase : earlier) {
    if (purchase.state != state) continue;
    if (count++ > 0) names += ", ";
    names += purchase.taobaoOrder.empty() ? purchase.receiver : purchase.taobaoOrder;
  }
  if (count == 0) return {};
  return std::string(lead) + std::to_string(count) + tail + names;
}

}  // namespace

std::string BoughtBeforeWarning(const std::vector<EarlierPurchase>& earlier) {
  return Listed("以下 ", earlier, PurchaseState::Confirmed, " 个订单已经购买过礼品: ");
}

std::string UnconfirmedWarning(const std::vector<EarlierPurchase>& earlier) {
  return Listed("以下 ", earlier, PurchaseState::Unconfirmed,
                " 个订单上次购买时没有得到平台的有效回复（未确认），可能已经购买过礼品: ");
}

}  // namespace tessaloy
