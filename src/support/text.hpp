#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

// Text helpers. Every text inside the program is UTF-8 in a std::string; code page 936 bytes exist only
// where they reach a file or the wire. Positions count bytes from 1; "not found" is -1. Every function
// takes any bytes (invalid UTF-8 or GBK, NUL bytes, megabytes) and never throws.

// Removes ASCII spaces and the ideographic space U+3000 at both ends; tabs, CR and LF stay.
std::string TrimText(std::string_view text);
std::string_view TrimView(std::string_view text);  // the same, without a copy


// Cuts at each separator: empty pieces between two separators stay, an empty piece after the last
// separator is dropped, an empty text gives no pieces. An empty separator gives the text as one piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator);  // views into text

// Length in bytes of the longest start of the text that is valid UTF-8.
size_t ValidUtf8Prefix(std::string_view text);

// One strictly decoded UTF-8 character at text[i] (i < text.size()); advances i past it. A byte that does
// not start a valid sequence gives kInvalidCodePoint and is consumed on its own.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
char32_t DecodeUtf8(std::string_view text, size_t& i);
// Appends the character as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The text with A-Z turned to a-z; every other byte unchanged.
std::string AsciiLowerCopy(std::string_view text);
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive comparisons (bytes above 0x7F compare exactly). FindNoCase gives the 0-based
// offset of the first occurrence, npos when absent, 0 for an empty sought text.
size_t FindNoCase(std::string_view text, std::string_view sought);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Bytes of a named character set (as iconv names it) decoded to UTF-8. The result is always valid UTF-8:
// a byte that does not decode becomes the replacement. False when the set is unknown here.
bool DecodeCharsetToUtf8(std::string_view bytes, const std::string& charset, std::string& out,
                         std::string_view replacement = "?");

// What pages put for bytes that decode to nothing: U+FFFD, which no markup can be made of.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The character set a page's label names, as DecodeCharsetToUtf8 takes it: every label of GBK and
// GB2312 ("gbk", "gb2312", "x-gbk", "chinese", "csgb2312", "gb18030", ... in any case) is kCodePage936;
// the labels of UTF-8 are "UTF-8"; any other label stands as it is.
inline constexpr const char* kCodePage936 = "GB18030";
std::string PageCharset(std::string_view label);

// Code page 936 (as GB18030, which agrees with GBK on every GBK character; the single byte 0x80 is the
// euro sign, as in code page 936) <-> UTF-8. A byte that does not decode becomes "?".
std::string CodePage936FromUtf8(std::string_view text);
std::string Utf8FromCodePage936(std::string_view bytes);

// The current local wall-clock time as seconds since 1970-01-01 08:00:00 local wall-clock time: ten
// decimal digits (equal to Unix time on a UTC+8 clock).
std::string UnixTimeText();
// The same for a given local wall-clock reading (tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec).
std::string UnixTimeTextAt(const std::tm& localTime, int milliseconds);

// The text is UTF-8 already, so both give its bytes unchanged; they mark where the wire wants UTF-8.
std::string Utf8Bytes(std::string_view text);
std::string Utf8Text(std::string_view text);

// UTF-16LE code units of the text, then one zero unit unless withoutTerminator; empty for an empty text.
// Bytes that are not UTF-8 become "?".
std::string Utf16Bytes(std::string_view text, bool withoutTerminator = false);
// The UTF-8 text of UTF-16LE bytes up to the first zero unit; a lone surrogate becomes "?".
std::string TextFromUtf16(std::string_view bytes);

// MD5 (RFC 1321) of the bytes as 32 hexadecimal digits, or digits 9 to 24 when middle16; lower case
// unless upperCase. Empty when the digest cannot be computed.
std::string Md5Hex(std::string_view bytes, bool upperCase = false, bool middle16 = false);
// Md5Hex of the text's bytes as they stand (UTF-8), lower case. Where a peer wants the digest of the
// code page 936 form (the member's password in signing), hash Md5Hex(CodePage936FromUtf8(text)).
std::string Md5Text(std::string_view text);

// Percent-encoding with upper-case hex digits; never "+". keepUnreserved keeps ASCII letters, digits,
// "-" and "." unchanged (everything else is encoded). asUtf8 false encodes the code page 936 bytes of the
// text, asUtf8 true its UTF-8 bytes.
std::string UrlEncode(std::string_view text, bool keepUnreserved = false, bool asUtf8 = false);

// The non-empty pieces between separators (an empty separator counts as ","). With mostPieces above 0,
// cutting stops after that many pieces (empty ones counted) and the rest is dropped.
std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator = ",",
                                       int mostPieces = 0);

// The last "/"-separated piece of an address ("/export/list.xls" -> "list.xls", "/report/" -> "report",
// "/down.php?id=3" -> "down.php?id=3"); empty when there is none.
std::string LastPathPart(std::string_view address);

// Position (from 1) of the first exact occurrence of sought; -1 when absent or when either is empty.
int FindText(std::string_view text, std::string_view sought);

// Texts are viewed, not copied: they must outlive the call and must not be changed by a handler that
// runs at its let-events-run points (pass a local).
struct AllTextsBetweenParams {
  std::string_view source{};
  std::string_view startMarker{};
  std::string_view endMarker{};
  std::vector<std::string> results{};  // out: emptied, then the pieces in order
  bool ignoreCase = false;           // markers found without regard to ASCII case
  int maximumLength = 0;             // 0: every entry; else only entries shorter than this (bytes)
  std::string_view prefix{};
  std::string_view suffix{};
  bool keepStartMarker = false;  // start marker in front of the entry, outside the prefix
  bool keepEndMarker = false;    // end marker behind the entry, outside the suffix
  int startPosition = 1;         // 1-based byte position of the first search; below 1 counts as 1
};

// Every piece between a start marker and the next end marker; the next search starts right behind the
// start marker, so pieces may overlap. Returns the number of entries in results.
int AllTextsBetween(AllTextsBetweenParams& params);

}  // namespace tessaloy
