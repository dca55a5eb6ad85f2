#include "taobao/decode_escapes.hpp"

#include <iconv.h>

#include <optional>

#include "support/text.hpp"

namespace tessaloy {
namespace {

constexpr std::string_view kLineBreakMark = "{$}";
constexpr char32_t kRightQuote = 0x2019;  // "’", A1 AF in code page 936

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The characters of the text as the script engine is given them: CR LF as "{$}", a CR at the very start
// dropped, "\u" as "%u", an apostrophe as "’"; a byte that is no UTF-8 stands for "?". Read in place, with
// a copy of the reader as look-ahead.
class PreparedReader {
 public:
  explicit PreparedReader(std::string_view text) : text_(text) {
    if (text_.size() >= 1 && text_[0] == '\r' && (text_.size() == 1 || text_[1] != '\n')) at_ = 1;
  }

  bool AtEnd() const { return pending_.empty() && at_ >= text_.size(); }

  // The next character; 0 past the end (callers test AtEnd first where it matters).
  char32_t Next() {
    if (!pending_.empty()) {
      const char32_t c = pending_.front();
      pending_.remove_prefix(1);
      return c;
    }
    if (at_ >= text_.size()) return 0;
    const char c = text_[at_];
    if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
      at_ += 2;
      pending_ = U"$}";
      return U'{';
    }
    if (c == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] == 'u') {
      at_ += 2;
      pending_ = U"u";
      return U'%';
    }
    if (c == '\'') {
      ++at_;
      return kRightQuote;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      ++at_;
      return static_cast<unsigned char>(c);
    }
    const char32_t point = DecodeUtf8(text_, at_);
    return point == kInvalidCodePoint ? U'?' : point;
  }
  // The bytes from here that stand for themselves (ASCII but CR, LF, backslash and apostrophe), consumed.
  std::string_view PlainRun() {
    if (!pending_.empty()) return {};
    size_t end = at_;
    while (end < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[end]);
      if (c >= 0x80 || c == '\\' || c == '\'' || c == '\r' || c == '\n') break;
      ++end;
    }
    const std::string_view run = text_.substr(at_, end - at_);
    at_ = end;
    return run;
  }
  char32_t Peek(size_t ahead = 0) const {
    PreparedReader copy = *this;
    for (size_t k = 0; k < ahead; ++k) copy.Next();
    return copy.AtEnd() ? 0 : copy.Next();
  }
  bool HasAhead(size_t count) const {
    PreparedReader copy = *this;
    for (size_t k = 0; k < count; ++k) {
      if (copy.AtEnd()) return false;
      copy.Next();
    }
    return true;
  }

  // The prepared text itself, for the fallback.
  std::string Rest() {
    std::string out;
    while (!AtEnd()) AppendUtf8(out, Next());
    return out;
  }

 private:

  std::string_view text_;
  size_t at_ = 0;
  std::u32string_view pending_;
};

// The prepared text read as the body of a single-quoted script string, its backslash escapes resolved,
// as UTF-16 code units; nothing when it is no valid string body.
std::optional<std::u16string> ResolveBackslashes(PreparedReader reader, size_t textSize) {
  // At most three units for two bytes (CR LF), so the buffer is sized once and written in place.
  std::u16string units(textSize * 2 + 4, u'\0');
  char16_t* at = units.data();
  const auto put = [&at](char32_t c) {
    if (c >= 0x10000) {
      *at++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *at++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *at++ = static_cast<char16_t>(c);
    }
  };
  const auto isLineEnd = [](char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; };
  while (!reader.AtEnd()) {
    for (const char plain : reader.PlainRun()) *at++ = static_cast<char16_t>(plain);
    if (reader.AtEnd()) break;
    const char32_t c = reader.Next();
    if (c == U'\'' || isLineEnd(c)) return std::nullopt;
    if (c != U'\\') {
      put(c);
      continue;
    }
    // A backslash at the end or before a line end leaves the string open.
    if (reader.AtEnd()) return std::nullopt;
    const char32_t e = reader.Next();
    if (isLineEnd(e)) return std::nullopt;
    switch (e) {
      case U'b': put(U'\b'); break;
      case U't': put(U'\t'); break;
      case U'n': put(U'\n'); break;
      case U'f': put(U'\f'); break;
      case U'r': put(U'\r'); break;
      case U'x':
        if (reader.HasAhead(2) && HexValue(reader.Peek(0)) >= 0 && HexValue(reader.Peek(1)) >= 0) {
          const int high = HexValue(reader.Next());
          put(static_cast<char32_t>(high * 16 + HexValue(reader.Next())));
        } else {
          put(e);
        }
        break;
      default:
        if (e >= U'0' && e <= U'7') {
          // Up to three octal digits, the value staying below 256.
          unsigned value = e - U'0';
          const size_t most = e <= U'3' ? 2 : 1;
          for (size_t k = 0; k < most && !reader.AtEnd() && reader.Peek() >= U'0' && reader.Peek() <= U'7'; ++k)
            value = value * 8 + (reader.Next() - U'0');
          put(value);
        } else {
          put(e);
        }
    }
  }
  units.resize(static_cast<size_t>(at - units.data()));
  return units;
}

// The units with "%uXXXX" and "%XX" decoded as unescape does, written as UTF-8 up to the first zero
// character (a lone surrogate as "?"), "’" given back as "'" and "{$}" as CR LF.
std::string UnescapedText(const std::u16string& units) {
  // At most three bytes for each unit, written in place.
  std::string out(units.size() * 3 + 4, '\0');
  char* at = out.data();
  const size_t size = units.size();
  const auto hex = [&](size_t from, size_t digits) {
    int value = 0;
    for (size_t k = 0; k < digits; ++k) {
      const int digit = from + k < size ? HexValue(units[from + k]) : -1;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  const auto put = [&](char32_t c) {
    if (c < 0x80) {
      // "{$" are bytes of their own: UTF-8 never uses them inside a character.
      if (c == U'}' && at - out.data() >= 2 && at[-2] == '{' && at[-1] == '$') {
        at[-2] = '\r';
        at[-1] = '\n';
      } else {
        *at++ = static_cast<char>(c);
      }
    } else if (c == kRightQuote) {
      *at++ = '\'';
    } else if (c < 0x800) {
      *at++ = static_cast<char>(0xC0 | (c >> 6));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *at++ = static_cast<char>(0xE0 | (c >> 12));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *at++ = static_cast<char>(0xF0 | (c >> 18));
      *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  const auto finish = [&] {
    out.resize(static_cast<size_t>(at - out.data()));
    return std::move(out);
  };
  unsigned high = 0;  // a high surrogate waiting for its other half
  for (size_t i = 0; i < size; ++i) {
    unsigned unit = units[i];
    if (high == 0 && unit < 0x80 && unit != 0 && unit != u'%' && unit != u'}') {
      *at++ = static_cast<char>(unit);
      continue;
    }
    if (unit == u'%') {
      int value = -1;
      if (i + 1 < size && units[i + 1] == u'u' && (value = hex(i + 2, 4)) >= 0) {
        unit = static_cast<unsigned>(value);
        i += 5;
      } else if ((value = hex(i + 1, 2)) >= 0) {
        unit = static_cast<unsigned>(value);
        i += 2;
      }
    }
    if (high != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      put(U'?');
      high = 0;
    }
    // As the program's texts end at a zero character, so does the decoded one.
    if (unit == 0) return finish();
    if (unit >= 0xD800 && unit <= 0xDBFF) high = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF) put(U'?');
    else put(unit);
  }
  if (high != 0) put(U'?');
  return finish();
}

// The text in code page 936 proper, as the script engine's text is: "€" is 0x80 there, and a character
// the code page lacks becomes "?".
std::string CodePage936Bytes(std::string_view text) {
  std::string out;
  iconv_t converter = iconv_open("CP936", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return CodePage936FromUtf8(text);
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    if (DecodeUtf8(text, i) == kInvalidCodePoint) {
      out += '?';
      continue;
    }
    char buffer[8];
    char* in = const_cast<char*>(text.data() + at);
    size_t inLeft = i - at;
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    if (iconv(converter, &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(buffer, to);
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace

std::string TextFromUnicodeStream(std::string_view text) {
  std::string bytes = CodePage936Bytes(text);
  // The stream's text ends at its first zero character.
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    if (bytes[k] == 0 && bytes[k + 1] == 0) {
      bytes.resize(k);
      break;
    }
  }
  std::string out;
  if (!DecodeCharsetToUtf8(bytes, "UTF-16LE", out)) return {};
  return out;
}

std::string DecodeEscapes(std::string_view text) {
  const PreparedReader prepared(text);
  std::string decoded;
  if (const std::optional<std::u16string> units = ResolveBackslashes(prepared, text.size()))
    decoded = UnescapedText(*units);
  if (!decoded.empty()) return decoded;
  // No valid string body, or nothing before its first zero character: the prepared bytes read as UTF-16LE.
  PreparedReader again = prepared;
  const std::string fallback = TextFromUnicodeStream(again.Rest());
  std::string out;
  out.reserve(fallback.size());
  for (size_t at = 0; at < fallback.size();) {
    if (fallback.compare(at, 3, "\xE2\x80\x99") == 0) {
      out += '\'';
      at += 3;
    } else if (fallback.compare(at, kLineBreakMark.size(), kLineBreakMark) == 0) {
      out += "\r\n";
      at += kLineBreakMark.size();
    } else {
      out += fallback[at++];
    }
  }
  return out;
}

}  // namespace tessaloy
