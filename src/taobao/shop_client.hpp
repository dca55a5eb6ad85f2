#pragma once
// The Taobao seller requests. ShopClient keeps no state: each call takes the shop session it works for and
// sends the trade host a local copy of its TradeCookie, which the call never changes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/receiver_box.hpp"
#include "support/web_request.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy {

// One answer of the sold-orders query, read as the program needs it.
struct SoldOrdersPage {
  bool valid = false;  // "page" has a non-empty "pageSize": the session works
  bool stopped = false;  // the request was stopped before its answer came (then not valid either)
  bool answered = false;  // a whole answer came, whatever it says
  long long pageSize = 0;
  long long currentPage = 0;  // missing, empty or not a number: 0
  long long totalPage = 0;
  std::vector<std::string> orderIds;  // "id" of each of "mainOrders", in order; empty where missing
};

// Reads a sold-orders answer text; anything that is not the expected JSON gives an invalid page.
SoldOrdersPage ReadSoldOrdersPage(const std::string& answer);

// The receiver line of a detail page: the receiver's fields but the last, each followed by ",", then the
// order number. Control characters in the fields become spaces and commas in the name and address "、";
// pieces beyond the fourth belong to the address. Nothing when the page does not hold its data script
// exactly once.
std::optional<std::string> ReceiverLineOf(const std::string& detailPage, const std::string& orderNumber);
// The same for the page's bytes as they came, read without decoding the whole page where its bytes
// allow: always what ReceiverLineOf gives for the page's text.
std::optional<std::string> ReceiverLineOfPage(std::string_view pageBytes, const std::string& orderNumber);

// Whether the text is exactly one receiver line that the format check accepts, with no control character.
bool IsOneReceiverLine(const std::string& line);

inline constexpr char kFetchDone[] = "获取完成";
inline constexpr char kSignInShopFirst[] = "请先登陆店铺。";
// The most sold-order pages one run reads (15 orders each), whatever page count the host claims.
inline constexpr int kMostSoldOrderPages = 1000;
inline constexpr char kShopSessionExpired[] = "店铺可能已过期，请重新登陆店铺";

struct PaidOrderProgress {
  std::string shopName;  // set when a run goes through several shops: the one being read
  int page = 0;        // the page just read
  int totalPages = 0;  // as that page's answer gives it
  int receiversAdded = 0;
  int ordersSkipped = 0;  // orders left out because gifts were bought for them already
};

// What the window supplies to a fetch of the paid orders.
struct PaidOrderFetchHooks {
  ReceiverBox box;
  std::function<void(const PaidOrderProgress&)> progress;  // after each page and each receiver
  std::function<bool()> stopRequested;  // asked before every request and while one runs
  // Optional: true for an order whose gift was bought already; it is neither read nor appended.
  std::function<bool(const std::string& orderId)> alreadyBought;
  // Optional: each sold-orders page's order numbers (the empty ones left out), with the shop that listed them.
  std::function<void(const std::string& shopName, const std::vector<std::string>& orderIds)> ordersListed;
};

struct PaidOrderFetchResult {
  enum class End {
    Done,            // every page up to the last was read (or the pages stopped advancing)
    SessionExpired,  // an answer was not the sold-orders JSON: a failed request or an expired session
    Stopped,         // the shop keeper stopped it, also in the middle of a request; what was appended stays
    DetailFailed,    // an order's detail page gave no receiver line; the run ended there, what was appended stays
    PageLimit,       // kMostSoldOrderPages were read and the host claimed more
  };
  End end = End::Done;
  int pagesRead = 0;
  int receiversAdded = 0;
  int ordersSkipped = 0;  // named by alreadyBought
  std::vector<std::string> notOneLine;  // orders whose receiver made no valid line, left out
  std::string message;  // the text to show, naming the orders left out
};

// A fetch from several shops, one after another: what each one's run gave, in their order.
struct ShopsFetchResult {
  struct ShopRun {
    std::string shopName;
    PaidOrderFetchResult result;
  };
  std::vector<ShopRun> shops;  // a stop leaves out the shops not reached
  bool stopped = false;
  int receiversAdded = 0;  // over every shop
  int ordersSkipped = 0;
  std::string message;  // the counts of every shop, each problem by the shop's name
};

// "店铺 演示小店 登陆已过期，请重新登陆店铺".
std::string ShopExpiredText(const std::string& shopName);

// How a fetch ended, as the window tells it.
struct FetchEnding {
  std::string message;
  bool failed = false;        // a shop's session had ended or a receiver could not be read: a warning
  bool offerSkipped = false;  // done, with bought orders left out: the window asks whether to add them too
  int receiversAdded = 0;
  int ordersSkipped = 0;
  std::vector<std::string> expiredShops;  // by name
};
FetchEnding EndingOf(const std::string& shopName, const PaidOrderFetchResult& result);
FetchEnding EndingOf(const ShopsFetchResult& result);

// "第 3/12 页，已添加 31 个收件人" (after "演示小店：" when the progress names its shop), with "，已跳过 2 个已购买的订单" once an order was skipped: the
// progress as the shop keeper sees it.
std::string PaidOrderProgressText(const PaidOrderProgress& progress);

// The end of a fetch that skipped bought orders: "获取完成，已添加 N 个收件人；另有 M 个订单之前已购买礼品，
// 是否也添加？"
std::string SkippedOrdersQuestion(int receiversAdded, int ordersSkipped);

class ShopClient {
 public:
  // The trade-host header lines, in order, joined by CR LF.
  static std::string TradeHeaders(const ShopSession& shop);
  // The sold-orders query body for a page (below 1 counts as 1).
  static std::string SoldOrdersBody(int page);
  // The whole sold-orders request, cookies from shop.tradeCookie.
  static WebRequestExParams SoldOrdersQuery(const ShopSession& shop, int page);
  static WebRequestExParams DetailQuery(const ShopSession& shop, const std::string& orderNumber);

  // stop, when given, is asked while the request runs: true stops it at once (the page then says stopped).
  SoldOrdersPage QuerySoldOrders(const ShopSession& shop, int page, const std::function<bool()>& stop = {}) const;
  // Sends the sold-orders query for page 1; true when the answer shows a working session.
  bool CheckShopSession(const ShopSession& shop) const;
  enum class SessionState {
    SignedIn,    // the answer shows a working session
    Expired,     // an answer came that does not: the sign-in is gone
    Unanswered,  // the request failed or was stopped: nothing is known
  };
  SessionState CheckShopSessionState(const ShopSession& shop) const;
  enum class ReceiverFetch {
    Appended,
    AlreadyInBox,  // nothing was requested
    Failed,        // the detail request failed or its page held no receiver data
    NotOneLine,    // the receiver's fields do not make one valid line; nothing was appended
    Stopped,       // the detail request was stopped before its answer came
  };
  // Appends the order's receiver line and CR LF to the box unless the order number already stands in it.
  ReceiverFetch ReadOrderReceiver(const ShopSession& shop, const std::string& orderNumber, const ReceiverBox& box,
                                  const std::function<bool()>& stop = {}) const;
  // True when a line was appended.
  bool FetchOrderReceiver(const ShopSession& shop, const std::string& orderNumber, const ReceiverBox& box) const {
    return ReadOrderReceiver(shop, orderNumber, box) == ReceiverFetch::Appended;
  }
  // Reads the paid orders page by page from firstPage (below 1: 1), appending each order's receiver line.
  // Lets window events run between requests; stopRequested is asked between requests and while one runs.
  PaidOrderFetchResult FetchPaidOrders(const ShopSession& shop, const PaidOrderFetchHooks& hooks,
                                       int firstPage = 1) const;
  // The same for each of these shops in turn: one whose session has ended (or whose run ends early) is
  // told by its name and the next one goes on; a stop ends it all. The progress names the shop and counts
  // the receivers of every shop so far; a receiver one shop added counts as present for the next.
  ShopsFetchResult FetchPaidOrdersOfShops(const std::vector<ShopSession>& shops, const PaidOrderFetchHooks& hooks) const;
};

}  // namespace tessaloy
