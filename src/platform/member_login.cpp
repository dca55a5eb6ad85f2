#include "platform/member_login.hpp"

#include "support/text.hpp"

namespace tessaloy {

std::string MemberCentreLoginBody(const std::string& userName, const std::string& password) {
  return "username=" + UrlEncode(userName, true, true) + "&password=" + UrlEncode(password, true, true);
}

std::string MemberCentreLoginHeaders() {
  return "Accept: application/json, text/javascript, */*; q=0.01\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
         "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 9_3_2 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like "
         "Gecko) Mobile/13F69\r\n"
         "Cookie: ";
}

std::string MemberCentreLoginUrl(const std::string& host) { return "http://" + host + "/Login/index.html"; }

}  // namespace tessaloy
