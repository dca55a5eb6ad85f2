#include "platform/member_client.hpp"

#include "platform/platform_answer.hpp"
#include "support/http_text.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"

namespace tessaloy {

namespace {

// The bytes of a user name that a form decoder would read as syntax ("+" a space, "&" a new field, ...);
// everything else, Chinese included, keeps its raw UTF-8 bytes as the platform expects.
std::string FormUserName(std::string_view userName) {
  std::string out;
  out.reserve(userName.size());
  for (const char c : userName) {
    if (std::string_view("&=+%#").find(c) != std::string_view::npos) out += UrlEncode(std::string(1, c));
    else out += c;
  }
  return out;
}

// The platform hashes the password's code page 936 bytes and the user name as typed (UTF-8).
std::string SignedForm(const std::string& userName, const std::string& password) {
  const std::string time = UnixTimeText();
  const std::string token = Md5Text(userName + Md5Hex(CodePage936FromUtf8(password)) + time);
  return "username=" + FormUserName(userName) + "&token=" + token + "&time=" + time;
}

}  // namespace

JsonDocument MemberClient::FetchUserInfo(const std::string& userName, const std::string& password) {
  const std::string name = Utf8Text(userName);
  JsonDocument answer = Post("/Api/userinfo", SignedForm(name, password));
  if (ReadPlatformAnswer(answer).Accepted()) {
    const JsonDocument info = answer.SubDocument("info");
    if (!info.GetText("username").empty()) {
      userName_ = name;
      password_ = password;
      balance_ = info.GetText("balance");
      level_ = info.GetText("level");
    }
  }
  return answer;
}

std::string MemberClient::SignedBody() const { return SignedForm(userName_, password_); }

JsonDocument MemberClient::FetchGifts() const { return Post("/Api/lipin_info", SignedBody()); }

JsonDocument MemberClient::FetchGiftsAlt() const { return Post("/Apidh/dh_info", SignedBody()); }

JsonDocument MemberClient::FetchSenderAddresses() const { return Post("/Api/get_address", SignedBody()); }

JsonDocument MemberClient::QueryOrderBySn(const std::string& orderNumbers, const std::string& receiverLines) const {
  return Post("/Api/order_sn", SignedBody() + "&is_type=1&order_sn=" + EncodeParam(orderNumbers) +
                                   "&address=" + EncodeParam(receiverLines));
}

JsonDocument MemberClient::PlaceOrder(const std::string& parameters) const {
  return Post("/Api/immediately_order", SignedBody() + "&" + parameters);
}

JsonDocument MemberClient::PlaceOrderAlt(const std::string& parameters) const {
  return Post("/Apidh/immediately_order", SignedBody() + "&" + parameters);
}

JsonDocument MemberClient::GetOrders(const std::string& parameters) const {
  return Post("/Api/get_order", SignedBody() + "&" + parameters);
}

// A failed request or an answer that is not JSON parses to a document whose every member reads empty.
// The platform writes its texts in code page 936 unless it answers in UTF-8.
JsonDocument MemberClient::Post(const std::string& path, const std::string& body) const {
  WebRequestParams request{.url = "http://" + site_->Host() + path,
                           .method = 1,
                           .body = body,
                           .maxAnswerBytes = kMostPlatformAnswerBytes};
  const std::string answer = WebRequest(request);
  stopped_ = request.stopped;
  JsonDocument document;
  document.Parse(ValidUtf8Prefix(answer) == answer.size() ? answer : Utf8FromCodePage936(answer), false);
  return document;
}

}  // namespace tessaloy
