#include "sandbox/gift_platform.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "support/text.hpp"

namespace tessaloy::sandbox {

namespace {

using Json = nlohmann::ordered_json;

constexpr long long kAllowedSkewSeconds = 300;
constexpr long long kWallClockOffset = 8 * 3600;  // the epoch rule counts from 1970-01-01 08:00 local
constexpr const char* kSessionCookie = "PHPSESSID";

std::string Answer(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Refusal(const std::string& status, const std::string& message) {
  return Answer(Json{{"status", status}, {"msg", message}});
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Pieces between separators, empty ones kept.
std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  return SplitAll(ReplaceAll(text, "\r\n", "\n"), "\n");
}

long long CentsOf(const std::string& yuan) {
  char* end = nullptr;
  double value = std::strtod(yuan.c_str(), &end);
  if (end == yuan.c_str()) return 0;
  return std::llround(value * 100);
}

std::string YuanText(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                std::llabs(cents) % 100);
  return text;
}

// Wall-clock text of a platform clock reading.
std::string WallTime(long long seconds, const char* format = "%Y-%m-%d %H:%M:%S") {
  std::time_t wall = static_cast<std::time_t>(seconds + kWallClockOffset);
  std::tm parts{};
  gmtime_r(&wall, &parts);
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// "2024-3-5 9:07:00" or "2024-03-05 09:07:00" as a platform clock reading; nullopt when unreadable.
std::optional<long long> ClockOf(const std::string& text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<long long>(timegm(&parts)) - kWallClockOffset;
}

std::string RandomHex(size_t digits) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < digits; ++i) text.push_back(hex[generator() % 16]);
  return text;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head>\n<body>\n" + body + "\n</body></html>\n";
}

Json OrderJson(const Order& order) {
  return Json{{"order_no", order.orderNo},         {"lipin", order.gift},
              {"kuadi", order.courier},            {"note_no", order.trackingNo},
              {"rec_name", order.recName},         {"rec_mobile", order.recMobile},
              {"rec_province", order.recProvince}, {"rec_city", order.recCity},
              {"rec_district", order.recDistrict}, {"rec_address", order.recAddress},
              {"rec_zipcode", order.recZipcode},   {"order_time", order.orderTime},
              {"order_status", order.status}};
}

std::string Text(const Json& json, const char* name) {
  auto member = json.find(name);
  if (member == json.end()) return {};
  if (member->is_string()) return member->get<std::string>();
  if (member->is_null()) return {};
  return member->dump();
}

// The socket of a connection that this process accepted, found by its two ports.
int AcceptedSocket(int localPort, int remotePort) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) continue;
    if (local.ss_family != AF_INET || remote.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == localPort &&
        ntohs(reinterpret_cast<sockaddr_in*>(&remote)->sin_port) == remotePort) {
      return fd;
    }
  }
  return -1;
}

// Aborts the connection with a TCP reset. The descriptor is swapped for /dev/null so that the server's own
// later writes and close land there and never on a socket that reuses the number.
void ResetConnection(int localPort, int remotePort) {
  int fd = AcceptedSocket(localPort, remotePort);
  if (fd < 0) return;
  linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (placeholder < 0) return;
  dup2(placeholder, fd);
  close(placeholder);
}

}  // namespace

struct GiftPlatform::Form {
  std::map<std::string, std::string> values;

  static Form FromBody(const std::string& body) {
    Form form;
    if (body.empty()) return form;
    for (const std::string& field : SplitAll(body, "&")) {
      size_t equals = field.find('=');
      std::string name = PercentDecode(field.substr(0, equals));
      std::string value = equals == std::string::npos ? std::string() : PercentDecode(field.substr(equals + 1));
      form.values.emplace(name, value);  // the first of a repeated name counts
    }
    return form;
  }
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Get(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
};

GiftPlatform::GiftPlatform(const std::string& seedFile) {
  try {
    LoadSeed(seedFile);
  } catch (const Json::exception&) {  // a seed of the wrong shape: start empty
    accounts_.clear();
    gifts_.clear();
    altGifts_.clear();
    orders_.clear();
    loaded_ = false;
  }
}
GiftPlatform::GiftPlatform() : GiftPlatform(TESSALOY_SANDBOX_SEED) {}
GiftPlatform::~GiftPlatform() { Stop(); }

void GiftPlatform::LoadSeed(const std::string& seedFile) {
  std::ifstream file(seedFile, std::ios::binary);
  if (!file) return;
  Json seed = Json::parse(file, nullptr, false);
  if (!seed.is_object()) return;
  auto gifts = [](const Json& list) {
    std::vector<Gift> out;
    if (!list.is_array()) return out;
    for (const Json& entry : list) {
      out.push_back({Text(entry, "item_id"), Text(entry, "lipin"), Text(entry, "price"), Text(entry, "faddress"),
                     Text(entry, "kuadi")});
    }
    return out;
  };
  gifts_ = gifts(seed.value("gifts", Json::array()));
  altGifts_ = gifts(seed.value("dh_gifts", Json::array()));
  for (const Json& entry : seed.value("accounts", Json::array())) {
    Account account{Text(entry, "username"), Text(entry, "password"), CentsOf(Text(entry, "balance")),
                    Text(entry, "level"),    Text(entry, "lipin_in"), Text(entry, "address_in"),
                    {}};
    for (const Json& address : entry.value("addresses", Json::array())) {
      account.addresses.push_back({Text(address, "address_id"), Text(address, "consignee"), Text(address, "mobile"),
                                   Text(address, "province"), Text(address, "city"), Text(address, "district"),
                                   Text(address, "address"), Text(address, "zipcode")});
    }
    accounts_.push_back(account);
  }
  long long now = Now();
  for (const Json& entry : seed.value("orders", Json::array())) {
    long long placedAt = now - static_cast<long long>(entry.value("minutes_ago", 0.0) * 60);
    orders_.push_back({Text(entry, "username"), Text(entry, "order_no"), Text(entry, "lipin"), Text(entry, "kuadi"),
                       Text(entry, "note_no"), Text(entry, "rec_name"), Text(entry, "rec_mobile"),
                       Text(entry, "rec_province"), Text(entry, "rec_city"), Text(entry, "rec_district"),
                       Text(entry, "rec_address"), Text(entry, "rec_zipcode"), WallTime(placedAt),
                       Text(entry, "order_status"), placedAt});
    if (orders_.back().orderNo.empty()) {
      orders_.back().orderNo = NextOrderNo(placedAt);
    }
  }
  std::stable_sort(orders_.begin(), orders_.end(),
                   [](const Order& a, const Order& b) { return a.placedAt < b.placedAt; });
  loaded_ = true;
}

bool GiftPlatform::Start(int port) {
  Stop();
  server_ = std::make_unique<httplib::Server>();
  // One request per connection: a kept-alive connection would hold Stop() until its idle time-out.
  server_->set_keep_alive_max_count(1);
  Route("/Api/userinfo", &GiftPlatform::UserInfo);
  Route("/Api/lipin_info", &GiftPlatform::GiftInfo);
  Route("/Apidh/dh_info", &GiftPlatform::AltGiftInfo);
  Route("/Api/get_address", &GiftPlatform::Addresses);
  Route("/Api/order_sn", &GiftPlatform::OrderSn);
  Route("/Api/immediately_order", &GiftPlatform::ImmediateOrder);
  Route("/Apidh/immediately_order", &GiftPlatform::AltImmediateOrder);
  Route("/Api/get_order", &GiftPlatform::GetOrder);

  auto page = [this](void (GiftPlatform::*handler)(const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
      if (ApplyFault(request, request.body, response)) return;
      (this->*handler)(request, response);
    };
  };
  server_->Get("/", page(&GiftPlatform::HomePage));
  server_->Get("/index.html", page(&GiftPlatform::HomePage));
  server_->Get("/Login/index.html", page(&GiftPlatform::LoginPage));
  server_->Post("/Login/index.html", page(&GiftPlatform::Login));
  server_->Get("/Order/index.html", page(&GiftPlatform::OrderPage));
  server_->Get("/Order/export/orders.xls", page(&GiftPlatform::OrderExport));
  server_->Get("/Order/report/", page(&GiftPlatform::OrderReport));

  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) port_ = 0;
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : 0;
  }
  if (port_ == 0) {
    server_.reset();
    return false;
  }
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void GiftPlatform::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  port_ = 0;
}

std::string GiftPlatform::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void GiftPlatform::SetClockSkew(long long seconds) {
  std::lock_guard lock(mutex_);
  clockSkew_ = seconds;
}

long long GiftPlatform::Now() const { return std::atoll(UnixTimeText().c_str()) + clockSkew_; }

void GiftPlatform::SetTrackingDelay(int seconds) {
  std::lock_guard lock(mutex_);
  trackingDelay_ = seconds;
}

void GiftPlatform::PutAccount(const Account& account) {
  std::lock_guard lock(mutex_);
  for (Account& existing : accounts_) {
    if (existing.username == account.username) {
      existing = account;
      return;
    }
  }
  accounts_.push_back(account);
}

std::optional<Account> GiftPlatform::FindAccount(const std::string& username) const {
  std::lock_guard lock(mutex_);
  for (const Account& account : accounts_) {
    if (account.username == username) return account;
  }
  return std::nullopt;
}

std::string GiftPlatform::BalanceText(const std::string& username) const {
  auto account = FindAccount(username);
  return account ? YuanText(account->balanceCents) : std::string();
}

std::vector<Gift> GiftPlatform::Gifts() const {
  std::lock_guard lock(mutex_);
  return gifts_;
}

std::vector<Order> GiftPlatform::Orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

std::string GiftPlatform::LastBody(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = lastBodies_.find(path);
  return found == lastBodies_.end() ? std::string() : found->second;
}

int GiftPlatform::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = requestCounts_.find(path);
  return found == requestCounts_.end() ? 0 : found->second;
}

void GiftPlatform::SetFault(const std::string& path, FaultSwitch fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = fault;
}

void GiftPlatform::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// The body is read through a content reader: read into the request, a form body over 8 KB (a purchase of a few
// dozen receivers) is refused with 413.
void GiftPlatform::Route(const std::string& path, Handler handler) {
  server_->Post(path, [this, handler](const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader) {
    std::string body;
    reader([&body](const char* data, size_t length) {
      body.append(data, length);
      return true;
    });
    if (ApplyFault(request, body, response)) return;
    std::lock_guard lock(mutex_);
    response.set_content((this->*handler)(Form::FromBody(body)), "text/html; charset=utf-8");
  });
}

// Records the request, then misbehaves as told for its path; true when the answer is settled.
bool GiftPlatform::ApplyFault(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  FaultSwitch fault;
  {
    std::lock_guard lock(mutex_);
    lastBodies_[request.path] = body;
    ++requestCounts_[request.path];
    auto found = faults_.find(request.path);
    if (found != faults_.end()) fault = found->second;
  }
  switch (fault.fault) {
    case Fault::None:
      return false;
    case Fault::Delay:
      std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
      return false;
    case Fault::ServerError:
      response.status = 500;
      response.set_content(Page("500 Internal Server Error", "<h1>服务器内部错误</h1>"), "text/html; charset=utf-8");
      return true;
    case Fault::HtmlPage:
      response.set_content(Page("会员登录", "<p>登录已过期，请重新登录。</p><a href=\"/Login/index.html\">登录</a>"),
                           "text/html; charset=utf-8");
      return true;
    case Fault::TruncatedBody: {
      auto whole = std::make_shared<std::string>(Refusal("1", "这段回答会在中途断开，客户端收不到完整内容"));
      response.set_content_provider(whole->size(), "text/html; charset=utf-8",
                                    [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset == 0) sink.write(whole->data(), whole->size() / 2);
                                      return false;  // close before the promised length
                                    });
      return true;
    }
    case Fault::ResetConnection:
      ResetConnection(request.local_port, request.remote_port);
      return true;
  }
  return false;
}

// The signed fields: token = MD5(user name + MD5(password as code page 936 bytes) + time).
const Account* GiftPlatform::CheckSignature(const Form& form, std::string& refusal) const {
  if (!form.Has("username") || !form.Has("token") || !form.Has("time")) {
    refusal = Refusal("0", "缺少签名参数");
    return nullptr;
  }
  const std::string username = form.Get("username");
  const Account* account = nullptr;
  for (const Account& candidate : accounts_) {
    if (candidate.username == username) account = &candidate;
  }
  if (account == nullptr) {
    refusal = Refusal("0", "用户不存在");
    return nullptr;
  }
  const std::string time = form.Get("time");
  if (time.size() != 10 || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::llabs(std::atoll(time.c_str()) - Now()) > kAllowedSkewSeconds) {
    refusal = Refusal("0", "请求时间已过期，请校准电脑时间后重试");
    return nullptr;
  }
  std::string expected = Md5Text(username + Md5Hex(CodePage936FromUtf8(account->password)) + time);
  if (form.Get("token") != expected) {
    refusal = Refusal("0", "签名验证失败，请重新登录");
    return nullptr;
  }
  return account;
}

std::string GiftPlatform::UserInfo(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  return Answer(Json{{"status", "1"},
                     {"msg", "获取成功"},
                     {"info",
                      {{"username", account->username},
                       {"balance", YuanText(account->balanceCents)},
                       {"level", account->level},
                       {"reg_time", "2023-06-18 10:24:37"}}}});
}

std::string GiftPlatform::GiftInfo(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  Json list = Json::array();
  for (const Gift& gift : gifts_) {
    list.push_back({{"item_id", gift.itemId}, {"lipin", gift.name}, {"price", gift.price}, {"faddress", gift.shipFrom}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"lipin_in", account->preselectedGift}, {"list", list}});
}

std::string GiftPlatform::AltGiftInfo(const Form& form) {
  std::string refusal;
  if (CheckSignature(form, refusal) == nullptr) return refusal;
  Json list = Json::array();
  for (const Gift& gift : altGifts_) {
    list.push_back({{"item_id", gift.itemId}, {"lipin", gift.name}, {"price", gift.price}, {"faddress", gift.shipFrom}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"list", list}});
}

std::string GiftPlatform::Addresses(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  Json list = Json::array();
  for (const SenderAddress& address : account->addresses) {
    list.push_back({{"address_id", address.addressId},
                    {"consignee", address.consignee},
                    {"mobile", address.mobile},
                    {"province", address.province},
                    {"city", address.city},
                    {"district", address.district},
                    {"address", address.address},
                    {"zipcode", address.zipcode}});
  }
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"address_in", account->defaultAddress}, {"list", list}});
}

// Keeps the receiver lines whose fourth field is one of the given order numbers.
std::string GiftPlatform::OrderSn(const Form& form) {
  std::string refusal;
  if (CheckSignature(form, refusal) == nullptr) return refusal;
  std::set<std::string> wanted;
  std::string numbers = form.Get("order_sn");
  for (const char* separator : {"\r", "\n", "\t", ",", "\xEF\xBC\x8C", "\xE3\x80\x80"}) {
    numbers = ReplaceAll(numbers, separator, " ");
  }
  for (const std::string& number : SplitAll(numbers, " ")) {
    if (!number.empty()) wanted.insert(number);
  }
  if (wanted.empty()) return Refusal("0", "请输入需要下单的订单号");
  std::string kept;
  size_t count = 0;
  for (const std::string& line : Lines(form.Get("address"))) {
    std::vector<std::string> fields = SplitAll(ReplaceAll(line, "\xEF\xBC\x8C", ","), ",");
    if (fields.size() >= 4 && wanted.count(TrimText(fields[3])) != 0) {
      kept += line + "\r\n";
      ++count;
    }
  }
  if (count == 0) return Refusal("0", "没有找到与这些订单号对应的收货地址");
  return Answer(Json{{"status", "1"},
                     {"msg", "已找到" + std::to_string(count) + "个订单的收货地址"},
                     {"address", kept}});
}

std::string GiftPlatform::ImmediateOrder(const Form& form) { return PlaceOrders(form, gifts_); }
std::string GiftPlatform::AltImmediateOrder(const Form& form) { return PlaceOrders(form, altGifts_); }

// One order per receipt line, paid from the balance at once.
std::string GiftPlatform::PlaceOrders(const Form& form, const std::vector<Gift>& gifts) {
  std::string refusal;
  const Account* signedIn = CheckSignature(form, refusal);
  if (signedIn == nullptr) return refusal;
  Account& account = *std::find_if(accounts_.begin(), accounts_.end(),
                                   [&](const Account& a) { return a.username == signedIn->username; });
  auto gift = std::find_if(gifts.begin(), gifts.end(), [&](const Gift& g) { return g.itemId == form.Get("type_id"); });
  if (gift == gifts.end()) return Refusal("0", "礼品类型不存在，请重新选择礼品");
  auto sender = std::find_if(account.addresses.begin(), account.addresses.end(),
                             [&](const SenderAddress& a) { return a.addressId == form.Get("delivery"); });
  if (sender == account.addresses.end()) return Refusal("0", "发货地址不存在，请重新选择发货地址");

  std::vector<Order> placed;
  int lineNumber = 0;
  for (const std::string& raw : Lines(form.Get("receipt"))) {
    ++lineNumber;
    std::string line = TrimText(raw);
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitAll(ReplaceAll(line, "\xEF\xBC\x8C", ","), ",");
    std::vector<std::string> place;
    if (fields.size() == 4) {
      for (const std::string& part : SplitAll(TrimText(fields[2]), " ")) {
        if (!part.empty()) place.push_back(part);
      }
    }
    if (fields.size() != 4 || place.size() < 4 || TrimText(fields[0]).empty() || TrimText(fields[1]).empty()) {
      return Refusal("0", "第" + std::to_string(lineNumber) + "行收货地址格式不正确：" + line);
    }
    std::string street;
    for (size_t i = 3; i < place.size(); ++i) street += place[i];
    Order order;
    order.username = account.username;
    order.gift = gift->name;
    order.courier = gift->courier;
    order.recName = TrimText(fields[0]);
    order.recMobile = TrimText(fields[1]);
    order.recProvince = place[0];
    order.recCity = place[1];
    order.recDistrict = place[2];
    order.recAddress = street;
    order.recZipcode = TrimText(fields[3]);
    placed.push_back(order);
  }
  if (placed.empty()) return Refusal("0", "收货地址为空，请先检测收货地址");

  long long cost = CentsOf(gift->price) * static_cast<long long>(placed.size());
  if (cost > account.balanceCents) {
    return Refusal("0", "账户余额不足，本次需支付" + YuanText(cost) + "元，当前余额" + YuanText(account.balanceCents) +
                            "元，请先充值");
  }
  account.balanceCents -= cost;
  long long now = Now();
  for (size_t i = 0; i < placed.size(); ++i) {
    Order& order = placed[i];
    order.orderNo = NextOrderNo(now);
    order.orderTime = WallTime(now);
    order.placedAt = now;
    // Every third parcel waits for the courier's number a little.
    if (i % 3 == 2) {
      order.status = "1";
    } else {
      order.status = "2";
      order.trackingNo = NextTrackingNo(order.courier);
    }
    orders_.push_back(order);
  }
  return Answer(Json{{"status", "1"},
                     {"msg", "下单成功，共" + std::to_string(placed.size()) + "单，扣款" + YuanText(cost) + "元，余额" +
                                 YuanText(account.balanceCents) + "元"},
                     {"money", YuanText(cost)},
                     {"balance", YuanText(account.balanceCents)}});
}

void GiftPlatform::IssueDueTrackingNumbers() {
  long long now = Now();
  for (Order& order : orders_) {
    if (order.status == "1" && order.trackingNo.empty() && now - order.placedAt >= trackingDelay_) {
      order.trackingNo = NextTrackingNo(order.courier);
      order.status = "2";
    }
  }
}

// The serial is never cut short, so orders placed within one second keep numbers of their own.
std::string GiftPlatform::NextOrderNo(long long placedAt) {
  return "LP" + WallTime(placedAt, "%Y%m%d%H%M%S") + std::to_string(1000 + ++serial_);
}

std::string GiftPlatform::NextTrackingNo(const std::string& courier) {
  std::string prefix = "SF";
  size_t digits = 12;
  if (courier.find("中通") != std::string::npos) {
    prefix = "7";
    digits = 13;
  } else if (courier.find("圆通") != std::string::npos) {
    prefix = "YT";
    digits = 13;
  } else if (courier.find("韵达") != std::string::npos) {
    prefix = "43";
    digits = 11;
  } else if (courier.find("申通") != std::string::npos) {
    prefix = "77";
    digits = 12;
  }
  unsigned long long value = 0x9E3779B97F4A7C15ull * (++serial_ + 7) ^ static_cast<unsigned long long>(Now());
  std::string number;
  for (size_t i = 0; i < digits; ++i) {
    number.push_back(static_cast<char>('0' + value % 10));
    value = value / 10 + 0x2545F4914F6CDD1Dull * (i + 1);
  }
  return prefix + number;
}

// The latest orders ("end=1"), or those placed in a time range matching a search key, newest first.
std::string GiftPlatform::GetOrder(const Form& form) {
  std::string refusal;
  const Account* account = CheckSignature(form, refusal);
  if (account == nullptr) return refusal;
  IssueDueTrackingNumbers();
  const bool latest = form.Get("end") == "1";
  std::optional<long long> from, to;
  if (!latest) {
    from = ClockOf(form.Get("time_str"));
    to = ClockOf(form.Get("time_end"));
    if (!from || !to) return Answer(Json{{"status", "0"}, {"msg", "查询时间格式不正确"}, {"list", Json::array()}});
  }
  const std::string key = TrimText(form.Get("searchKey"));
  Json list = Json::array();
  for (auto order = orders_.rbegin(); order != orders_.rend(); ++order) {
    if (order->username != account->username) continue;
    if (latest && list.size() >= 50) break;
    if (!latest) {
      // The window picks whole minutes, so the end minute counts in full.
      if (order->placedAt < *from || order->placedAt >= *to + 60) continue;
      if (!key.empty() && order->orderNo.find(key) == std::string::npos &&
          order->recZipcode.find(key) == std::string::npos && order->trackingNo.find(key) == std::string::npos) {
        continue;
      }
    }
    list.push_back(OrderJson(*order));
  }
  if (list.empty()) return Answer(Json{{"status", "0"}, {"msg", "暂无订单"}, {"list", list}});
  return Answer(Json{{"status", "1"}, {"msg", "获取成功"}, {"list", list}});
}

std::string GiftPlatform::SessionUser(const httplib::Request& request) const {
  const std::string cookies = request.get_header_value("Cookie");
  for (const std::string& item : SplitAll(cookies, ";")) {
    std::string pair = TrimText(item);
    size_t equals = pair.find('=');
    if (equals == std::string::npos || pair.substr(0, equals) != kSessionCookie) continue;
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(pair.substr(equals + 1));
    if (found != sessions_.end()) return found->second;
  }
  return {};
}

void GiftPlatform::HomePage(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  std::string body = "<h1>礼品云仓 · 会员中心</h1>\n";
  if (user.empty()) {
    body += "<p id=\"member\">您尚未登录。</p>\n<p><a href=\"/Login/index.html\">会员登录</a></p>";
  } else {
    auto account = FindAccount(user);
    body += "<p id=\"member\">欢迎您，" + HtmlEscape(user) + "（" + HtmlEscape(account ? account->level : "") +
            "），账户余额 " + BalanceText(user) + " 元。</p>\n<p><a href=\"/Order/index.html\">我的礼品订单</a></p>";
  }
  response.set_content(Page("礼品云仓 会员中心", body), "text/html; charset=utf-8");
}

void GiftPlatform::LoginPage(const httplib::Request&, httplib::Response& response) {
  const std::string body =
      "<h1>会员登录</h1>\n"
      "<form id=\"login\" method=\"post\" action=\"/Login/index.html\">\n"
      "<p>用户名 <input name=\"username\"></p>\n"
      "<p>密码 <input name=\"password\" type=\"password\"></p>\n"
      "<p><button type=\"submit\">登录</button></p>\n"
      "</form>\n<p id=\"result\"></p>\n"
      "<script>\n"
      "document.getElementById('login').addEventListener('submit', function (e) {\n"
      "  e.preventDefault();\n"
      "  fetch('/Login/index.html', {method: 'POST', body: new URLSearchParams(new FormData(this)).toString()"
      ".replace(/\\+/g, '%20'),\n"
      "    headers: {'Content-Type': 'application/x-www-form-urlencoded; charset=utf-8'}})\n"
      "    .then(function (r) { return r.json(); })\n"
      "    .then(function (a) { if (a.status === '1') location.href = '/';"
      " else document.getElementById('result').textContent = a.msg; });\n"
      "});\n"
      "</script>";
  response.set_content(Page("会员登录", body), "text/html; charset=utf-8");
}

void GiftPlatform::Login(const httplib::Request& request, httplib::Response& response) {
  Form form = Form::FromBody(request.body);
  auto account = FindAccount(form.Get("username"));
  if (!account || account->password != form.Get("password")) {
    response.set_content(Refusal("0", "用户名或密码错误"), "application/json; charset=utf-8");
    return;
  }
  const std::string session = RandomHex(32);
  {
    std::lock_guard lock(mutex_);
    sessions_[session] = account->username;
  }
  response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly");
  response.set_content(Answer(Json{{"status", "1"}, {"msg", "登录成功"}, {"url", "/"}}),
                       "application/json; charset=utf-8");
}

void GiftPlatform::OrderPage(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  if (user.empty()) {
    response.set_redirect("/Login/index.html");
    return;
  }
  std::string rows;
  for (const Order& order : Orders()) {
    if (order.username != user) continue;
    rows += "<tr><td>" + HtmlEscape(order.orderNo) + "</td><td>" + HtmlEscape(order.gift) + "</td><td>" +
            HtmlEscape(order.courier) + "</td><td>" + HtmlEscape(order.trackingNo) + "</td><td>" +
            HtmlEscape(order.recName) + "</td><td>" + HtmlEscape(order.orderTime) + "</td></tr>\n";
  }
  response.set_content(
      Page("我的礼品订单", "<h1>我的礼品订单</h1>\n<p><a href=\"/Order/export/orders.xls\">导出表格</a></p>\n"
                           "<p><a href=\"/Order/report/\">导出报表</a></p>\n"
                           "<table border=\"1\"><tr><th>订单编号</th><th>礼品</th><th>快递</th><th>快递单号</th>"
                           "<th>收货人</th><th>下单时间</th></tr>\n" +
                               rows + "</table>"),
      "text/html; charset=utf-8");
}

// The table export: an HTML table, which spreadsheet programs open as an .xls file.
void GiftPlatform::OrderExport(const httplib::Request& request, httplib::Response& response) {
  const std::string user = SessionUser(request);
  if (user.empty()) {
    response.set_redirect("/Login/index.html");
    return;
  }
  std::string table = "<html><head><meta charset=\"utf-8\"></head><body><table>\n"
                      "<tr><td>订单编号</td><td>礼品名称</td><td>快递名称</td><td>快递单号</td><td>商家订单号</td>"
                      "<td>收货人</td><td>电话</td><td>下单时间</td></tr>\n";
  for (const Order& order : Orders()) {
    if (order.username != user) continue;
    table += "<tr><td>" + HtmlEscape(order.orderNo) + "</td><td>" + HtmlEscape(order.gift) + "</td><td>" +
             HtmlEscape(order.courier) + "</td><td>" + HtmlEscape(order.trackingNo) + "</td><td>" +
             HtmlEscape(order.recZipcode) + "</td><td>" + HtmlEscape(order.recName) + "</td><td>" +
             HtmlEscape(order.recMobile) + "</td><td>" + HtmlEscape(order.orderTime) + "</td></tr>\n";
  }
  table += "</table></body></html>\n";
  response.set_header("Content-Disposition", "attachment; filename=orders.xls");
  response.set_content(table, "application/vnd.ms-excel");
}

// The same table from an address that ends in "/" and an answer that names no file.
void GiftPlatform::OrderReport(const httplib::Request& request, httplib::Response& response) {
  OrderExport(request, response);
  if (!response.has_header("Content-Disposition")) return;  // a stranger is sent to the login page
  response.headers.erase("Content-Disposition");
  response.set_header("Content-Disposition", "attachment");
}

}  // namespace tessaloy::sandbox
