#include "orders/gift_price.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tessaloy {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest decimal number at the start of the text ("12.5kg" gives 12.5); 0 when there is none.
// Only plain decimal forms count: no hexadecimal, no "inf" or "nan".
float LeadingNumber(std::string_view text) {
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  std::size_t digits = 0;
  while (end < text.size() && IsDigit(text[end])) ++end, ++digits;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && IsDigit(text[end])) ++end, ++digits;
  }
  if (digits == 0) return 0.0f;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && IsDigit(text[exponent])) {
      end = exponent;
      while (end < text.size() && IsDigit(text[end])) ++end;
    }
  }
  std::string number(text.substr(0, end));
  return std::strtof(number.c_str(), nullptr);
}

// Two decimal places, halves away from zero; the 1e-12 absorbs products such as 1.005 stored just below.
double RoundToCents(double value) {
  double scaled = std::fabs(value) * 100.0 + 1e-12;
  double whole = std::floor(scaled);
  if (scaled - whole >= 0.5) whole += 1.0;
  return value < 0 ? -whole / 100.0 : whole / 100.0;
}

std::string FormatG13(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  return buffer;
}

}  // namespace

std::string GiftPriceTotal(const std::string& priceText, int rowCount) {
  double product = static_cast<double>(LeadingNumber(priceText)) * rowCount;
  return FormatG13(RoundToCents(product));
}

std::string GiftPriceCaption(const std::string& priceText, int rowCount) {
  return "当前礼品单价:" + priceText + "元，需【" + priceText + "元/单】*【" + std::to_string(rowCount) + "单】=【" +
         GiftPriceTotal(priceText, rowCount) + "】元";
}

std::string GiftUnitPriceCaption(const std::string& priceText) { return "当前礼品单价:" + priceText + "元"; }

}  // namespace tessaloy
