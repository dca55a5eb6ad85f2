#include "sandbox/gift_platform.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "sandbox/site_text.hpp"
#include "support/text.hpp"

namespace tessaloy::sandbox {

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

bool GiftPlatform::CancelOrder(const std::string& orderNo) {
  std::lock_guard lock(mutex_);
  for (Order& order : orders_) {
    if (order.orderNo != orderNo) continue;
    order.status = "0";
    return true;
  }
  return false;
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
    std::string answer = (this->*handler)(Form::FromBody(body));
    switch (answerForm_) {
      case AnswerForm::Utf8: break;
      case AnswerForm::CodePage936: answer = CodePage936FromUtf8(answer); break;
      case AnswerForm::Escaped: {
        const Json json = Json::parse(answer, nullptr, false);
        if (!json.is_discarded()) answer = json.dump(-1, ' ', true, Json::error_handler_t::replace);
        break;
      }
    }
    // Like the real platform, the head names no character set.
    response.set_content(answer, "text/html");
  });
}

void GiftPlatform::SetAnswerForm(AnswerForm form) {
  std::lock_guard lock(mutex_);
  answerForm_ = form;
}

}  // namespace tessaloy::sandbox
