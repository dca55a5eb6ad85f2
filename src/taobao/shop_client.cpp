#include "taobao/shop_client.hpp"

#include <algorithm>
#include <limits>

#include "orders/receiver_address.hpp"
#include "support/event_pump.hpp"
#include "support/json_document.hpp"
#include "support/text.hpp"
#include "taobao/decode_escapes.hpp"

namespace tessaloy {
namespace {

constexpr char kSoldOrdersQuery[] = "action=itemlist%2FSoldQueryAction&auctionType=0&buyerNick=&close=0&dateBegin=0&"
                                    "dateEnd=0&logisticsService=&orderStatus=PAID&pageNum=1&pageSize=15&queryMore=true&"
                                    "queryOrder=desc&rateStatus=&refund=&rxAuditFlag=0&rxElectronicAllFlag=0&"
                                    "rxElectronicAuditFlag=0&rxHasSendFlag=0&rxOldFlag=0&rxSendFlag=0&rxSuccessflag=0&"
                                    "rxWaitSendflag=0&sellerNick=&tabCode=waitSend&tradeTag=0&useCheckcode=false&"
                                    "useOrderInfo=false&errorCheckcode=false&prePageNo=";

// A decimal number at the start of the text; 0 when there is none.
long long NumberOf(const std::string& text) {
  const std::string_view t = TrimView(text);
  size_t i = 0;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) negative = t[i++] == '-';
  long long value = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (value > 100000000000000000LL) break;  // far beyond any page count
    value = value * 10 + (t[i] - '0');
  }
  return negative ? -value : value;
}

// A buyer's field as one piece of one line: every control character (line breaks, U+2028/2029 and the
// C1 controls included) becomes a space, and within the name and address every comma becomes "、", so no
// text a buyer types can start a second receiver line or move a field.
std::string OneLineField(std::string_view field, bool commasToo) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size();) {
    // A run of printable ASCII other than a comma stays as it is.
    size_t plain = i;
    while (plain < field.size() && field[plain] >= 0x20 && field[plain] < 0x7F && !(commasToo && field[plain] == ','))
      ++plain;
    if (plain > i) {
      out.append(field.substr(i, plain - i));
      i = plain;
      continue;
    }
    const size_t start = i;
    const char32_t c = DecodeUtf8(field, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) out += ' ';
    else if (commasToo && (c == U',' || c == U'\uFF0C')) out += "、";
    else if (c == kInvalidCodePoint) out += ' ';
    else out.append(field.substr(start, i - start));
  }
  return out;
}

// The closing message's tail naming the orders whose receiver was left out.
std::string NotOneLineText(const std::vector<std::string>& orders) {
  if (orders.empty()) return {};
  std::string text = "\n以下订单的收货地址不能组成一行有效的地址，未添加：";
  for (size_t i = 0; i < orders.size(); ++i) text += (i ? "、" : "") + orders[i];
  return text;
}

std::string SkippedOrdersText(int skipped) {
  return skipped > 0 ? "，已跳过 " + std::to_string(skipped) + " 个已购买的订单" : std::string();
}

}  // namespace

SoldOrdersPage ReadSoldOrdersPage(const std::string& answer) {
  // One pass over the answer where it takes the everyday form; else the parsed document, read in place.
  std::string pageSize, currentPage, totalPage;
  std::vector<std::string> ids;
  if (std::optional<JsonDocument::Reading> reading = JsonDocument::ReadTexts(
          answer, {"page.pageSize", "page.currentPage", "page.totalPage"}, "mainOrders", "id")) {
    pageSize = std::move(reading->texts[0]);
    currentPage = std::move(reading->texts[1]);
    totalPage = std::move(reading->texts[2]);
    ids = std::move(reading->elementTexts);
  } else {
    JsonDocument document;
    document.Parse(answer, false);
    pageSize = document.GetText("page.pageSize");
    currentPage = document.GetText("page.currentPage");
    totalPage = document.GetText("page.totalPage");
    const int count = document.Count("mainOrders");
    for (int i = 0; i < count; ++i) ids.push_back(document.GetText("mainOrders[" + std::to_string(i) + "].id"));
  }
  SoldOrdersPage read;
  read.valid = !pageSize.empty();
  if (!read.valid) return read;
  read.pageSize = NumberOf(pageSize);
  read.currentPage = NumberOf(currentPage);
  read.totalPage = NumberOf(totalPage);
  read.orderIds = std::move(ids);
  return read;
}

namespace {

constexpr std::string_view kDataStart = "var data = JSON.parse('";
constexpr std::string_view kDataEnd = "');";

// The receiver line of the data script's string as the page holds it.
std::string LineOfScript(std::string_view script, const std::string& orderNumber) {
  const std::string receiver = JsonDocument::TextAt(DecodeEscapes(script), "tabs[0].content.address");
  std::vector<std::string> fields = SplitNonEmpty(receiver, "，");
  // Name, telephone, address, zip: pieces beyond four were cut from commas inside the address.
  if (fields.size() > 4) {
    for (size_t i = 3; i + 1 < fields.size(); ++i) fields[2] += "、" + fields[i];
    fields.erase(fields.begin() + 3, fields.end() - 1);
  }
  std::string line;
  if (fields.empty()) return line;
  for (size_t i = 0; i + 1 < fields.size(); ++i) line += OneLineField(fields[i], i == 0 || i == 2) + ",";
  return line + orderNumber;
}

enum class ScriptInBytes {
  None,    // the page's text holds no single data script
  One,     // the text holds one, the same bytes as found
  Unsure,  // only the decoded text can tell
};

// The data script found in the page's bytes without decoding the page. In code page 936 and in UTF-8 an
// ASCII byte stands for itself once it starts a character, and a byte below 0x30 is always a character of
// its own; so a marker right after such a byte, and an ASCII string behind it, read as the text reads them.
ScriptInBytes DataScriptInBytes(std::string_view bytes, std::string_view& piece) {
  const std::string_view body = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  const std::string charset = DeclaredPageCharset(body);
  if (!charset.empty() && !EqualsNoCase(charset, "gbk") && !EqualsNoCase(charset, "gb2312"))
    return ScriptInBytes::Unsure;
  const size_t start = body.find(kDataStart);
  if (start == std::string_view::npos) return ScriptInBytes::None;
  const size_t from = start + kDataStart.size();
  const size_t end = body.find(kDataEnd, from);
  if (end == std::string_view::npos) return ScriptInBytes::None;
  if (start > 0 && static_cast<unsigned char>(body[start - 1]) >= 0x30) return ScriptInBytes::Unsure;
  const size_t second = body.find(kDataStart, from);
  if (second != std::string_view::npos && body.find(kDataEnd, second + kDataStart.size()) != std::string_view::npos)
    return ScriptInBytes::Unsure;
  piece = body.substr(from, end - from);
  for (const char c : piece) {
    if (static_cast<unsigned char>(c) >= 0x80) return ScriptInBytes::Unsure;
  }
  return ScriptInBytes::One;
}

}  // namespace

std::optional<std::string> ReceiverLineOf(const std::string& detailPage, const std::string& orderNumber) {
  AllTextsBetweenParams script{.source = detailPage, .startMarker = kDataStart, .endMarker = kDataEnd};
  if (AllTextsBetween(script) != 1) return std::nullopt;
  return LineOfScript(script.results.front(), orderNumber);
}

std::optional<std::string> ReceiverLineOfPage(std::string_view pageBytes, const std::string& orderNumber) {
  std::string_view script;
  switch (DataScriptInBytes(pageBytes, script)) {
    case ScriptInBytes::None: return std::nullopt;
    case ScriptInBytes::One: return LineOfScript(script, orderNumber);
    case ScriptInBytes::Unsure: break;
  }
  return ReceiverLineOf(PageText(pageBytes), orderNumber);
}

bool IsOneReceiverLine(const std::string& line) {
  // The order number comes from the shop's answer as it stands: a control character there spoils the line.
  if (OneLineField(line, false) != line) return false;
  const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(line));
  return check.message.empty() && check.receivers.size() == 1;
}

std::string ShopClient::TradeHeaders(const ShopSession& shop) {
  return "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0\r\n"
         "Accept: application/json, text/javascript, */*; q=0.01\r\n"
         "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "X-Requested-With: XMLHttpRequest\r\n"
         "Origin: https://" + shop.tradeHost + "\r\n"
         "Connection: keep-alive\r\n"
         "Referer: https://" + shop.tradeHost +
         "/trade/itemlist/list_sold_items.htm?action=itemlist/SoldQueryAction&event_submit_do_query=1&"
         "auctionStatus=PAID&tabCode=waitSend&\r\n"
         "TE: Trailers";
}

std::string ShopClient::SoldOrdersBody(int page) {
  return kSoldOrdersQuery + std::to_string(page < 1 ? 1 : page);
}

WebRequestExParams ShopClient::SoldOrdersQuery(const ShopSession& shop, int page) {
  return {.url = "https://" + shop.tradeHost + "/trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&=",
          .method = 1,
          .body = SoldOrdersBody(page),
          .cookies = shop.tradeCookie,
          .headers = TradeHeaders(shop)};
}

WebRequestExParams ShopClient::DetailQuery(const ShopSession& shop, const std::string& orderNumber) {
  // The order number is outside input: encoded, it cannot add parameters or change the path.
  return {.url = "https://" + shop.tradeHost + "/trade/detail/trade_order_detail.htm?biz_order_id=" +
                 UrlEncode(orderNumber, true, true),
          .method = 0,
          .cookies = shop.tradeCookie,
          .headers = TradeHeaders(shop)};
}

// Each request writes what the host sets back into its own copy of the cookies, which is then dropped.
SoldOrdersPage ShopClient::QuerySoldOrders(const ShopSession& shop, int page, const std::function<bool()>& stop) const {
  WebRequestExParams query = SoldOrdersQuery(shop, page);
  if (stop) query.progress = [&stop](long long, long long) { return !stop(); };
  const bool came = WebRequestExUndecoded(query);
  SoldOrdersPage read = ReadSoldOrdersPage(came ? PageText(query.responseBytes) : std::string());
  read.stopped = query.stopped;
  read.answered = came && !query.stopped && !query.bodyCut;  // a body that broke off is no whole answer
  return read;
}

bool ShopClient::CheckShopSession(const ShopSession& shop) const { return QuerySoldOrders(shop, 1).valid; }

ShopClient::SessionState ShopClient::CheckShopSessionState(const ShopSession& shop) const {
  const SoldOrdersPage page = QuerySoldOrders(shop, 1);
  if (page.valid) return SessionState::SignedIn;
  return page.answered ? SessionState::Expired : SessionState::Unanswered;
}

ShopClient::ReceiverFetch ShopClient::ReadOrderReceiver(const ShopSession& shop, const std::string& orderNumber,
                                                        const ReceiverBox& box, const std::function<bool()>& stop) const {
  // An empty number stands in no box.
  if (!orderNumber.empty() && box.contains(orderNumber)) return ReceiverFetch::AlreadyInBox;
  WebRequestExParams query = DetailQuery(shop, orderNumber);
  if (stop) query.progress = [&stop](long long, long long) { return !stop(); };
  // Only the data script's string is read: the page itself is not decoded where its bytes tell it alone.
  const bool answered = WebRequestExUndecoded(query);
  if (query.stopped) return ReceiverFetch::Stopped;
  const std::optional<std::string> line = answered ? ReceiverLineOfPage(query.responseBytes, orderNumber) : std::nullopt;
  if (!line) return ReceiverFetch::Failed;
  if (!IsOneReceiverLine(*line)) return ReceiverFetch::NotOneLine;
  // The box may have been edited while the page was on its way: the line goes after what it holds now.
  box.append(*line + "\r\n");
  return ReceiverFetch::Appended;
}

std::string PaidOrderProgressText(const PaidOrderProgress& progress) {
  return (progress.shopName.empty() ? std::string() : progress.shopName + "：") + "第 " + std::to_string(progress.page) + "/" + std::to_string(progress.totalPages) + " 页，已添加 " +
         std::to_string(progress.receiversAdded) + " 个收件人" + SkippedOrdersText(progress.ordersSkipped);
}

std::string SkippedOrdersQuestion(int receiversAdded, int ordersSkipped) {
  return "获取完成，已添加 " + std::to_string(receiversAdded) + " 个收件人；另有 " + std::to_string(ordersSkipped) +
         " 个订单之前已购买礼品，是否也添加？";
}

PaidOrderFetchResult ShopClient::FetchPaidOrders(const ShopSession& shop, const PaidOrderFetchHooks& hooks,
                                                 int firstPage) const {
  PaidOrderFetchResult result;
  const auto stopped = [&] {
    PumpEvents(PumpMode::LetEventsRun);
    return hooks.stopRequested && hooks.stopRequested();
  };
  const auto report = [&](const SoldOrdersPage& page, int pageNumber) {
    if (hooks.progress)
      hooks.progress({.page = pageNumber,
                      .totalPages = static_cast<int>(std::clamp<long long>(page.totalPage, 0, std::numeric_limits<int>::max())),
                      .receiversAdded = result.receiversAdded,
                      .ordersSkipped = result.ordersSkipped});
  };

  const auto finish = [&](PaidOrderFetchResult::End end, std::string message) {
    result.end = end;
    result.message = std::move(message) + NotOneLineText(result.notOneLine);
    return result;
  };
  const auto stoppedEnd = [&] {
    return finish(PaidOrderFetchResult::End::Stopped,
                  "已停止获取，已添加的 " + std::to_string(result.receiversAdded) + " 个收件人留在地址框中");
  };

  long long previousCurrent = 0;
  for (int page = firstPage < 1 ? 1 : firstPage;; ++page) {
    if (stopped()) return stoppedEnd();
    const SoldOrdersPage answer = QuerySoldOrders(shop, page, hooks.stopRequested);
    if (answer.stopped) return stoppedEnd();
    if (!answer.valid) return finish(PaidOrderFetchResult::End::SessionExpired, kShopSessionExpired);
    ++result.pagesRead;
    if (hooks.ordersListed) {
      std::vector<std::string> listed;
      for (const std::string& id : answer.orderIds)
        if (!id.empty()) listed.push_back(id);
      if (!listed.empty()) hooks.ordersListed(shop.shopName, listed);
    }
    report(answer, page);
    for (const std::string& id : answer.orderIds) {
      if (stopped()) return stoppedEnd();
      // An empty number names no order: it goes on as before and adds nothing.
      if (!id.empty() && hooks.alreadyBought && hooks.alreadyBought(id)) {
        ++result.ordersSkipped;
        report(answer, page);
        continue;
      }
      const ReceiverFetch fetched = ReadOrderReceiver(shop, id, hooks.box, hooks.stopRequested);
      if (fetched == ReceiverFetch::Stopped) return stoppedEnd();
      if (fetched == ReceiverFetch::Appended) {
        ++result.receiversAdded;
        report(answer, page);
      }
      // One buyer's address must never become several receivers: it is left out and named at the end.
      if (fetched == ReceiverFetch::NotOneLine && !id.empty()) result.notOneLine.push_back(id);
      // A missed receiver must not end in "done": the shop keeper would never learn it is missing. An order
      // without a number names nothing to miss.
      if (fetched == ReceiverFetch::Failed && !id.empty()) {
        return finish(PaidOrderFetchResult::End::DetailFailed,
                      "读取订单 " + id + " 的收货地址失败，获取未完成；已添加的 " +
                          std::to_string(result.receiversAdded) + " 个收件人留在地址框中，请稍后重新获取");
      }
    }
    // A host that keeps answering the same page would otherwise be asked for ever.
    const bool advanced = result.pagesRead == 1 || answer.currentPage > previousCurrent;
    previousCurrent = answer.currentPage;
    if (answer.currentPage >= answer.totalPage || !advanced || page == std::numeric_limits<int>::max()) break;
    // However many pages a host claims, a run reads a bounded number of them.
    if (result.pagesRead >= kMostSoldOrderPages) {
      return finish(PaidOrderFetchResult::End::PageLimit,
                    "已读取 " + std::to_string(kMostSoldOrderPages) + " 页订单，达到上限，其余订单未获取；已添加的 " +
                        std::to_string(result.receiversAdded) + " 个收件人留在地址框中");
    }
  }
  return finish(PaidOrderFetchResult::End::Done, kFetchDone);
}

ShopsFetchResult ShopClient::FetchPaidOrdersOfShops(const std::vector<ShopSession>& shops,
                                                   const PaidOrderFetchHooks& hooks) const {
  ShopsFetchResult all;
  for (const ShopSession& shop : shops) {
    PaidOrderFetchHooks shopHooks = hooks;
    shopHooks.progress = [&](const PaidOrderProgress& progress) {
      if (!hooks.progress) return;
      PaidOrderProgress named = progress;
      named.shopName = shop.shopName;
      named.receiversAdded += all.receiversAdded;
      named.ordersSkipped += all.ordersSkipped;
      hooks.progress(named);
    };
    PaidOrderFetchResult result = FetchPaidOrders(shop, shopHooks);
    all.receiversAdded += result.receiversAdded;
    all.ordersSkipped += result.ordersSkipped;
    all.stopped = result.end == PaidOrderFetchResult::End::Stopped;
    all.shops.push_back({shop.shopName, std::move(result)});
    if (all.stopped) break;
  }

  std::string lines;
  bool allDone = true;
  for (const ShopsFetchResult::ShopRun& run : all.shops) {
    const PaidOrderFetchResult& result = run.result;
    lines += "\n";
    switch (result.end) {
      case PaidOrderFetchResult::End::Done:
      case PaidOrderFetchResult::End::Stopped:
        lines += run.shopName + "：已添加 " + std::to_string(result.receiversAdded) + " 个收件人" +
                 SkippedOrdersText(result.ordersSkipped) + NotOneLineText(result.notOneLine);
        break;
      case PaidOrderFetchResult::End::SessionExpired:
        allDone = false;
        lines += ShopExpiredText(run.shopName);
        break;
      case PaidOrderFetchResult::End::DetailFailed:
      case PaidOrderFetchResult::End::PageLimit:
        allDone = false;
        lines += run.shopName + "：" + result.message;
        break;
    }
  }
  const std::string added = std::to_string(all.receiversAdded);
  if (all.stopped) {
    all.message = "已停止获取，已添加的 " + added + " 个收件人留在地址框中";
  } else {
    all.message = std::string(allDone ? kFetchDone : "获取结束，部分店铺未获取完") + "，共添加 " + added + " 个收件人";
  }
  all.message += lines;
  return all;
}

std::string ShopExpiredText(const std::string& shopName) { return "店铺 " + shopName + " 登陆已过期，请重新登陆店铺"; }

FetchEnding EndingOf(const std::string& shopName, const PaidOrderFetchResult& result) {
  using End = PaidOrderFetchResult::End;
  FetchEnding ending{.message = result.message,
                     .failed = result.end == End::SessionExpired || result.end == End::DetailFailed,
                     .offerSkipped = result.end == End::Done && result.ordersSkipped > 0,
                     .receiversAdded = result.receiversAdded,
                     .ordersSkipped = result.ordersSkipped};
  if (result.end == End::SessionExpired) ending.expiredShops.push_back(shopName);
  return ending;
}

FetchEnding EndingOf(const ShopsFetchResult& result) {
  using End = PaidOrderFetchResult::End;
  FetchEnding ending{.message = result.message,
                     .receiversAdded = result.receiversAdded,
                     .ordersSkipped = result.ordersSkipped};
  bool allDone = !result.stopped;
  for (const ShopsFetchResult::ShopRun& run : result.shops) {
    if (run.result.end == End::SessionExpired) ending.expiredShops.push_back(run.shopName);
    if (run.result.end == End::SessionExpired || run.result.end == End::DetailFailed) ending.failed = true;
    allDone = allDone && run.result.end == End::Done;
  }
  ending.offerSkipped = allDone && result.ordersSkipped > 0;
  return ending;
}

}  // namespace tessaloy
