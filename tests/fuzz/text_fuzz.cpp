// The text helpers and the HTTP text helpers over any bytes.
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "support/http_text.hpp"
#include "support/text.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string marker(input.Piece().substr(0, 16));
  const std::string x(input.Rest());

  // Trimming may only cut the ends. If nothing is left, the empty text is found at 0 and the check
  // holds.
  fuzz::Check(x.find(TrimText(x)) != std::string::npos, "trimmed text is part of the text");
  std::string joined;
  const std::vector<std::string> pieces = SplitText(x, marker);
  for (size_t k = 0; k < pieces.size(); ++k) joined += (k > 0 ? marker : "") + pieces[k];
  // Two results are accepted because a closing marker may leave no last piece: "a;b;" split at ";"
  // into "a" and "b" joins to "a;b", which needs one more ";".
  if (!marker.empty()) fuzz::Check(joined == x || joined + marker == x, "split pieces join to the text");
  for (const std::string& piece : SplitNonEmpty(x, marker, 5)) fuzz::Check(!piece.empty(), "non-empty pieces");
  SplitView(x, marker);
  AsciiLowerCopy(x);
  const size_t found = FindNoCase(x, marker);
  if (found != std::string::npos) fuzz::Check(EqualsNoCase(x.substr(found, marker.size()), marker), "found");
  StartsWithNoCase(x, marker);
  FindText(x, marker);
  // The loop header has no step: DecodeUtf8 must move i forward itself, on broken bytes too, or
  // the loop would not end.
  for (size_t i = 0; i < x.size();) DecodeUtf8(x, i);

  fuzz::Check(fuzz::IsUtf8(Utf8FromCodePage936(x)), "GBK decodes to UTF-8");
  // Only valid UTF-8 is asked for, not the same text, since page 936 lacks many Unicode
  // characters.
  fuzz::Check(fuzz::IsUtf8(Utf8FromCodePage936(CodePage936FromUtf8(x))), "GBK round trip is UTF-8");
  fuzz::Check(fuzz::IsUtf8(TextFromUtf16(x)), "UTF-16 decodes to UTF-8");
  fuzz::Check(fuzz::IsUtf8(TextFromUtf16(Utf16Bytes(x))), "UTF-16 round trip is UTF-8");
  // Equality is asked only of valid UTF-8 without a NUL; other bytes need only decode to valid
  // UTF-8, as checked above.
  if (fuzz::IsUtf8(x) && x.find('\0') == std::string::npos) {
    fuzz::Check(TextFromUtf16(Utf16Bytes(x)) == x, "UTF-16 round trip keeps UTF-8 text");
  }
  fuzz::Check(Md5Hex(x).size() == 32, "digest size");
  Md5Text(x);
  UrlEncode(x, true, true);
  UrlEncode(x, false, false);
  AllTextsBetweenParams between{.source = x, .startMarker = marker, .endMarker = marker, .ignoreCase = true,
                               .maximumLength = 100, .prefix = "<", .suffix = ">", .keepStartMarker = true};
  fuzz::Check(AllTextsBetween(between) == static_cast<int>(between.results.size()), "count of pieces");

  NormaliseHeaderNames(x);
  TextBetween(x, marker, ";");
  TextBefore(x, marker);
  HeaderName(x);
  HeaderValue(x);
  std::string cookies(marker);
  // The comparison takes cookies by reference and so reads it after the merge: the returned text
  // must equal what the call left there.
  fuzz::Check(MergeCookies(cookies, x) == cookies, "merged cookies are kept");
  UrlHost(x, true);
  const int port = UrlPort(x);
  // The bound is the largest five-digit number, not the largest TCP port, so 70000 would pass.
  fuzz::Check(port >= 0 && port <= 99999, "port range");
  fuzz::Check(UrlPath(x).starts_with('/'), "path starts with a slash");
  return 0;
}
