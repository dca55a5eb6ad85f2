#pragma once
// Offline consignment of one Taobao order: the consign page's form read, completed with the courier and
// the tracking number, and posted back on the logistics host with the shop's logistics cookies.
#include <functional>
#include <string>

#include "support/web_request.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy {

struct ConsignmentRecord {
  std::string companyCode;  // the courier company's code as Taobao knows it
  std::string mailNo;       // the tracking number
  std::string tradeId;      // the Taobao order number
};

// Sends one shop request; empty: WebRequestEx. Tests put a loopback server in between.
using ShopRequestSender = std::function<std::string(WebRequestExParams&)>;

struct ConsignResult {
  enum class Outcome {
    Submitted,       // the consign post was answered with a 2xx status; whether Taobao took it is not known yet
    PostFailed,      // the consign post failed or was answered with another status; it may have reached Taobao
    SessionExpired,  // the consign page was a login page or carried no order id: nothing was posted
    PageFailed,      // the consign page could not be read (failed request or a status other than 2xx): nothing posted
    BadOrderNumber,  // the order number is not all digits: nothing was requested or posted
  };
  Outcome outcome = Outcome::BadOrderNumber;
  std::string status;        // the failed request's status: "500 Internal Server Error" or a numbered message
  bool answerSaved = false;  // the post's answer is in <saved-answer folder>/<order number>.html
};

// The text the shipping list shows for a consignment's outcome.
std::string ConsignRowText(const ConsignResult& result);

// Whether the consign post went out (or may have), so the shop's order list can tell how it ended.
bool ConsignPostSent(ConsignResult::Outcome outcome);

// "https://<logistics host>/user/consign.htm?trade_id=<order number, percent-encoded>".
std::string ConsignAddress(const ShopSession& shop, const std::string& tradeId);

// The consign page's request: its address and header block, the shop's logistics cookies as a copy.
WebRequestExParams ConsignPageRequest(const ShopSession& shop, const std::string& tradeId);
// The consign post's request for a completed form body.
WebRequestExParams ConsignPostRequest(const ShopSession& shop, const std::string& tradeId, const std::string& body);

// The form body of a consign page already read (UTF-8 text) without courier and tracking number, or ""
// when the page carries no order id script.
std::string ConsignFormOf(const std::string& page, const std::string& logisticsHost);

// Reads the order's consign page and gives its form body without courier and tracking number; "" when
// the page could not be read or carries no order id. Only the record's tradeId is used.
std::string BuildConsignForm(const ShopSession& shop, const ConsignmentRecord& record,
                             const ShopRequestSender& send = {});

// Consigns one order: refuses an order number that is not all digits, reads the consign page, refuses a
// login page or one without an order id, posts the completed form and saves the post's answer in
// savedAnswerFolder as "<order number>.html", replacing an older one.
ConsignResult ConsignOrder(const ShopSession& shop, const ConsignmentRecord& record,
                           const std::string& savedAnswerFolder, const ShopRequestSender& send = {});

}  // namespace tessaloy
