#pragma once
// Texts of the member login: its messages and the in-page login POST of the member-centre view.
#include <string>

namespace tessaloy {

inline constexpr char kLoginSucceeded[] = "用户登陆成功";
inline constexpr char kLoginFailed[] = "用户登陆失败";
// No usable answer came (no connection, a wait stopped, an answer that is not the platform's): not a refusal.
inline constexpr char kLoginUnanswered[] = "平台没有响应，请检查网络后重试";

// "username=...&password=..." with both values percent-encoded as UTF-8 form values, so that "&", "=",
// "+" or "%" in a password stay inside its field.
std::string MemberCentreLoginBody(const std::string& userName, const std::string& password);

// The header lines of the login POST, joined by CR LF.
std::string MemberCentreLoginHeaders();

// "http://" + host + "/Login/index.html"
std::string MemberCentreLoginUrl(const std::string& host);

}  // namespace tessaloy
