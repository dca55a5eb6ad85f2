#pragma once
#include <cstddef>
#include <string>

#include "platform/site_profile.hpp"
#include "support/json_document.hpp"

namespace tessaloy {

// A platform answer is JSON of a few lists; a longer one is refused before it is parsed (as unanswered).
inline constexpr size_t kMostPlatformAnswerBytes = 16 * 1024 * 1024;

// The member's session on the Gift platform and one operation per platform request.
// Every request is a signed form POST; the answer comes back parsed, empty when the request failed.
class MemberClient {
 public:
  explicit MemberClient(const SiteProfile& site) : site_(&site) {}

  std::string UserName() const { return userName_; }
  std::string Password() const { return password_; }
  std::string Balance() const { return balance_; }
  std::string Level() const { return level_; }
  // The last request was stopped (Esc, 取消) before its answer came: its empty answer is no failure.
  bool Stopped() const { return stopped_; }

  // Signs with the texts as typed; fills the session only when the platform accepts the account.
  JsonDocument FetchUserInfo(const std::string& userName, const std::string& password);
  // "username=...&token=...&time=..." from the stored session.
  std::string SignedBody() const;

  JsonDocument FetchGifts() const;
  JsonDocument FetchGiftsAlt() const;
  JsonDocument FetchSenderAddresses() const;
  JsonDocument QueryOrderBySn(const std::string& orderNumbers, const std::string& receiverLines) const;
  // The parameters text goes after the signed body and "&" as it stands: the caller encodes.
  JsonDocument PlaceOrder(const std::string& parameters) const;
  JsonDocument PlaceOrderAlt(const std::string& parameters) const;
  JsonDocument GetOrders(const std::string& parameters) const;

 private:
  JsonDocument Post(const std::string& path, const std::string& body) const;

  const SiteProfile* site_;
  std::string userName_;
  std::string password_;
  std::string balance_;
  std::string level_;
  mutable bool stopped_ = false;
};

}  // namespace tessaloy
