#pragma once
#include <string>
#include <string_view>

namespace tessaloy {

// Header, cookie and URL text shared by the three request operations. Searches are in exact case
// unless said otherwise; trimming is TrimText (support/text.hpp).

// Each header name capitalised at its start and after every "-" ("content-type" -> "Content-Type",
// "ACCEPT" stays); lines without ":" are dropped; lines joined with CR LF, none after the last.
std::string NormaliseHeaderNames(std::string_view block);

// The text between the first start marker and the next end marker after it; empty when either is absent.
std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
// The text before the first marker; empty when it is absent.
std::string TextBefore(std::string_view text, std::string_view marker);

// The trimmed text before / after the first ":" of one header line; empty when there is no ":".
std::string HeaderName(std::string_view line);
std::string HeaderValue(std::string_view line);

// The answer's cookies first, then the old ones whose names it does not set; "=deleted" items and exact
// repeats dropped; items joined with "; ". The result is also written into oldCookies.
std::string MergeCookies(std::string& oldCookies, std::string_view newCookies);

// A free-text request value: trimmed, then its UTF-8 bytes percent-encoded with letters, digits, "-" and
// "." kept.
std::string EncodeParam(std::string_view text);

// The URL's host in lower case (with ":port" when keepPort and the URL has one); a URL without a scheme
// is taken as http.
std::string UrlHost(std::string_view url, bool keepPort = false);
// The port: the URL's own, else 443 for https and 80 otherwise.
int UrlPort(std::string_view url);
// The request target from the first "/" after the host, query included; "/" when there is none.
std::string UrlPath(std::string_view url);

}  // namespace tessaloy
