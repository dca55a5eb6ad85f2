#pragma once
// JSON as JavaScript's JSON.stringify writes it: member order kept, shortest number digits, controls and
// invisible format characters as \u escapes. Shared by JsonDocument only.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tessaloy::json_writer {

using Json = nlohmann::ordered_json;

// A backslash stored by Set as plain text is held as this character (U+2400) and leaves as a backslash.
inline constexpr std::string_view kHeldBackslash = "\xE2\x90\x80";

// Shortest round-trip digits, laid out as JavaScript writes numbers: plain decimal from 1e-6 up to
// below 1e21, exponent form outside.
std::string DoubleText(double number);

// The four hexadecimal digits at text[at] as a number; -1 when they are not four hex digits.
int HexValue(std::string_view text, size_t at);

// Appends the compact text of the value.
void WriteJson(const Json& value, std::string& out);

}  // namespace tessaloy::json_writer
