#pragma once
// A stand-in Gift platform: the signed form-POST API and the member-centre pages, served over http on
// 127.0.0.1. State lives in memory and starts from a seed file; tests can read what it has seen and tell it
// to misbehave per path.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tessaloy::sandbox {

struct Gift {
  std::string itemId;
  std::string name;
  std::string price;     // yuan, as the platform writes it: "2.50"
  std::string shipFrom;  // "faddress"
  std::string courier;  // Taobao's code of the courier company ("YTO", "ZTO", ...), as the shop's consignment takes it
};

struct SenderAddress {
  std::string addressId;
  std::string consignee;
  std::string mobile;
  std::string province;
  std::string city;
  std::string district;
  std::string address;
  std::string zipcode;
};

struct Account {
  std::string username;  // UTF-8
  std::string password;  // UTF-8; signatures hash its code page 936 bytes
  long long balanceCents = 0;
  std::string level;
  std::string preselectedGift;  // "lipin_in"
  std::string defaultAddress;   // "address_in"
  std::vector<SenderAddress> addresses;
};

struct Order {
  std::string username;
  std::string orderNo;
  std::string gift;
  std::string courier;  // Taobao's code of the courier company ("YTO", "ZTO", ...), as the shop's consignment takes it
  std::string trackingNo;  // empty until the courier issues one
  std::string recName;
  std::string recMobile;
  std::string recProvince;
  std::string recCity;
  std::string recDistrict;
  std::string recAddress;
  std::string recZipcode;
  std::string orderTime;  // "YYYY-MM-DD HH:MM:SS", the platform's wall clock
  std::string status;     // "1" waiting for a tracking number, "2" issued, "0" cancelled
  long long placedAt = 0;  // platform clock seconds
};

// How the API writes its answers: as UTF-8, in code page 936, or with every non-ASCII character as \u escapes.
enum class AnswerForm { Utf8, CodePage936, Escaped };

// HugeAnswer: a well-formed refusal whose message alone is 5 MB, the way a broken server or proxy floods a client.
enum class Fault { None, Delay, ServerError, HtmlPage, TruncatedBody, ResetConnection, HugeAnswer };

struct FaultSwitch {
  Fault fault = Fault::None;
  int delayMs = 0;  // for Fault::Delay: wait, then answer as usual
  int afterRequests = 0;  // this many requests to the path are answered as usual first
};

class GiftPlatform {
 public:
  // Loads the seed file; an unreadable seed leaves the platform empty (Loaded() false).
  explicit GiftPlatform(const std::string& seedFile);
  GiftPlatform();  // the built-in seed.json
  ~GiftPlatform();
  GiftPlatform(const GiftPlatform&) = delete;
  GiftPlatform& operator=(const GiftPlatform&) = delete;

  // Serves on 127.0.0.1:port (0: a free port) from a thread of its own; false when it cannot bind.
  bool Start(int port = 0);
  void Stop();
  bool Loaded() const { return loaded_; }
  int Port() const { return port_; }
  std::string Host() const;  // "127.0.0.1:PORT"

  // The platform's clock: the client's epoch rule plus a skew.
  void SetClockSkew(long long seconds);
  long long Now() const;
  // Seconds after which an order placed without a tracking number gets one.
  void SetTrackingDelay(int seconds);

  void PutAccount(const Account& account);
  std::optional<Account> FindAccount(const std::string& username) const;
  std::string BalanceText(const std::string& username) const;  // "986.50"; empty for an unknown user
  std::vector<Gift> Gifts() const;
  std::vector<Order> Orders() const;
  // The order is cancelled ("0") and keeps the tracking number it had. False for an unknown order number.
  bool CancelOrder(const std::string& orderNo);

  std::string LastBody(const std::string& path) const;  // raw request body, as received
  int RequestCount(const std::string& path) const;
  void SetFault(const std::string& path, FaultSwitch fault);
  void SetAnswerForm(AnswerForm form);
  void ClearFaults();

 private:
  struct Form;
  using Handler = std::string (GiftPlatform::*)(const Form&);

  void LoadSeed(const std::string& seedFile);
  void Route(const std::string& path, Handler handler);
  bool ApplyFault(const httplib::Request& request, const std::string& body, httplib::Response& response);

  // API answers; each gets the signed form and returns a JSON text. Called with mutex_ held.
  std::string UserInfo(const Form& form);
  std::string GiftInfo(const Form& form);
  std::string AltGiftInfo(const Form& form);
  std::string Addresses(const Form& form);
  std::string OrderSn(const Form& form);
  std::string ImmediateOrder(const Form& form);
  std::string AltImmediateOrder(const Form& form);
  std::string GetOrder(const Form& form);
  std::string PlaceOrders(const Form& form, const std::vector<Gift>& gifts);
  const Account* CheckSignature(const Form& form, std::string& refusal) const;
  void IssueDueTrackingNumbers();
  std::string NextOrderNo(long long placedAt);
  std::string NextTrackingNo(const std::string& courier);

  void HomePage(const httplib::Request& request, httplib::Response& response);
  void LoginPage(const httplib::Request& request, httplib::Response& response);
  void Login(const httplib::Request& request, httplib::Response& response);
  void OrderPage(const httplib::Request& request, httplib::Response& response);
  void OrderExport(const httplib::Request& request, httplib::Response& response);
  void OrderReport(const httplib::Request& request, httplib::Response& response);
  std::string SessionUser(const httplib::Request& request) const;

  mutable std::mutex mutex_;
  bool loaded_ = false;
  std::vector<Account> accounts_;
  std::vector<Gift> gifts_;
  std::vector<Gift> altGifts_;
  std::vector<Order> orders_;
  std::map<std::string, std::string> sessions_;  // session cookie value -> user name
  std::map<std::string, std::string> lastBodies_;
  std::map<std::string, int> requestCounts_;
  std::map<std::string, FaultSwitch> faults_;
  AnswerForm answerForm_ = AnswerForm::Utf8;
  std::atomic<long long> clockSkew_{0};
  int trackingDelay_ = 20;
  unsigned long long serial_ = 0;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace tessaloy::sandbox
