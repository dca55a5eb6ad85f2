#pragma once
// The receiver data of an order's detail page stands in a single-quoted script string. It is decoded here,
// never run: the page is outside input.
#include <string>
#include <string_view>

namespace tessaloy {

// The text of a single-quoted script string body with its backslash escapes resolved, then "%uXXXX" and
// "%XX" decoded as the script function unescape does. "\u" is read as "%u", so both forms decode alike.
// CR LF survives unchanged; an apostrophe (raw or escaped) and "’" both come back as "'". A text that is
// no valid string body (a lone trailing backslash, a lone line feed) gives TextFromUnicodeStream of it.
std::string DecodeEscapes(std::string_view text);

// The code page 936 bytes of the text ("€" as 0x80, a character the code page lacks as "?") read as
// UTF-16 little-endian up to its first zero character, in UTF-8.
std::string TextFromUnicodeStream(std::string_view text);

}  // namespace tessaloy
