#pragma once
// Stand-ins for a Taobao shop's seller sites: the trade host (sold orders, order details) and the logistics
// host (sign-in, the logistics tools page), each over https on 127.0.0.1 with a certificate made at start.
// Two demo shops on the same hosts, told apart by the session cookie as Taobao does: each has its own orders,
// sessions and consign pages, and refuses an order it does not own. State in memory; tests can read what the
// sites have seen and tell them to misbehave.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sandbox/gift_platform.hpp"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace tessaloy::sandbox {

class LocalCertificate;

struct PaidOrder {
  std::string id;        // the Taobao order number, decimal digits
  std::string receiver;  // the detail page's address text: fields separated by "，"
};

class ShopSites {
 public:
  static constexpr char kAccount[] = "demo-shop";
  static constexpr char kPassword[] = "shop1234";
  static constexpr char kSellerNick[] = "演示小店";
  static constexpr int kPageSize = 15;
  static constexpr int kDemoPaidOrders = 40;
  // The second demo shop. The calls without an account are the first shop's.
  static constexpr char kSecondAccount[] = "demo-shop2";
  static constexpr char kSecondPassword[] = "shop5678";
  static constexpr char kSecondSellerNick[] = "演示二店";
  static constexpr int kSecondShopPaidOrders = 12;

  // The first shop with this many paid orders waiting for shipment, the newest first; the second with its own.
  explicit ShopSites(int paidOrders = kDemoPaidOrders, int secondShopOrders = kSecondShopPaidOrders);
  ~ShopSites();
  ShopSites(const ShopSites&) = delete;
  ShopSites& operator=(const ShopSites&) = delete;

  // Both sites on 127.0.0.1 (0: a free port each); false when the certificate or a port fails.
  bool Start(int tradePort = 0, int logisticsPort = 0);
  void Stop();
  std::string TradeHost() const;      // "127.0.0.1:PORT"
  std::string LogisticsHost() const;  // "127.0.0.1:PORT"
  // The certificate both sites serve: its PEM (a CA file for clients) and its lower-case hex SHA-256.
  std::string CertificatePem() const;
  std::string CertificateSha256() const;
  bool WriteCertificate(const std::string& path) const;

  // The paid orders of n receivers as the demo shop has them: numeric ids in one fixed order, a few receivers
  // with an apostrophe, a double quote or an empty field among them.
  static std::vector<PaidOrder> DemoOrders(int n);
  // The second shop's: other ids, so that neither shop owns the other's orders.
  static std::vector<PaidOrder> SecondShopOrders(int n);
  // The shop starts over with these paid orders: nothing shipped, no consign post seen.
  void SetPaidOrders(std::vector<PaidOrder> orders);
  void SetPaidOrders(const std::string& account, std::vector<PaidOrder> orders);
  std::vector<PaidOrder> PaidOrders() const;
  std::vector<PaidOrder> PaidOrders(const std::string& account) const;

  // Signs in as the sign-in form does; the cookie text a browser would send afterwards, empty when refused.
  std::string SignIn(const std::string& account, const std::string& password);
  // Every session ends: the JSON and detail pages answer with the login page.
  void ExpireSessions();
  // Only that shop's sessions end.
  void ExpireSessions(const std::string& account);
  // Keeps the sessions in this file (one per line) and takes those it holds already, so that a shop signed in
  // before a restart of the sandbox stays signed in.
  void KeepSessionsIn(const std::string& path);
  // Sold-orders answers report this currentPage whatever page was asked (0: the page asked).
  void SetStuckCurrentPage(int page);
  // Sold-orders answers claim this many pages, the pages past the orders empty (0: as many as there are).
  void SetClaimedPageCount(long long pages);

  // The consign page of a paid order is /user/consign.htm?trade_id=<id> on the logistics host; a post of its
  // offline form with the courier and the tracking number ships the order and takes it off the paid orders.
  struct Courier {
    std::string code;  // Taobao's code, as the consign post carries it
    std::string name;
  };
  static std::vector<Courier> Couriers();
  struct Shipment {
    PaidOrder order;
    std::string companyCode;
    std::string mailNo;
  };
  std::vector<Shipment> Shipments() const;
  std::vector<Shipment> Shipments(const std::string& account) const;
  // Shipped by someone else (the seller's back office, another tool): the order leaves the paid orders, its
  // consign page stays, and a post for it is refused as a repeat. False for an order not waiting.
  bool ShipElsewhere(const std::string& tradeId);
  // The order's receiver as its pages show it from now on (the detail page's address text), as when the
  // buyer changed it: a parcel bought before then goes to another receiver. False for an unknown order.
  bool SetReceiver(const std::string& tradeId, const std::string& receiver);
  int ConsignPostCount() const;  // consign posts of every shop, signed in or not
  // Consign posts made with a session of this shop, refused ones (a foreign order) included.
  int ConsignPostCount(const std::string& account) const;
  // Why the last consign post was refused ("" when it shipped its order).
  std::string LastConsignRefusal() const;

  std::string LastBody(const std::string& path) const;
  // A path alone counts and faults every method; "POST /user/consign.htm" that method only.
  int RequestCount(const std::string& path) const;
  void SetFault(const std::string& path, FaultSwitch fault);
  void ClearFaults();
  // Every answer of both hosts comes this many milliseconds late (0: at once), faults or not: a shop
  // far away, for tests that act while a run is under way.
  void SetAnswerDelay(int ms);

 private:
  struct Shop {
    std::string account, password, sellerNick;
    std::vector<PaidOrder> orders;
    std::vector<Shipment> shipments;
    int consignPosts = 0;
    mutable std::unordered_map<std::string, size_t> orderIndex;  // FindOrderLocked's
  };
  // The shop whose session the request carries; nullptr when none.
  Shop* Signed(const httplib::Request& request);
  Shop* ShopOf(const std::string& account);
  const Shop* ShopOf(const std::string& account) const;
  bool Record(const httplib::Request& request, httplib::Response& response);
  std::string NewSession(const std::string& account);
  void WriteSessionFile() const;  // with the lock held
  void LoginPage(const httplib::Request& request, httplib::Response& response);
  void Login(const httplib::Request& request, httplib::Response& response);
  void LogisticsTools(const httplib::Request& request, httplib::Response& response);
  void SoldItemsPage(const httplib::Request& request, httplib::Response& response);
  void SoldOrders(const httplib::Request& request, httplib::Response& response);
  void OrderDetail(const httplib::Request& request, httplib::Response& response);
  std::optional<PaidOrder> ConsignableOrder(const Shop& shop, const std::string& tradeId) const;
  // The shop's waiting order of that id, found through an index of positions that mends itself after any
  // change of the list; the caller holds mutex_.
  const PaidOrder* FindOrderLocked(const Shop& shop, const std::string& id) const;
  void ConsignPage(const httplib::Request& request, httplib::Response& response);
  void ConsignPost(const httplib::Request& request, httplib::Response& response);

  mutable std::mutex mutex_;
  std::vector<Shop> shops_;  // the first is the one the calls without an account mean
  int answerDelayMs_ = 0;
  std::string consignRefusal_;
  int consignPosts_ = 0;
  std::map<std::string, std::string> sessions_;  // session -> account
  std::map<std::string, std::string> lastBodies_;
  std::map<std::string, int> requestCounts_;
  std::map<std::string, FaultSwitch> faults_;
  int stuckPage_ = 0;
  long long claimedPages_ = 0;
  std::string sessionFile_;

  std::unique_ptr<LocalCertificate> certificate_;
  std::unique_ptr<httplib::SSLServer> trade_, logistics_;
  std::thread tradeThread_, logisticsThread_;
  int tradePort_ = 0, logisticsPort_ = 0;
};

}  // namespace tessaloy::sandbox
