#include "support/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "support/text.hpp"

namespace tessaloy::json_writer {
namespace {

template <typename Integer>
void AppendInteger(std::string& out, Integer number) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// Characters written as \uXXXX: controls, and invisible format characters that some readers drop.
bool NeedsUnicodeEscape(int32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

void AppendUnicodeEscape(std::string& out, int32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

// A backslash stored as plain text goes out verbatim together with the escape it begins, so that a reader
// decodes "\u0041" as "A". One that begins no valid escape (a stray or trailing backslash, a lone
// surrogate) is written escaped instead: what is written must stay readable JSON. Gives the number of
// bytes taken after the held backslash.
size_t WriteHeldBackslash(std::string_view text, size_t at, std::string& out) {
  if (text.substr(at, kHeldBackslash.size()) == kHeldBackslash) {
    out += "\\\\";
    return kHeldBackslash.size();
  }
  const char next = at < text.size() ? text[at] : '\0';
  switch (next) {
    case '"': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      out += '\\';
      out += next;
      return 1;
    default: break;
  }
  if (next == 'u') {
    const int unit = HexValue(text, at + 1);
    bool valid = unit >= 0 && (unit < 0xD800 || unit > 0xDFFF);
    size_t taken = 5;
    if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(at + 5, kHeldBackslash.size()) == kHeldBackslash &&
        at + 5 + kHeldBackslash.size() < text.size() && text[at + 5 + kHeldBackslash.size()] == 'u') {
      const int low = HexValue(text, at + 6 + kHeldBackslash.size());
      valid = low >= 0xDC00 && low <= 0xDFFF;
      taken = 5 + kHeldBackslash.size() + 5;
    }
    if (valid) {
      out += '\\';
      for (size_t k = at; k < at + taken; ++k) {
        if (text.substr(k, kHeldBackslash.size()) == kHeldBackslash) {
          out += '\\';
          k += kHeldBackslash.size() - 1;
        } else {
          out += text[k];
        }
      }
      return taken;
    }
  }
  out += "\\\\";
  return 0;
}

void WriteString(std::string_view text, std::string& out) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      const size_t start = i;
      while (i < text.size()) {
        const unsigned char d = static_cast<unsigned char>(text[i]);
        if (d < 0x20 || d >= 0x7F || d == '"' || d == '\\') break;
        ++i;
      }
      out.append(text.substr(start, i - start));
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      default: break;
    }
    size_t next = i;
    const char32_t point = DecodeUtf8(text, next);
    const size_t length = next - i;
    if (point == kInvalidCodePoint) {
      AppendUnicodeEscape(out, 0xFFFD);  // a stray byte: the output stays valid UTF-8
    } else if (point == 0x2400) {
      i += length;
      i += WriteHeldBackslash(text, i, out);
      continue;
    } else if (NeedsUnicodeEscape(point)) {
      AppendUnicodeEscape(out, point);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
}

}  // namespace

int HexValue(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9' ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string DoubleText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
  if (number == 0) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = scientific.find('e');
  std::string out;
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c == '-') {
      out += '-';
    } else if (c != '.') {
      digits += c;
    }
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point after the first digit
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n));
    out += '.';
    out += digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

void WriteJson(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: AppendInteger(out, value.get<int64_t>()); return;
    case Json::value_t::number_unsigned: AppendInteger(out, value.get<uint64_t>()); return;
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      out += std::isfinite(number) ? DoubleText(number) : "null";
      return;
    }
    case Json::value_t::string: WriteString(value.get_ref<const std::string&>(), out); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        WriteJson(element, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        WriteString(name, out);
        out += ':';
        WriteJson(member, out);
      }
      out += '}';
      return;
    }
    default: out += "null"; return;
  }
}

}  // namespace tessaloy::json_writer
