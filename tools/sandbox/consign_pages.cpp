// The logistics host's consign page and its offline-consignment post.
#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "sandbox/shop_sites.hpp"
#include "sandbox/site_text.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {
namespace {

constexpr char kLoginPath[] = "/member/login.jhtml";

// How the post must carry a field of the page: K the value's GBK bytes with letters, digits, "-" and "."
// kept; U its UTF-8 bytes likewise; E every UTF-8 byte as %XX. Fixed items carry the given text.
enum class Carry { K, U, E, Fixed, SetUrl, OrderId };

struct Item {
  std::string_view name;
  Carry carry = Carry::K;
  std::string_view fixed{};
};

constexpr std::array<Item, 104> kItems{{
    {"source"}, {"callUrl"}, {"_tb_token_"}, {"tradeId"}, {"taobaoTradeId"}, {"branchName"}, {"branchCode"},
    {"courierName"}, {"courierMobile"}, {"courierId"}, {"cpName"},
    {"selected_tab", Carry::Fixed, "logis%3Aoffline"},
    {"receiverDetail"}, {"receiverZipCode"}, {"receiverProvince"}, {"receiverCity"}, {"receiverDistrict"},
    {"receiverContactName"}, {"receiverTown"}, {"receiverPhone"}, {"receiverTelePhone"}, {"receiverMobilePhone"},
    {"fetcherContactName"}, {"fetcherPhone"}, {"fetcherMobilephone"}, {"addressFull"}, {"fetcherZipCode"},
    {"isOverSea"}, {"flag"}, {"forwardFlag"}, {"province"},
    {"action", Carry::Fixed, "user%2Fconsign_action"},
    {"event_submit_do_online_consign"},
    {"event_submit_do_offline_consign", Carry::Fixed, "1"},
    {"event_submit_do_nosheet_consign"}, {"event_submit_do_dummy"}, {"event_submit_do_cod_consign"},
    {"event_submit_do_store_consign"}, {"event_submit_do_refresh_address"}, {"event_submit_do_refresh_store"},
    {"event_submit_do_store_cod_consign"}, {"event_submit_do_refresh_address_ensured"},
    {"event_submit_do_submit_oversea", Carry::U},
    {"isFreshUser", Carry::Fixed, "false"},
    {"J_SetUrl", Carry::SetUrl},
    {"offlineNewFlag"}, {"companyId"},
    {"_fmw.r._0.count"}, {"_fmw.r._0.c"}, {"_fmw.r._0.p"}, {"_fmw.r._0.ci"}, {"_fmw.r._0.d"}, {"_fmw.r._0.to"},
    {"_fmw.r._0.i"}, {"_fmw.r._0.di"}, {"_fmw.r._0.coun"}, {"_fmw.r._0.adr"}, {"_fmw.r._0.dd"}, {"_fmw.r._0.ad"},
    {"_fmw.r._0.z"}, {"_fmw.r._0.ddd"}, {"_fmw.r._0.ph"}, {"_fmw.r._0.b"}, {"_fmw.r._0.t"}, {"_fmw.r._0.mo"},
    {"splitFlag"}, {"orderGoodsListSize"}, {"_fmw.n._0.g"},
    {"_fmw.f._0.co"}, {"_fmw.f._0.coun"}, {"_fmw.f._0.c"}, {"_fmw.f._0.p"}, {"_fmw.f._0.ci"}, {"_fmw.f._0.cou"},
    {"_fmw.f._0.adr"}, {"_fmw.f._0.dd"}, {"_fmw.f._0.ad"}, {"_fmw.f._0.z"}, {"_fmw.f._0.ddd"}, {"_fmw.f._0.ph"},
    {"_fmw.f._0.b"}, {"_fmw.f._0.t"}, {"_fmw.f._0.m"},
    {"_fmw.re._0.co"}, {"_fmw.re._0.coun"}, {"_fmw.re._0.c"}, {"_fmw.re._0.p"}, {"_fmw.re._0.ci"},
    {"_fmw.re._0.cou"}, {"_fmw.re._0.adr"},
    {"_fmw.re._0.dd", Carry::E},
    {"_fmw.re._0.ad"}, {"_fmw.re._0.z"}, {"_fmw.re._0.ddd"}, {"_fmw.re._0.ph"}, {"_fmw.re._0.b"}, {"_fmw.re._0.t"},
    {"initialWeightOld"}, {"_fmw.re._0.m"}, {"_fmw.f._0.f"}, {"_fmw.f._0.fe"}, {"_fmw.f._0.fet"}, {"companyName"},
    {"orderId", Carry::OrderId},
}};

// The couriers the shop offers for offline consignment: Taobao's code and the name it shows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCouriers{{
    {"YTO", "圆通速递"}, {"ZTO", "中通快递"}, {"YUNDA", "韵达快递"}, {"STO", "申通快递"}, {"SF", "顺丰速运"},
    {"EMS", "EMS"},
}};

// The consign script's order id of a trade: Taobao's own number for the order, not the trade id.
std::string OrderIdOf(const std::string& tradeId) { return "9" + tradeId.substr(tradeId.size() > 9 ? tradeId.size() - 9 : 0); }

// The form values the page carries for an order, by field name; fields not named here are empty.
std::map<std::string, std::string> FieldValues(const PaidOrder& order, const std::string& host,
                                               const std::string& token) {
  std::vector<std::string> parts = SplitAll(ReplaceAll(order.receiver, "，", ","), ",");
  parts.resize(std::max<size_t>(parts.size(), 4));
  const std::string& name = parts[0];
  const std::string& mobile = parts[1];
  const std::string& address = parts[parts.size() - 2];  // an empty field may stand before it
  const std::string& zipcode = parts.back();
  std::vector<std::string> place = SplitAll(address, " ");
  place.resize(std::max<size_t>(place.size(), 4));
  std::string street;
  for (size_t i = 3; i < place.size(); ++i) street += place[i];
  return {
      {"source", "1"},
      {"callUrl", "//" + host + "/user/order_list_new.htm?order_status_show=send"},
      {"_tb_token_", token},
      {"tradeId", order.id},
      {"taobaoTradeId", order.id},
      {"cpName", "cainiao"},
      {"selected_tab", "logis:online"},
      {"receiverDetail", street},
      {"receiverZipCode", zipcode},
      {"receiverProvince", place[0]},
      {"receiverCity", place[1]},
      {"receiverDistrict", place[2]},
      {"receiverContactName", name},
      {"receiverMobilePhone", mobile},
      {"addressFull", address},
      {"isOverSea", "false"},
      {"flag", "0"},
      {"province", place[0]},
      {"action", "other"},
      {"event_submit_do_submit_oversea", "海外直邮"},
      {"offlineNewFlag", "1"},
      {"_fmw.r._0.count", "中国"},
      {"_fmw.re._0.dd", "退货地址"},
      {"_fmw.re._0.ad", "浙江省 杭州市 余杭区 文一西路 969 号"},
      {"splitFlag", "false"},
      {"orderGoodsListSize", "1"},
      {"initialWeightOld", "0.5"},
      {"companyName", "圆通速递"},
  };
}

std::string Value(const std::map<std::string, std::string>& values, std::string_view name) {
  const auto found = values.find(std::string(name));
  return found == values.end() ? std::string() : found->second;
}

std::string ConsignPageHtml(const PaidOrder& order, const std::string& host, const std::string& token) {
  const std::map<std::string, std::string> values = FieldValues(order, host, token);
  std::string fields;
  int n = 0;
  for (const Item& item : kItems) {
    if (item.carry == Carry::OrderId || item.name == "J_SetUrl" || item.name == "isFreshUser") continue;
    const std::string value = Value(values, item.name);
    // Some fields come without a value attribute at all, as the real page has them.
    const bool bare = value.empty() && ++n % 3 == 0;
    fields += "<input type=\"hidden\" name=\"" + std::string(item.name) + "\"" +
              (bare ? std::string() : " value=\"" + HtmlEscape(value) + "\"") + ">\n";
  }
  std::string couriers;
  for (const auto& [code, name] : kCouriers)
    couriers += "<option value=\"" + std::string(code) + "\">" + std::string(name) + "</option>";
  // The page's own scripts and region data make up most of its size.
  std::string regions = "var regionData = [";
  for (int i = 0; i < 1800; ++i)
    regions += (i ? "," : "") + std::string("{\"id\":\"") + std::to_string(110000 + i * 7) +
               "\",\"name\":\"区县" + std::to_string(i) + "\",\"parent\":\"" + std::to_string(110000 + i / 20) + "\"}";
  regions += "];\n";
  const std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
      "<title>发货 - 卖家中心</title>\n<script>\n  var orderId = \"" + OrderIdOf(order.id) +
      "\";\n  var tradeFrom = 'PC';\n" + regions + "</script>\n</head>\n<body>\n"
      "<h1>发货</h1>\n<p>订单号：" + order.id + "</p>\n"
      "<form id=\"J_OfflineForm\" method=\"post\" action=\"/user/consign.htm?trade_id=" + order.id + "\">\n" + fields +
      "<p>运单号码：<input type=\"text\" name=\"mailNo\" value=\"\"></p>\n"
      "<select name=\"companyCode\">" + couriers + "</select>\n"
      "<input type=\"hidden\" name=\"companyName\" value=\"自己联系\">\n"
      "<button type=\"submit\">确认</button>\n</form>\n</body>\n</html>\n";
  return CodePage936FromUtf8(html);
}

std::string ResultHtml(const std::string& text) {
  return CodePage936FromUtf8("<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>发货</title></head>\n<body>\n<p id=\"result\">" +
                             HtmlEscape(text) + "</p>\n</body></html>\n");
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The bytes of a value written with %XX (upper-case) and, when kept is true, letters, digits, "-" and ".";
// nullopt when anything else stands in it.
std::optional<std::string> Decoded(std::string_view text, bool kept) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !HexDigit(text[i + 1]) || !HexDigit(text[i + 2])) return std::nullopt;
      bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else if (kept && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) {
      bytes.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Why the post does not carry the page's form as the page gave it; "" when it does.
std::string CheckForm(const std::string& body, const PaidOrder& order, const std::string& host,
                      const std::string& token, std::string& mailNo, std::string& companyCode) {
  const std::map<std::string, std::string> values = FieldValues(order, host, token);
  const std::vector<std::string> fields = SplitAll(body, "&");
  if (fields.size() != kItems.size() + 2) return "表单项数目不对：" + std::to_string(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t equals = fields[i].find('=');
    const std::string name = fields[i].substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : fields[i].substr(equals + 1);
    if (i >= kItems.size()) {
      const char* expected = i == kItems.size() ? "mailNo" : "companyCode";
      if (name != expected) return "第" + std::to_string(i + 1) + "项应为 " + expected + "：" + name;
      (i == kItems.size() ? mailNo : companyCode) = value;
      continue;
    }
    const Item& item = kItems[i];
    if (name != item.name) return "第" + std::to_string(i + 1) + "项应为 " + std::string(item.name) + "：" + name;
    const std::string wanted = Value(values, item.name);
    std::optional<std::string> got;
    switch (item.carry) {
      case Carry::K:
        got = Decoded(value, true);
        if (got) got = Utf8FromCodePage936(*got);
        break;
      case Carry::U: got = Decoded(value, true); break;
      case Carry::E: got = Decoded(value, false); break;
      case Carry::Fixed:
        if (value != item.fixed) return name + " 应为 " + std::string(item.fixed) + "：" + value;
        continue;
      case Carry::SetUrl:
        if (value != "%2F%2F" + host + "%2Fuser%2Fconsign_setting.htm%3Ftab_source%3DsetDefCompanies")
          return name + " 不对：" + value;
        continue;
      case Carry::OrderId:
        if (value != OrderIdOf(order.id)) return name + " 不对：" + value;
        continue;
    }
    if (!got || *got != wanted) return name + " 的编码或取值不对：" + value;
  }
  if (mailNo.empty()) return "运单号为空";
  const bool known = std::any_of(kCouriers.begin(), kCouriers.end(),
                                 [&](const auto& courier) { return courier.first == companyCode; });
  if (!known) return "不认识的物流公司：" + companyCode;
  return "";
}

// Why the post's header lines are not the consign form's; "" when they are.
std::string CheckHeaders(const httplib::Request& request, const std::string& host, const std::string& tradeId) {
  const std::string address = "https://" + host + "/user/consign.htm?trade_id=" + tradeId;
  const std::pair<const char*, std::string> expected[] = {
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Origin", "https://" + host},
      {"Referer", address},
      {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0"},
      {"Upgrade-Insecure-Requests", "1"},
      {"TE", "Trailers"},
  };
  for (const auto& [name, value] : expected) {
    if (request.get_header_value(name) != value) return std::string(name) + " 不对：" + request.get_header_value(name);
  }
  return "";
}

}  // namespace

std::vector<ShopSites::Courier> ShopSites::Couriers() {
  std::vector<Courier> couriers;
  for (const auto& [code, name] : kCouriers) couriers.push_back({std::string(code), std::string(name)});
  return couriers;
}

std::vector<ShopSites::Shipment> ShopSites::Shipments() const { return Shipments(kAccount); }

std::vector<ShopSites::Shipment> ShopSites::Shipments(const std::string& account) const {
  std::lock_guard lock(mutex_);
  const Shop* shop = ShopOf(account);
  return shop ? shop->shipments : std::vector<Shipment>{};
}

bool ShopSites::ShipElsewhere(const std::string& tradeId) {
  std::lock_guard lock(mutex_);
  for (Shop& shop : shops_) {
    const auto order =
        std::find_if(shop.orders.begin(), shop.orders.end(), [&](const PaidOrder& o) { return o.id == tradeId; });
    if (order == shop.orders.end()) continue;
    shop.shipments.push_back({*order, "", ""});
    shop.orders.erase(order);
    return true;
  }
  return false;
}

bool ShopSites::SetReceiver(const std::string& tradeId, const std::string& receiver) {
  std::lock_guard lock(mutex_);
  bool known = false;
  for (Shop& shop : shops_) {
    for (PaidOrder& order : shop.orders) {
      if (order.id == tradeId) order.receiver = receiver, known = true;
    }
    for (Shipment& shipment : shop.shipments) {
      if (shipment.order.id == tradeId) shipment.order.receiver = receiver, known = true;
    }
  }
  return known;
}

std::string ShopSites::LastConsignRefusal() const {
  std::lock_guard lock(mutex_);
  return consignRefusal_;
}

int ShopSites::ConsignPostCount() const {
  std::lock_guard lock(mutex_);
  return consignPosts_;
}

int ShopSites::ConsignPostCount(const std::string& account) const {
  std::lock_guard lock(mutex_);
  const Shop* shop = ShopOf(account);
  return shop ? shop->consignPosts : 0;
}

// The order as the shop's consign page shows it: still waiting, or shipped already (its page stays
// reachable). Another shop's order is unknown here.
std::optional<PaidOrder> ShopSites::ConsignableOrder(const Shop& shop, const std::string& tradeId) const {
  std::lock_guard lock(mutex_);
  for (const PaidOrder& order : shop.orders)
    if (order.id == tradeId) return order;
  for (const Shipment& shipment : shop.shipments)
    if (shipment.order.id == tradeId) return shipment.order;
  return std::nullopt;
}

void ShopSites::ConsignPage(const httplib::Request& request, httplib::Response& response) {
  const Shop* shop = Signed(request);
  if (!shop) {
    response.set_redirect(kLoginPath);
    return;
  }
  const std::optional<PaidOrder> order = ConsignableOrder(*shop, request.get_param_value("trade_id"));
  if (!order) {
    response.status = 404;
    response.set_content(ResultHtml("很抱歉，您要查看的交易不存在"), "text/html;charset=GBK");
    return;
  }
  response.set_content(ConsignPageHtml(*order, LogisticsHost(), RequestCookie(request, "_tb_token_")),
                       "text/html;charset=GBK");
}

void ShopSites::ConsignPost(const httplib::Request& request, httplib::Response& response) {
  const std::string tradeId = request.get_param_value("trade_id");
  std::string refusal;
  std::string mailNo, companyCode;
  std::optional<PaidOrder> order;
  Shop* shop = Signed(request);
  {
    std::lock_guard lock(mutex_);
    ++consignPosts_;
    if (shop) ++shop->consignPosts;
  }
  if (!shop) {
    {
      std::lock_guard lock(mutex_);
      consignRefusal_ = "登录已过期";
    }
    response.set_redirect(kLoginPath);
    return;
  }
  if (!(order = ConsignableOrder(*shop, tradeId))) {
    refusal = "交易不存在";
  } else if (refusal = CheckHeaders(request, LogisticsHost(), tradeId); refusal.empty()) {
    refusal = CheckForm(request.body, *order, LogisticsHost(), RequestCookie(request, "_tb_token_"), mailNo,
                        companyCode);
  }
  std::lock_guard lock(mutex_);
  std::vector<PaidOrder>& orders = shop->orders;
  const bool waiting = std::any_of(orders.begin(), orders.end(), [&](const PaidOrder& o) { return o.id == tradeId; });
  if (refusal.empty() && !waiting) refusal = "该订单已发货，不能重复发货";
  consignRefusal_ = refusal;
  if (!refusal.empty()) {
    response.set_content(ResultHtml("发货失败：" + refusal), "text/html;charset=GBK");
    return;
  }
  std::erase_if(orders, [&](const PaidOrder& o) { return o.id == tradeId; });
  shop->shipments.push_back({*order, companyCode, mailNo});
  response.set_content(ResultHtml("发货成功！运单号：" + mailNo), "text/html;charset=GBK");
}

}  // namespace tessaloy::sandbox
