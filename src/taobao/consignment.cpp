#include "taobao/consignment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "support/html_document.hpp"
#include "support/html_fields.hpp"
#include "support/text.hpp"
#include "support/write_all.hpp"

namespace tessaloy {
namespace {

constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0";
constexpr char kAccept[] = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
constexpr char kAcceptLanguage[] = "zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2";

// How an item's value is made.
enum class Value {
  K,        // the field's value, code page 936 bytes, letters, digits, "-" and "." kept
  U,        // the field's value, UTF-8 bytes, letters, digits, "-" and "." kept
  E,        // the field's value, every UTF-8 byte encoded
  Fixed,    // the text given
  SetUrl,   // the consign settings address on the logistics host, encoded
  OrderId,  // the order id of the page's script, as it stands
};

struct FormItem {
  std::string_view name;
  Value value;
  std::string_view fixed{};
};

// The consign form in body order.
constexpr std::array<FormItem, 104> kFormItems{{
    {"source", Value::K},
    {"callUrl", Value::K},
    {"_tb_token_", Value::K},
    {"tradeId", Value::K},
    {"taobaoTradeId", Value::K},
    {"branchName", Value::K},
    {"branchCode", Value::K},
    {"courierName", Value::K},
    {"courierMobile", Value::K},
    {"courierId", Value::K},
    {"cpName", Value::K},
    {"selected_tab", Value::Fixed, "logis%3Aoffline"},
    {"receiverDetail", Value::K},
    {"receiverZipCode", Value::K},
    {"receiverProvince", Value::K},
    {"receiverCity", Value::K},
    {"receiverDistrict", Value::K},
    {"receiverContactName", Value::K},
    {"receiverTown", Value::K},
    {"receiverPhone", Value::K},
    {"receiverTelePhone", Value::K},
    {"receiverMobilePhone", Value::K},
    {"fetcherContactName", Value::K},
    {"fetcherPhone", Value::K},
    {"fetcherMobilephone", Value::K},
    {"addressFull", Value::K},
    {"fetcherZipCode", Value::K},
    {"isOverSea", Value::K},
    {"flag", Value::K},
    {"forwardFlag", Value::K},
    {"province", Value::K},
    {"action", Value::Fixed, "user%2Fconsign_action"},
    {"event_submit_do_online_consign", Value::K},
    {"event_submit_do_offline_consign", Value::Fixed, "1"},
    {"event_submit_do_nosheet_consign", Value::K},
    {"event_submit_do_dummy", Value::K},
    {"event_submit_do_cod_consign", Value::K},
    {"event_submit_do_store_consign", Value::K},
    {"event_submit_do_refresh_address", Value::K},
    {"event_submit_do_refresh_store", Value::K},
    {"event_submit_do_store_cod_consign", Value::K},
    {"event_submit_do_refresh_address_ensured", Value::K},
    {"event_submit_do_submit_oversea", Value::U},
    {"isFreshUser", Value::Fixed, "false"},
    {"J_SetUrl", Value::SetUrl},
    {"offlineNewFlag", Value::K},
    {"companyId", Value::K},
    {"_fmw.r._0.count", Value::K},
    {"_fmw.r._0.c", Value::K},
    {"_fmw.r._0.p", Value::K},
    {"_fmw.r._0.ci", Value::K},
    {"_fmw.r._0.d", Value::K},
    {"_fmw.r._0.to", Value::K},
    {"_fmw.r._0.i", Value::K},
    {"_fmw.r._0.di", Value::K},
    {"_fmw.r._0.coun", Value::K},
    {"_fmw.r._0.adr", Value::K},
    {"_fmw.r._0.dd", Value::K},
    {"_fmw.r._0.ad", Value::K},
    {"_fmw.r._0.z", Value::K},
    {"_fmw.r._0.ddd", Value::K},
    {"_fmw.r._0.ph", Value::K},
    {"_fmw.r._0.b", Value::K},
    {"_fmw.r._0.t", Value::K},
    {"_fmw.r._0.mo", Value::K},
    {"splitFlag", Value::K},
    {"orderGoodsListSize", Value::K},
    {"_fmw.n._0.g", Value::K},
    {"_fmw.f._0.co", Value::K},
    {"_fmw.f._0.coun", Value::K},
    {"_fmw.f._0.c", Value::K},
    {"_fmw.f._0.p", Value::K},
    {"_fmw.f._0.ci", Value::K},
    {"_fmw.f._0.cou", Value::K},
    {"_fmw.f._0.adr", Value::K},
    {"_fmw.f._0.dd", Value::K},
    {"_fmw.f._0.ad", Value::K},
    {"_fmw.f._0.z", Value::K},
    {"_fmw.f._0.ddd", Value::K},
    {"_fmw.f._0.ph", Value::K},
    {"_fmw.f._0.b", Value::K},
    {"_fmw.f._0.t", Value::K},
    {"_fmw.f._0.m", Value::K},
    {"_fmw.re._0.co", Value::K},
    {"_fmw.re._0.coun", Value::K},
    {"_fmw.re._0.c", Value::K},
    {"_fmw.re._0.p", Value::K},
    {"_fmw.re._0.ci", Value::K},
    {"_fmw.re._0.cou", Value::K},
    {"_fmw.re._0.adr", Value::K},
    {"_fmw.re._0.dd", Value::E},
    {"_fmw.re._0.ad", Value::K},
    {"_fmw.re._0.z", Value::K},
    {"_fmw.re._0.ddd", Value::K},
    {"_fmw.re._0.ph", Value::K},
    {"_fmw.re._0.b", Value::K},
    {"_fmw.re._0.t", Value::K},
    {"initialWeightOld", Value::K},
    {"_fmw.re._0.m", Value::K},
    {"_fmw.f._0.f", Value::K},
    {"_fmw.f._0.fe", Value::K},
    {"_fmw.f._0.fet", Value::K},
    {"companyName", Value::K},
    {"orderId", Value::OrderId},
}};

// The first piece of the page's "var orderId = …;" without its double quotes; nullopt when there is none.
std::optional<std::string> ScriptOrderId(std::string_view page) {
  constexpr std::string_view kStart = "var orderId = ";
  const size_t start = page.find(kStart);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t end = page.find(';', start + kStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  std::string id(page.substr(start + kStart.size(), end - start - kStart.size()));
  std::erase(id, '"');
  return id;
}

// What "[name='<name>']" item 1 gives for every name of the page, and whether it asks for a password:
// from one pass of the parser, or from the document where the pass leaves a page to it.
NamedFields PageFields(const std::string& page) {
  if (std::optional<NamedFields> fields = ReadNamedFields(page)) return std::move(*fields);
  HtmlDocument document;
  document.Load(page);
  return NamedFieldsOf(document);
}

std::string FormBody(const NamedFields& fields, const std::string& orderId, std::string_view logisticsHost) {
  std::string body;
  for (const FormItem& item : kFormItems) {
    if (!body.empty()) body += '&';
    body.append(item.name).append("=");
    switch (item.value) {
      case Value::K: body += UrlEncode(fields[item.name], true, false); break;
      case Value::U: body += UrlEncode(fields[item.name], true, true); break;
      case Value::E: body += UrlEncode(fields[item.name], false, true); break;
      case Value::Fixed: body.append(item.fixed); break;
      case Value::SetUrl:
        body.append("%2F%2F").append(logisticsHost).append(
            "%2Fuser%2Fconsign_setting.htm%3Ftab_source%3DsetDefCompanies");
        break;
      case Value::OrderId: body += orderId; break;
    }
  }
  return body;
}

// The shop's answers name why a post failed with these, the first one before the reason.
constexpr std::array<std::string_view, 2> kFailureMarkers{"发货失败", "不能重复发货"};
constexpr std::string_view kReasonLead = "发货失败：";

bool AsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The digits of a phone number, and "*" where the page masks one.
std::string PhoneDigits(std::string_view phone) {
  std::string digits;
  for (const char c : phone)
    if ((c >= '0' && c <= '9') || c == '*') digits.push_back(c);
  return digits;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Status2xx(std::string_view status) { return status.size() >= 3 && status[0] == '2'; }

// The answer of the post as it came, so the saved page shows in its own character set. Any older file
// of the name, or a link in its place, is replaced by a new file.
bool SaveAnswer(const std::string& folder, const std::string& tradeId, std::string_view bytes) {
  const std::string path = folder + "/" + tradeId + ".html";
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  return ::close(fd) == 0 && written;
}

bool AnswerIsLoginPage(const std::string& answer) { return PageFields(answer).hasPasswordField; }

std::string Send(const ShopRequestSender& send, WebRequestExParams& request) {
  return send ? send(request) : WebRequestEx(request);
}

std::string HeaderBlock(std::initializer_list<std::string> lines) {
  std::string block;
  for (const std::string& line : lines) {
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  return block;
}

}  // namespace

std::string ConsignRowText(const ConsignResult& result) {
  using Outcome = ConsignResult::Outcome;
  switch (result.outcome) {
    case Outcome::Submitted: return "发货状态请到淘宝后台核对";
    case Outcome::PostFailed: return "发货提交失败（" + RequestStatusText(result.status) + "），请到淘宝后台核对";
    case Outcome::SessionExpired: return "店铺登陆已过期，请重新登陆店铺";
    case Outcome::PageFailed: return "读取发货页面失败（" + RequestStatusText(result.status) + "），未发货";
    case Outcome::BadOrderNumber: return "淘宝订单号不是数字，未发货";
    case Outcome::BadCharacters: return "运单号或快递公司代码含有不允许的字符，未发货";
    case Outcome::ReceiverMismatch: return "收件人与淘宝订单不符，未发货";
    case Outcome::Refused: return "发货未成功：" + result.reason;
    case Outcome::Stopped: return "已停止，未发货";
    case Outcome::PostStopped: return "发货提交后已停止，请到淘宝后台核对";
  }
  return "";
}

std::string RequestStatusText(const std::string& status) {
  // The numbered failures of the request: "711 发送请求失败!".
  if (status.size() > 4 && status[0] == '7' && IsDigits(std::string_view(status).substr(0, 3)) && status[3] == ' ' &&
      status.back() == '!') {
    return status.substr(4, status.size() - 5);
  }
  if (status.size() >= 3 && IsDigits(std::string_view(status).substr(0, 3))) return "HTTP " + status.substr(0, 3);
  return status.empty() ? "没有回复" : status;
}

bool AllowedTrackingNumber(const std::string& mailNo) {
  return std::all_of(mailNo.begin(), mailNo.end(), [](char c) { return AsciiAlnum(c) || c == '-' || c == ' '; });
}

bool AllowedCourierCode(const std::string& companyCode) {
  return std::all_of(companyCode.begin(), companyCode.end(), AsciiAlnum);
}

bool ReceiverMatches(const std::string& pageName, const std::string& pagePhone, const std::string& parcelName,
                     const std::string& parcelPhone) {
  const std::string shopName = TrimText(pageName), ownName = TrimText(parcelName);
  if (!shopName.empty() && !ownName.empty() && shopName != ownName) return false;
  const std::string shopPhone = PhoneDigits(pagePhone), ownPhone = PhoneDigits(parcelPhone);
  if (shopPhone.empty() || ownPhone.empty()) return true;
  if (shopPhone.size() != ownPhone.size()) return false;
  for (std::size_t i = 0; i < shopPhone.size(); ++i) {
    if (shopPhone[i] != '*' && ownPhone[i] != '*' && shopPhone[i] != ownPhone[i]) return false;
  }
  return true;
}

std::optional<std::string> ConsignRefusal(const std::string& answer) {
  const auto upToElementEnd = [&answer](std::size_t from) {
    return TrimText(std::string_view(answer).substr(from, std::min(answer.find('<', from), answer.size()) - from));
  };
  if (const std::size_t lead = answer.find(kReasonLead); lead != std::string::npos) {
    std::string reason = upToElementEnd(lead + kReasonLead.size());
    return reason.empty() ? std::string(kFailureMarkers.front()) : reason;
  }
  for (const std::string_view marker : kFailureMarkers) {
    const std::size_t at = answer.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t tagEnd = answer.rfind('>', at);
    return upToElementEnd(tagEnd == std::string::npos ? 0 : tagEnd + 1);
  }
  return std::nullopt;
}

bool ConsignPostSent(ConsignResult::Outcome outcome) {
  return outcome == ConsignResult::Outcome::Submitted || outcome == ConsignResult::Outcome::PostFailed ||
         outcome == ConsignResult::Outcome::PostStopped;
}

std::string ConsignAddress(const ShopSession& shop, const std::string& tradeId) {
  return "https://" + shop.logisticsHost + "/user/consign.htm?trade_id=" + UrlEncode(tradeId, true, true);
}

WebRequestExParams ConsignPageRequest(const ShopSession& shop, const std::string& tradeId) {
  return WebRequestExParams{
      .url = ConsignAddress(shop, tradeId),
      .method = 0,
      .cookies = shop.logisticsCookie,
      .newCookies = shop.logisticsCookie,
      .headers = HeaderBlock({"Host: " + shop.logisticsHost, std::string("User-Agent: ") + kUserAgent,
                              std::string("Accept: ") + kAccept, std::string("Accept-Language: ") + kAcceptLanguage,
                              "Connection: keep-alive", "Upgrade-Insecure-Requests: 1", "Cache-Control: max-age=0"}),
  };
}

WebRequestExParams ConsignPostRequest(const ShopSession& shop, const std::string& tradeId, const std::string& body) {
  return WebRequestExParams{
      .url = ConsignAddress(shop, tradeId),
      .method = 1,
      .body = body,
      .cookies = shop.logisticsCookie,
      .newCookies = shop.logisticsCookie,
      .headers = HeaderBlock({std::string("User-Agent: ") + kUserAgent, std::string("Accept: ") + kAccept,
                              std::string("Accept-Language: ") + kAcceptLanguage,
                              "Content-Type: application/x-www-form-urlencoded", "Origin: https://" + shop.logisticsHost,
                              "Connection: keep-alive", "Upgrade-Insecure-Requests: 1", "TE: Trailers",
                              "Referer:" + ConsignAddress(shop, tradeId)}),
  };
}

std::string ConsignFormOf(const std::string& page, const std::string& logisticsHost) {
  const std::optional<std::string> orderId = ScriptOrderId(page);
  if (!orderId) return "";
  return FormBody(PageFields(page), *orderId, logisticsHost);
}

std::string BuildConsignForm(const ShopSession& shop, const ConsignmentRecord& record, const ShopRequestSender& send) {
  WebRequestExParams request = ConsignPageRequest(shop, record.tradeId);
  return ConsignFormOf(Send(send, request), shop.logisticsHost);
}

ConsignResult ConsignOrder(const ShopSession& shop, const ConsignmentRecord& record,
                           const std::string& savedAnswerFolder, const ShopRequestSender& send) {
  using Outcome = ConsignResult::Outcome;
  // The order number names the saved file: only digits, so no page or list text can lead elsewhere.
  if (!IsDigits(record.tradeId)) return {.outcome = Outcome::BadOrderNumber};
  if (!AllowedTrackingNumber(record.mailNo) || !AllowedCourierCode(record.companyCode))
    return {.outcome = Outcome::BadCharacters};

  WebRequestExParams pageRequest = ConsignPageRequest(shop, record.tradeId);
  const std::string page = Send(send, pageRequest);
  if (pageRequest.stopped) return {.outcome = Outcome::Stopped};
  if (!Status2xx(pageRequest.status)) return {.outcome = Outcome::PageFailed, .status = pageRequest.status};
  const std::optional<std::string> orderId = ScriptOrderId(page);
  if (!orderId) return {.outcome = Outcome::SessionExpired};
  const NamedFields fields = PageFields(page);
  // A sign-in form where the consign page should be: the session is gone.
  if (fields.hasPasswordField) return {.outcome = Outcome::SessionExpired};
  if (!ReceiverMatches(fields["receiverContactName"], fields["receiverMobilePhone"], record.receiverName,
                       record.receiverMobile)) {
    return {.outcome = Outcome::ReceiverMismatch};
  }

  const std::string body =
      FormBody(fields, *orderId, shop.logisticsHost) + "&mailNo=" + record.mailNo + "&companyCode=" + record.companyCode;
  WebRequestExParams postRequest = ConsignPostRequest(shop, record.tradeId, body);
  const std::string answer = Send(send, postRequest);
  ConsignResult result;
  result.answerSaved = SaveAnswer(savedAnswerFolder, record.tradeId, postRequest.responseBytes);
  if (postRequest.stopped) {
    result.outcome = Outcome::PostStopped;
  } else if (!Status2xx(postRequest.status)) {
    result.outcome = Outcome::PostFailed;
    result.status = postRequest.status;
  } else if (std::optional<std::string> refusal = ConsignRefusal(answer)) {
    result.outcome = Outcome::Refused;
    result.reason = std::move(*refusal);
  } else if (AnswerIsLoginPage(answer)) {
    // The post met a sign-in form: the shop took nothing.
    result.outcome = Outcome::Refused;
    result.reason = ConsignRowText({.outcome = Outcome::SessionExpired});
  } else {
    result.outcome = Outcome::Submitted;
  }
  return result;
}

}  // namespace tessaloy
