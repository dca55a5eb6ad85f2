#include "sandbox/site_text.hpp"

#include <httplib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "support/text.hpp"

namespace tessaloy::sandbox {


std::string Answer(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Refusal(const std::string& status, const std::string& message) {
  return Answer(Json{{"status", status}, {"msg", message}});
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string FormDecode(const std::string& text) { return PercentDecode(ReplaceAll(text, "+", " ")); }

// Pieces between separators, empty ones kept.
std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  return SplitAll(ReplaceAll(text, "\r\n", "\n"), "\n");
}

long long CentsOf(const std::string& yuan) {
  char* end = nullptr;
  double value = std::strtod(yuan.c_str(), &end);
  if (end == yuan.c_str()) return 0;
  return std::llround(value * 100);
}

std::string YuanText(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                std::llabs(cents) % 100);
  return text;
}

// Wall-clock text of a platform clock reading.
std::string WallTime(long long seconds, const char* format) {
  std::time_t wall = static_cast<std::time_t>(seconds + kWallClockOffset);
  std::tm parts{};
  gmtime_r(&wall, &parts);
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// "2024-3-5 9:07:00" or "2024-03-05 09:07:00" as a platform clock reading; nullopt when unreadable.
std::optional<long long> ClockOf(const std::string& text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<long long>(timegm(&parts)) - kWallClockOffset;
}

std::string RandomHex(size_t digits) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < digits; ++i) text.push_back(hex[generator() % 16]);
  return text;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head>\n<body>\n" + body + "\n</body></html>\n";
}


std::string Text(const Json& json, const char* name) {
  auto member = json.find(name);
  if (member == json.end()) return {};
  if (member->is_string()) return member->get<std::string>();
  if (member->is_null()) return {};
  return member->dump();
}
std::string RequestCookie(const httplib::Request& request, const std::string& name) {
  for (const std::string& item : SplitAll(request.get_header_value("Cookie"), ";")) {
    const std::string pair = TrimText(item);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
  }
  return {};
}

}  // namespace tessaloy::sandbox
