#include "support/text.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <openssl/evp.h>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr char kHexUpper[] = "0123456789ABCDEF";


void AppendUtf16Unit(std::string& out, unsigned unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// iconv with every undecodable byte turned into "?" and skipped, so bad input never stops the rest.
// Opening a converter loads and later unloads its codec module: each pair is opened once per thread and kept.
// Sets owned when the caller must close the converter (the few kept ones are taken).
iconv_t Converter(const char* to, const char* from, bool& owned) {
  owned = false;
  struct Kept {
    std::string to, from;
    iconv_t converter;
  };
  struct Cache {
    std::vector<Kept> kept;
    ~Cache() {
      for (const Kept& k : kept) iconv_close(k.converter);
    }
  };
  thread_local Cache cache;
  for (const Kept& k : cache.kept) {
    if (k.to == to && k.from == from) {
      iconv(k.converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
      return k.converter;
    }
  }
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return converter;
  if (cache.kept.size() < 16) cache.kept.push_back({to, from, converter});
  else owned = true;
  return converter;
}

// Code page 936 has the euro sign at 0x80, a byte GB18030 leaves undefined.
constexpr std::string_view kEuroSign = "\xE2\x82\xAC";

std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement = "?") {
  if (in.empty()) return {};
  const bool codePage936 = EqualsNoCase(from, kCodePage936);
  bool owned = false;
  iconv_t converter = Converter(to, from, owned);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 2 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    used = out.size() - outLeft;
    if (done != static_cast<size_t>(-1)) break;
    if (error == E2BIG || outLeft == 0) {
      out.resize(out.size() * 2);
      continue;
    }
    const std::string_view put = codePage936 && *inPtr == '\x80' ? kEuroSign : replacement;
    if (out.size() - used < put.size()) out.resize(out.size() * 2 + put.size());
    out.replace(used, put.size(), put);
    used += put.size();
    ++inPtr;
    --inLeft;
  }
  if (owned) iconv_close(converter);
  out.resize(used);
  return out;
}

// glibc's memmem skips ahead by byte pairs, which beats a first-byte scan on markup, where the first
// byte of a marker ("<") is everywhere.
size_t FindFrom(std::string_view haystack, std::string_view needle, size_t pos) {
  if (pos > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return pos;
  const void* hit = memmem(haystack.data() + pos, haystack.size() - pos, needle.data(), needle.size());
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view TrimView(std::string_view text) {
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (text.ends_with(' ')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return text;
}

std::string TrimText(std::string_view text) { return std::string(TrimView(text)); }

std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(separator, pos);
    if (hit == std::string_view::npos) {
      if (pos < text.size()) pieces.push_back(text.substr(pos));
      return pieces;
    }
    pieces.push_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  const std::vector<std::string_view> views = SplitView(text, separator);
  return {views.begin(), views.end()};
}

char32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kInvalidCodePoint;
  }
  if (i + length > text.size()) {
    ++i;
    return kInvalidCodePoint;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kInvalidCodePoint;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return kInvalidCodePoint;
  }
  i += length;
  return value;
}

size_t FindNoCase(std::string_view text, std::string_view sought) {
  if (sought.empty()) return 0;
  if (sought.size() > text.size()) return std::string_view::npos;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // A byte that has one case only ("Cookie:" ends in one) is looked for with memchr; the rest is compared
  // around each place it stands.
  size_t anchor = 0;
  while (anchor < sought.size() && letter(sought[anchor])) ++anchor;
  if (anchor < sought.size()) {
    const size_t lastAnchor = text.size() - sought.size() + anchor;  // the anchor of the last possible start
    for (size_t from = anchor; from <= lastAnchor;) {
      const void* hit = std::memchr(text.data() + from, sought[anchor], lastAnchor - from + 1);
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data()) - anchor;
      if (EqualsNoCase(text.substr(at, sought.size()), sought)) return at;
      from = at + anchor + 1;
    }
    return std::string_view::npos;
  }
  // All letters: the first one is looked for in both cases, each with memchr.
  const char lower = AsciiLower(sought[0]);
  const char upper = static_cast<char>(lower - 'a' + 'A');
  const size_t last = text.size() - sought.size();
  const auto next = [&](char c, size_t from) {
    const void* hit = from <= last ? std::memchr(text.data() + from, c, last - from + 1) : nullptr;
    return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  };
  size_t nextLower = next(lower, 0), nextUpper = next(upper, 0);
  while (nextLower != std::string_view::npos || nextUpper != std::string_view::npos) {
    const size_t at = std::min(nextLower, nextUpper);
    if (EqualsNoCase(text.substr(at, sought.size()), sought)) return at;
    if (at == nextLower) nextLower = next(lower, at + 1);
    else nextUpper = next(upper, at + 1);
  }
  return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  // Most calls differ at once.
  if (AsciiLower(a[0]) != AsciiLower(b[0])) return false;
  for (size_t k = 1; k < a.size(); ++k) {
    if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
  }
  return true;
}

std::string AsciiLowerCopy(std::string_view text) {
  std::string out(text);
  size_t k = 0;
  // Eight bytes at a time: 0x20 is added to each byte from 'A' to 'Z' and to no other.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  for (; k + 8 <= out.size(); k += 8) {
    uint64_t word;
    std::memcpy(&word, out.data() + k, 8);
    const uint64_t low7 = word & ~kHigh;
    const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;      // high bit: the byte's low 7 bits >= 'A'
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit: > 'Z'
    const uint64_t upper = fromA & ~pastZ & ~word & kHigh;
    if (upper == 0) continue;
    word |= upper >> 2;
    std::memcpy(out.data() + k, &word, 8);
  }
  for (; k < out.size(); ++k) out[k] = AsciiLower(out[k]);
  return out;
}

size_t ValidUtf8Prefix(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const auto continuation = [&](size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII go eight bytes at a time: page bodies are mostly ASCII.
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Runs of three-byte characters (CJK text) without the checks for the rarer forms.
    if (c >= 0xE1 && c <= 0xEC && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      i += 3;
      while (i + 2 < n && p[i] >= 0xE1 && p[i] <= 0xEC && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) i += 3;
      continue;
    }
    // The well-formed sequences, byte by byte: no overlong form, no surrogate, nothing above U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      if (!continuation(i + 1)) break;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
      if (i + 1 >= n || p[i + 1] < low || p[i + 1] > high || !continuation(i + 2)) break;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
      if (i + 1 >= n || p[i + 1] < low || p[i + 1] > high || !continuation(i + 2) || !continuation(i + 3)) break;
      i += 4;
    } else {
      break;
    }
  }
  return i;
}

std::string PageCharset(std::string_view label) {
  // The labels browsers read with their GBK decoder (GB2312 too: pages that say so use GBK's characters).
  static constexpr std::string_view gbk[] = {"gbk",        "gb2312",    "x-gbk",      "chinese", "csgb2312",
                                             "csiso58gb231280", "gb_2312", "gb_2312-80", "iso-ir-58", "gb18030",
                                             "cp936",      "ms936",     "windows-936"};
  for (const std::string_view name : gbk) {
    if (EqualsNoCase(label, name)) return kCodePage936;
  }
  if (EqualsNoCase(label, "utf-8") || EqualsNoCase(label, "utf8") || EqualsNoCase(label, "unicode-1-1-utf-8")) {
    return "UTF-8";
  }
  return std::string(label);
}

bool DecodeCharsetToUtf8(std::string_view bytes, const std::string& charset, std::string& out,
                         std::string_view replacement) {
  // Most pages are well-formed UTF-8 already: nothing to convert.
  const bool utf8 = EqualsNoCase(charset, "utf-8") || EqualsNoCase(charset, "utf8");
  if (utf8 && ValidUtf8Prefix(bytes) == bytes.size()) {
    out.assign(bytes);
    return true;
  }
  bool owned = false;
  iconv_t probe = Converter("UTF-8", charset.c_str(), owned);
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  if (owned) iconv_close(probe);
  out = Convert("UTF-8", charset.c_str(), bytes, replacement);
  // iconv's UTF-8 reader lets code points above U+10FFFF and surrogates through: keep only valid UTF-8.
  if (ValidUtf8Prefix(out) != out.size()) {
    std::string valid;
    valid.reserve(out.size());
    for (size_t i = 0; i < out.size();) {
      const size_t at = i;
      if (DecodeUtf8(out, i) == kInvalidCodePoint) valid += replacement;
      else valid.append(out, at, i - at);
    }
    out = std::move(valid);
  }
  return true;
}

std::string CodePage936FromUtf8(std::string_view text) { return Convert("GB18030", "UTF-8", text); }

std::string Utf8FromCodePage936(std::string_view bytes) { return Convert("UTF-8", "GB18030", bytes); }

std::string UnixTimeTextAt(const std::tm& localTime, int milliseconds) {
  using namespace std::chrono;
  const year_month_day date{year{localTime.tm_year + 1900}, month{static_cast<unsigned>(localTime.tm_mon + 1)},
                            day{static_cast<unsigned>(localTime.tm_mday)}};
  const long long days = sys_days{date}.time_since_epoch().count();
  // Both ends are local wall-clock readings; the epoch is 1970-01-01 08:00:00.
  const long long seconds =
      days * 86400 + localTime.tm_hour * 3600 + localTime.tm_min * 60 + localTime.tm_sec - 8 * 3600;
  const int ms = ((milliseconds % 1000) + 1000) % 1000;
  std::string text = std::to_string(seconds);
  text += static_cast<char>('0' + ms / 100);
  text += static_cast<char>('0' + ms / 10 % 10);
  text += static_cast<char>('0' + ms % 10);
  text.resize(10, '0');
  return text;
}

std::string UnixTimeText() {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return UnixTimeTextAt(local, static_cast<int>(ms));
}

std::string Utf8Bytes(std::string_view text) { return std::string(text); }

std::string Utf8Text(std::string_view text) { return std::string(text); }

std::string Utf16Bytes(std::string_view text, bool withoutTerminator) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() * 2 + 2);
  for (size_t i = 0; i < text.size();) {
    char32_t c = DecodeUtf8(text, i);
    if (c == kInvalidCodePoint) c = '?';
    if (c >= 0x10000) {
      c -= 0x10000;
      AppendUtf16Unit(out, 0xD800 | (c >> 10));
      AppendUtf16Unit(out, 0xDC00 | (c & 0x3FF));
    } else {
      AppendUtf16Unit(out, c);
    }
  }
  if (!withoutTerminator) AppendUtf16Unit(out, 0);
  return out;
}

std::string TextFromUtf16(std::string_view bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;
  const auto unitAt = [&](size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * k])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8;
  };
  for (size_t k = 0; k < units; ++k) {
    const unsigned unit = unitAt(k);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
      const unsigned low = unitAt(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += '?';
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string Md5Hex(std::string_view bytes, bool upperCase, bool middle16) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const char* data = bytes.empty() ? "" : bytes.data();
  if (EVP_Digest(data, bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) return {};
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (unsigned int k = 0; k < length; ++k) {
    hex += digits[digest[k] >> 4];
    hex += digits[digest[k] & 0x0F];
  }
  return middle16 ? hex.substr(8, 16) : hex;
}

std::string Md5Text(std::string_view text) { return Md5Hex(text, false, false); }

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
  if (text.empty()) return {};
  const std::string bytes = asUtf8 ? std::string(text) : CodePage936FromUtf8(text);
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.';
    if (keepUnreserved && unreserved) {
      out += c;
    } else {
      const auto value = static_cast<unsigned char>(c);
      out += '%';
      out += kHexUpper[value >> 4];
      out += kHexUpper[value & 0x0F];
    }
  }
  return out;
}

std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator, int mostPieces) {
  if (separator.empty()) separator = ",";
  std::vector<std::string> pieces;
  int cut = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t hit = text.find(separator, pos);
    const size_t end = hit == std::string_view::npos ? text.size() : hit;
    if (end > pos) pieces.emplace_back(text.substr(pos, end - pos));
    if (hit == std::string_view::npos) break;
    pos = hit + separator.size();
    if (mostPieces > 0 && ++cut >= mostPieces) break;
  }
  return pieces;
}

std::string LastPathPart(std::string_view address) {
  const std::vector<std::string_view> pieces = SplitView(address, "/");
  return pieces.empty() ? std::string() : std::string(pieces.back());
}

int FindText(std::string_view text, std::string_view sought) {
  if (text.empty() || sought.empty()) return -1;
  const size_t hit = text.find(sought);
  return hit == std::string_view::npos ? -1 : static_cast<int>(hit + 1);
}

int AllTextsBetween(AllTextsBetweenParams& params) {
  params.results.clear();
  // An empty start marker would be found at the same place forever.
  if (params.startMarker.empty()) return 0;
  size_t pos = params.startPosition < 1 ? 0 : static_cast<size_t>(params.startPosition) - 1;
  if (pos > params.source.size()) return 0;

  // Case-blind search runs over lowered copies (made once); pieces come from the source itself.
  std::string loweredSource, loweredStart, loweredEnd;
  std::string_view haystack = params.source, start = params.startMarker, end = params.endMarker;
  if (params.ignoreCase) {
    loweredSource = AsciiLowerCopy(haystack);
    loweredStart = AsciiLowerCopy(start);
    loweredEnd = AsciiLowerCopy(end);
    haystack = loweredSource, start = loweredStart, end = loweredEnd;
  }
  const size_t fixedLength = params.prefix.size() + params.suffix.size() +
                             (params.keepStartMarker ? params.startMarker.size() : 0) +
                             (params.keepEndMarker ? params.endMarker.size() : 0);

  // The end marker found for one piece serves every later start marker before it, so the end search
  // never runs over the same bytes twice and the whole scan stays linear.
  size_t endHit = 0;
  bool endKnown = false;
  for (;;) {
    const size_t startHit = FindFrom(haystack, start, pos);
    if (startHit == std::string_view::npos) break;
    pos = startHit + start.size();
    if (!endKnown || endHit < pos) {
      endHit = FindFrom(haystack, end, pos);
      endKnown = true;
      if (endHit == std::string_view::npos) break;
    }
    const std::string_view piece = params.source.substr(pos, endHit - pos);
    const size_t length = fixedLength + piece.size();
    if (params.maximumLength == 0 ||
        (params.maximumLength > 0 && length < static_cast<size_t>(params.maximumLength))) {
      std::string entry;
      entry.reserve(length);
      if (params.keepStartMarker) entry += params.startMarker;
      entry += params.prefix;
      entry += piece;
      entry += params.suffix;
      if (params.keepEndMarker) entry += params.endMarker;
      params.results.push_back(std::move(entry));
    }
    // The pump is throttled, so one call stands for the several event rounds of a piece.
    PumpEvents(PumpMode::LetEventsRun);
  }
  return static_cast<int>(params.results.size());
}

}  // namespace tessaloy
