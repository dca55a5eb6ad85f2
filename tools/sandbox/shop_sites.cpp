#include "sandbox/shop_sites.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "sandbox/certificate.hpp"
#include "sandbox/site_text.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {
namespace {

constexpr char kSessionCookie[] = "cookie2";
constexpr char kLoginPath[] = "/member/login.jhtml";
constexpr char kSoldOrdersPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kDetailPath[] = "/trade/detail/trade_order_detail.htm";
constexpr unsigned long long kFirstOrderId = 2612311000000000001ULL;
constexpr unsigned long long kSecondShopFirstOrderId = 2612312000000000001ULL;

std::string LoginHtml(const std::string& note) {
  return Page("淘宝网 - 登录",
              "<h1>淘宝网 · 卖家登录</h1>\n"
              "<form id=\"login\" method=\"post\" action=\"" + std::string(kLoginPath) + "\">\n"
              "<p>账号 <input name=\"TPL_username\"></p>\n"
              "<p>密码 <input name=\"TPL_password\" type=\"password\"></p>\n"
              "<p><button type=\"submit\">登录</button></p>\n</form>\n"
              "<p id=\"note\">" + HtmlEscape(note) + "</p>");
}

std::string FormValue(const std::string& body, const std::string& name) {
  for (const std::string& field : SplitAll(body, "&")) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos || PercentDecode(field.substr(0, equals)) != name) continue;
    std::string value = field.substr(equals + 1);
    std::replace(value.begin(), value.end(), '+', ' ');
    return PercentDecode(value);
  }
  return {};
}

// JSON text written as the body of a single-quoted script string, the way the detail page carries it:
// everything outside printable ASCII as \u escapes, quotes, backslashes and "/" escaped.
std::string ScriptStringBody(const std::string& json) {
  std::string out;
  static const char hex[] = "0123456789abcdef";
  const auto unit = [&](unsigned u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  };
  for (size_t i = 0; i < json.size();) {
    const char32_t c = DecodeUtf8(json, i);
    if (c == U'"' || c == U'\\' || c == U'\'' || c == U'/') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == kInvalidCodePoint) {
      unit(c == kInvalidCodePoint ? 0xFFFD : static_cast<unsigned>(c));
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      unit(static_cast<unsigned>(c));
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

ShopSites::ShopSites(int paidOrders, int secondShopOrders)
    : shops_{Shop{.account = kAccount, .password = kPassword, .sellerNick = kSellerNick,
                  .orders = DemoOrders(paidOrders)},
             Shop{.account = kSecondAccount, .password = kSecondPassword, .sellerNick = kSecondSellerNick,
                  .orders = SecondShopOrders(secondShopOrders)}} {}

ShopSites::~ShopSites() { Stop(); }

std::vector<PaidOrder> ShopSites::DemoOrders(int n) {
  static const char* const names[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周婷", "吴昊"};
  static const char* const regions[] = {"浙江省 杭州市 西湖区 文三路", "上海 上海市 浦东新区 世纪大道",
                                        "广东省 深圳市 南山区 科技园路", "北京 北京市 朝阳区 建国路",
                                        "江苏省 南京市 鼓楼区 中山路"};
  static const char* const zipcodes[] = {"310000", "200120", "518057", "100022", "210008"};
  std::vector<PaidOrder> orders;
  for (int i = 0; i < n; ++i) {
    std::string name = names[i % 10];
    if (i == 1) name = "Tom O'Neil";
    if (i == 2) name = "王\"小二\"";
    const std::string mobile = "138" + std::to_string(10000000 + i * 7919 % 90000000);
    const std::string address = std::string(regions[i % 5]) + std::to_string(i + 1) + "号";
    // One receiver's text has an empty field: the page writes two separators in a row.
    const std::string gap = i == 3 ? "，，" : "，";
    orders.push_back({std::to_string(kFirstOrderId + static_cast<unsigned long long>(i)),
                      name + "，" + mobile + gap + address + "，" + zipcodes[i % 5]});
  }
  return orders;
}

std::vector<PaidOrder> ShopSites::SecondShopOrders(int n) {
  std::vector<PaidOrder> orders = DemoOrders(n);
  for (std::size_t i = 0; i < orders.size(); ++i)
    orders[i].id = std::to_string(kSecondShopFirstOrderId + static_cast<unsigned long long>(i));
  return orders;
}

ShopSites::Shop* ShopSites::ShopOf(const std::string& account) {
  for (Shop& shop : shops_)
    if (shop.account == account) return &shop;
  return nullptr;
}

const ShopSites::Shop* ShopSites::ShopOf(const std::string& account) const {
  for (const Shop& shop : shops_)
    if (shop.account == account) return &shop;
  return nullptr;
}

bool ShopSites::Start(int tradePort, int logisticsPort) {
  Stop();
  if (!certificate_) certificate_ = std::make_unique<LocalCertificate>();
  if (!certificate_->Valid()) return false;
  trade_ = std::make_unique<httplib::SSLServer>(certificate_->Cert(), certificate_->Key());
  logistics_ = std::make_unique<httplib::SSLServer>(certificate_->Cert(), certificate_->Key());

  auto page = [this](void (ShopSites::*handler)(const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
      if (Record(request, response)) return;
      (this->*handler)(request, response);
    };
  };
  logistics_->Get(kLoginPath, page(&ShopSites::LoginPage));
  logistics_->Post(kLoginPath, page(&ShopSites::Login));
  logistics_->Get("/user/logis_tools.htm", page(&ShopSites::LogisticsTools));
  logistics_->Get("/user/consign.htm", page(&ShopSites::ConsignPage));
  logistics_->Post("/user/consign.htm", page(&ShopSites::ConsignPost));
  trade_->Get(kLoginPath, page(&ShopSites::LoginPage));
  trade_->Get("/trade/itemlist/list_sold_items.htm", page(&ShopSites::SoldItemsPage));
  trade_->Post(kSoldOrdersPath, page(&ShopSites::SoldOrders));
  trade_->Get(kDetailPath, page(&ShopSites::OrderDetail));

  const auto bind = [](httplib::SSLServer& server, int port) {
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(1);  // a kept-alive connection must not hold up the stop for long
    server.set_tcp_nodelay(true);
    if (port == 0) return std::max(server.bind_to_any_port("127.0.0.1"), 0);
    return server.bind_to_port("127.0.0.1", port) ? port : 0;
  };
  tradePort_ = bind(*trade_, tradePort);
  logisticsPort_ = bind(*logistics_, logisticsPort);
  if (tradePort_ == 0 || logisticsPort_ == 0) {
    trade_.reset();
    logistics_.reset();
    tradePort_ = logisticsPort_ = 0;
    return false;
  }
  tradeThread_ = std::thread([server = trade_.get()] { server->listen_after_bind(); });
  logisticsThread_ = std::thread([server = logistics_.get()] { server->listen_after_bind(); });
  for (int i = 0; i < 500 && !(trade_->is_running() && logistics_->is_running()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

void ShopSites::Stop() {
  if (trade_) trade_->stop();
  if (logistics_) logistics_->stop();
  if (tradeThread_.joinable()) tradeThread_.join();
  if (logisticsThread_.joinable()) logisticsThread_.join();
  trade_.reset();
  logistics_.reset();
  tradePort_ = logisticsPort_ = 0;
}

std::string ShopSites::TradeHost() const { return "127.0.0.1:" + std::to_string(tradePort_); }
std::string ShopSites::LogisticsHost() const { return "127.0.0.1:" + std::to_string(logisticsPort_); }
std::string ShopSites::CertificatePem() const { return certificate_ ? certificate_->CertPem() : std::string(); }
std::string ShopSites::CertificateSha256() const { return certificate_ ? certificate_->Sha256() : std::string(); }

bool ShopSites::WriteCertificate(const std::string& path) const {
  const std::string pem = CertificatePem();
  if (pem.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << pem;
  return static_cast<bool>(file.flush());
}

void ShopSites::SetPaidOrders(std::vector<PaidOrder> orders) { SetPaidOrders(kAccount, std::move(orders)); }

void ShopSites::SetPaidOrders(const std::string& account, std::vector<PaidOrder> orders) {
  std::lock_guard lock(mutex_);
  Shop* shop = ShopOf(account);
  if (!shop) return;
  shop->orders = std::move(orders);
  shop->shipments.clear();
  shop->consignPosts = 0;
  claimedPages_ = 0;
  consignRefusal_.clear();
  consignPosts_ = 0;
}

std::vector<PaidOrder> ShopSites::PaidOrders() const { return PaidOrders(kAccount); }

std::vector<PaidOrder> ShopSites::PaidOrders(const std::string& account) const {
  std::lock_guard lock(mutex_);
  const Shop* shop = ShopOf(account);
  return shop ? shop->orders : std::vector<PaidOrder>{};
}

// The session file keeps one session a line, after its shop's account and a tab; a line without an account
// is the first shop's, as older files hold them.
void ShopSites::WriteSessionFile() const {
  if (sessionFile_.empty()) return;
  std::ofstream file(sessionFile_, std::ios::binary | std::ios::trunc);
  for (const auto& [session, account] : sessions_) file << account << '\t' << session << "\n";
}

std::string ShopSites::NewSession(const std::string& account) {
  const std::string session = RandomHex(32);
  std::lock_guard lock(mutex_);
  sessions_[session] = account;
  WriteSessionFile();
  return session;
}

void ShopSites::KeepSessionsIn(const std::string& path) {
  std::lock_guard lock(mutex_);
  sessionFile_ = path;
  std::ifstream file(path, std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) sessions_[line] = kAccount;
    else sessions_[line.substr(tab + 1)] = line.substr(0, tab);
  }
}

std::string ShopSites::SignIn(const std::string& account, const std::string& password) {
  {
    std::lock_guard lock(mutex_);
    const Shop* shop = ShopOf(account);
    if (!shop || shop->password != password) return {};
  }
  return std::string(kSessionCookie) + "=" + NewSession(account) + "; _tb_token_=" + RandomHex(12);
}

void ShopSites::ExpireSessions() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
  WriteSessionFile();
}

void ShopSites::ExpireSessions(const std::string& account) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const auto& session) { return session.second == account; });
  WriteSessionFile();
}

void ShopSites::SetStuckCurrentPage(int page) {
  std::lock_guard lock(mutex_);
  stuckPage_ = page;
}

void ShopSites::SetClaimedPageCount(long long pages) {
  std::lock_guard lock(mutex_);
  claimedPages_ = pages;
}

std::string ShopSites::LastBody(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = lastBodies_.find(path);
  return found == lastBodies_.end() ? std::string() : found->second;
}

int ShopSites::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = requestCounts_.find(path);
  return found == requestCounts_.end() ? 0 : found->second;
}

void ShopSites::SetFault(const std::string& path, FaultSwitch fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = fault;
}

void ShopSites::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

ShopSites::Shop* ShopSites::Signed(const httplib::Request& request) {
  const std::string session = RequestCookie(request, kSessionCookie);
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(session);
  return session.empty() || found == sessions_.end() ? nullptr : ShopOf(found->second);
}

// Records the request, then misbehaves as told for its path; true when the answer is settled.
void ShopSites::SetAnswerDelay(int ms) {
  std::lock_guard lock(mutex_);
  answerDelayMs_ = std::max(0, ms);
}

const PaidOrder* ShopSites::FindOrderLocked(const Shop& shop, const std::string& id) const {
  const std::vector<PaidOrder>& orders = shop.orders;
  auto& index = shop.orderIndex;
  const auto at = [&]() -> const PaidOrder* {
    const auto found = index.find(id);
    if (found == index.end() || found->second >= orders.size() || orders[found->second].id != id) return nullptr;
    return &orders[found->second];
  };
  if (const PaidOrder* order = at()) return order;
  // Missing or moved: the list changed since the index was made (or the order is not there at all).
  index.clear();
  for (size_t i = 0; i < orders.size(); ++i) index.emplace(orders[i].id, i);
  return at();
}

bool ShopSites::Record(const httplib::Request& request, httplib::Response& response) {
  FaultSwitch fault;
  int delayMs = 0;
  {
    std::lock_guard lock(mutex_);
    delayMs = answerDelayMs_;
    lastBodies_[request.path] = request.body;
    ++requestCounts_[request.path];
    // A fault or count under "POST /path" concerns that method only and goes before the path's own.
    const std::string methodPath = request.method + " " + request.path;
    ++requestCounts_[methodPath];
    auto found = faults_.find(methodPath);
    if (found == faults_.end()) found = faults_.find(request.path);
    if (found != faults_.end()) {
      if (found->second.afterRequests > 0) {
        --found->second.afterRequests;
      } else {
        fault = found->second;
      }
    }
  }
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  return Misbehave(fault, request, response, LoginHtml("登录已过期，请重新登录"),
                   R"({"page":{"pageSize":15,"currentPage":1,"totalPage":1},"mainOrders":[]})");
}

void ShopSites::LoginPage(const httplib::Request&, httplib::Response& response) {
  response.set_content(LoginHtml(""), "text/html; charset=utf-8");
}

void ShopSites::Login(const httplib::Request& request, httplib::Response& response) {
  const std::string account = FormValue(request.body, "TPL_username");
  const std::string cookies = SignIn(account, FormValue(request.body, "TPL_password"));
  if (cookies.empty()) {
    response.set_content(LoginHtml("账号名或登录密码不正确"), "text/html; charset=utf-8");
    return;
  }
  // HttpOnly, as the shop's real cookies are: only the engine's cookie store can read them.
  for (const std::string& cookie : SplitAll(cookies, "; "))
    response.set_header("Set-Cookie", cookie + "; Path=/; HttpOnly");
  std::string nick;
  {
    std::lock_guard lock(mutex_);
    nick = ShopOf(account)->sellerNick;
  }
  response.set_header("Set-Cookie", "lgc=" + UrlEncode(nick, false, true) + "; Path=/");
  response.set_redirect("https://" + LogisticsHost() + "/user/logis_tools.htm");
}

void ShopSites::LogisticsTools(const httplib::Request& request, httplib::Response& response) {
  const Shop* shop = Signed(request);
  if (!shop) {
    response.set_redirect(kLoginPath);
    return;
  }
  const std::string nick = shop->sellerNick;  // fixed at construction: read without the lock
  response.set_content(
      Page("物流工具", "<h1>物流工具</h1>\n<p>卖家：" + HtmlEscape(nick) +
                           "</p>\n<script>\nvar AES_CONFIG = {};\nAES_CONFIG.username = \"" + nick +
                           "\";\n</script>"),
      "text/html; charset=utf-8");
}

void ShopSites::SoldItemsPage(const httplib::Request& request, httplib::Response& response) {
  const Shop* shop = Signed(request);
  if (!shop) {
    response.set_redirect("https://" + LogisticsHost() + kLoginPath);
    return;
  }
  response.set_content(Page("已卖出的宝贝", "<h1>已卖出的宝贝</h1>\n<p>等待发货：" +
                                                 std::to_string(PaidOrders(shop->account).size()) + " 笔</p>"),
                       "text/html; charset=utf-8");
}

void ShopSites::SoldOrders(const httplib::Request& request, httplib::Response& response) {
  const Shop* shop = Signed(request);
  if (!shop) {
    response.set_content(LoginHtml("登录已过期，请重新登录"), "text/html; charset=utf-8");
    return;
  }
  // Only the asked page is read out of the list: a fetch of many pages stays linear.
  Json list = Json::array();
  size_t orderCount = 0;
  long long total = 0, page = 0;
  {
    std::lock_guard lock(mutex_);
    const std::vector<PaidOrder>& orders = shop->orders;
    orderCount = orders.size();
    total = std::max<long long>(1, (static_cast<long long>(orderCount) + kPageSize - 1) / kPageSize);
    if (claimedPages_ != 0) total = claimedPages_;
    page = std::clamp<long long>(std::atoll(FormValue(request.body, "prePageNo").c_str()), 1, total);
    for (size_t i = static_cast<size_t>((page - 1) * kPageSize); i < orderCount && list.size() < kPageSize; ++i) {
      list.push_back(Json{{"id", orders[i].id},
                          {"buyer", {{"nick", "买家" + orders[i].id.substr(orders[i].id.size() - 4)}}},
                          {"statusInfo", {{"text", "买家已付款"}}}});
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (stuckPage_ != 0) page = stuckPage_;
  }
  const Json answer{{"page", {{"pageSize", kPageSize}, {"currentPage", page}, {"totalPage", total},
                              {"totalNumber", orderCount}}},
                    {"mainOrders", list}};
  response.set_content(Answer(answer), "application/json;charset=UTF-8");
}

void ShopSites::OrderDetail(const httplib::Request& request, httplib::Response& response) {
  const Shop* shop = Signed(request);
  if (!shop) {
    response.set_content(LoginHtml("登录已过期，请重新登录"), "text/html; charset=utf-8");
    return;
  }
  const std::string id = request.get_param_value("biz_order_id");
  std::string receiver;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    if (const PaidOrder* order = FindOrderLocked(*shop, id)) {
      receiver = order->receiver;
      found = true;
    }
  }
  std::string script;
  if (found) {
    const Json data{{"mainOrder", {{"id", id}, {"statusInfo", {{"text", "买家已付款，等待卖家发货"}}}}},
                    {"tabs", Json::array({Json{{"id", "addressInfo"},
                                               {"content", {{"address", receiver}, {"type", "收货地址"}}}}})}};
    script = "<script>\nvar data = JSON.parse('" + ScriptStringBody(Answer(data)) + "');\n</script>\n";
  }
  const std::string body = script.empty() ? "<p>订单不存在</p>" : "<h1>订单详情</h1>\n" + script;
  const std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>交易详情</title></head>\n<body>\n" +
                           body + "</body></html>\n";
  response.set_content(CodePage936FromUtf8(html), "text/html;charset=GBK");
}

}  // namespace tessaloy::sandbox
