#pragma once
// What the sandbox's sites share: JSON answers, form and percent decoding, pages, faults. Not for tests.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/gift_platform.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tessaloy::sandbox {

using Json = nlohmann::ordered_json;

constexpr long long kWallClockOffset = 8 * 3600;  // the epoch rule counts from 1970-01-01 08:00 local

std::string Answer(const Json& json);
std::string Refusal(const std::string& status, const std::string& message);
std::string PercentDecode(const std::string& text);
// Pieces between separators, empty ones kept.
std::vector<std::string> SplitAll(const std::string& text, const std::string& separator);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::vector<std::string> Lines(const std::string& text);
long long CentsOf(const std::string& yuan);
std::string YuanText(long long cents);
// Wall-clock text of a platform clock reading.
std::string WallTime(long long seconds, const char* format = "%Y-%m-%d %H:%M:%S");
// "2024-3-5 9:07:00" or "2024-03-05 09:07:00" as a platform clock reading; nullopt when unreadable.
std::optional<long long> ClockOf(const std::string& text);
std::string RandomHex(size_t digits);
std::string HtmlEscape(const std::string& text);
std::string Page(const std::string& title, const std::string& body);
std::string Text(const Json& json, const char* name);
// The value of one cookie of a request's Cookie line; empty when absent.
std::string RequestCookie(const httplib::Request& request, const std::string& name);

// Answers as the fault tells: true when the answer is settled. loginPage stands in for an expired session;
// wholeAnswer is what a truncated answer breaks off.
bool Misbehave(const FaultSwitch& fault, const httplib::Request& request, httplib::Response& response,
               const std::string& loginPage, const std::string& wholeAnswer);

// A form field as a standard form decoder reads it: "+" is a space, then percent escapes.
std::string FormDecode(const std::string& text);

// A form body's fields; the first of a repeated name counts.
struct GiftPlatform::Form {
  std::map<std::string, std::string> values;

  static Form FromBody(const std::string& body) {
    Form form;
    if (body.empty()) return form;
    for (const std::string& field : SplitAll(body, "&")) {
      size_t equals = field.find('=');
      std::string name = FormDecode(field.substr(0, equals));
      std::string value = equals == std::string::npos ? std::string() : FormDecode(field.substr(equals + 1));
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

}  // namespace tessaloy::sandbox
