#pragma once
// Offline consignment of one Taobao order: the consign page's form read, completed with the courier and
// the tracking number, and posted back on the logistics host with the shop's logistics cookies.
#include <functional>
#include <optional>
#include <string>

#include "support/web_request.hpp"
#include "taobao/shop_session.hpp"

namespace tessaloy {

struct ConsignmentRecord {
  std::string companyCode;  // the courier company's code as Taobao knows it
  std::string mailNo;       // the tracking number
  std::string tradeId;      // the Taobao order number
  // The parcel's receiver, compared with the order's own before anything is posted; empty: not compared.
  std::string receiverName;
  std::string receiverMobile;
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
    BadCharacters,   // the tracking number or the courier code holds a character a form value must not: nothing sent
    ReceiverMismatch,  // the order's receiver is not the parcel's: nothing was posted
    Refused,         // the post was answered with the shop's refusal or a sign-in form, the reason in `reason`
    Stopped,         // the consign page's request was stopped: nothing was posted
    PostStopped,     // the consign post was stopped before its answer: it went out and may still reach Taobao
  };
  Outcome outcome = Outcome::BadOrderNumber;
  std::string status;        // the failed request's status: "500 Internal Server Error" or a numbered message
  std::string reason;        // Refused: the shop's reason
  bool answerSaved = false;  // the post's answer is in <saved-answer folder>/<order number>.html
};

// The text the shipping list shows for a consignment's outcome.
std::string ConsignRowText(const ConsignResult& result);

// Whether the consign post went out (or may have) with no answer saying how it ended, so the shop's order
// list must tell.
bool ConsignPostSent(ConsignResult::Outcome outcome);

// A failed request's status as a row shows it: "HTTP 404" for an answered status, the message of a
// numbered failure without its number ("发送请求失败").
std::string RequestStatusText(const std::string& status);

// Tracking numbers of ASCII letters, digits, "-" and spaces; courier codes of ASCII letters and digits.
// Both go into the post as they stand, so nothing else may reach it.
bool AllowedTrackingNumber(const std::string& mailNo);
bool AllowedCourierCode(const std::string& companyCode);

// Whether the consign page's receiver (its receiverContactName and receiverMobilePhone values) is the
// parcel's: names trimmed, phones by their digits, a "*" of the page matching any digit. A side that is
// empty on either part is not compared.
bool ReceiverMatches(const std::string& pageName, const std::string& pagePhone, const std::string& parcelName,
                     const std::string& parcelPhone);

// The shop's reason when the consign post's answer (UTF-8 text) says the post failed: the text after
// "发货失败：" up to the end of its element, else the element holding a failure marker. nullopt: no marker.
std::optional<std::string> ConsignRefusal(const std::string& answer);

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

// Consigns one order: refuses an order number that is not all digits and a tracking number or courier code
// with other characters, reads the consign page, refuses a login page, one without an order id and one whose
// receiver is not the parcel's, posts the completed form, saves the post's answer in savedAnswerFolder as
// "<order number>.html" (replacing an older one) and reads it for the shop's refusal.
ConsignResult ConsignOrder(const ShopSession& shop, const ConsignmentRecord& record,
                           const std::string& savedAnswerFolder, const ShopRequestSender& send = {});

}  // namespace tessaloy
