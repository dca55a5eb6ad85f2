#pragma once
// Receiver lines: "name,mobile,province city district address,zipcode", one per CR LF line, and the format
// check that turns them into rows of the checked-address list.
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

struct ReceiverAddress {
  std::string name;
  std::string mobile;
  std::string province;
  std::string city;
  std::string district;
  std::string address;
  std::string zipcode;  // lines fetched from the shop carry the shop's order number here
};

// The line as the program writes it: ASCII commas, single spaces, no line break.
std::string ReceiverLine(const ReceiverAddress& receiver);

// Receiver lines joined, each followed by CR LF.
std::string ReceiverLinesText(const std::vector<ReceiverAddress>& receivers);

// The edit box text as the check shows it: trimmed, every full-width comma made ASCII.
std::string NormaliseReceiverText(std::string_view text);

// Messages of the check, each followed directly by the offending line.
inline constexpr char kCommaCountWrong[] = "地址逗号数量不对:";
inline constexpr char kSpaceCountWrong[] = "地址空格不对:";
inline constexpr char kAddressFormatWrong[] = "地址格式不对:";

struct ReceiverCheck {
  std::vector<ReceiverAddress> receivers;  // every line accepted before the first fault
  std::string message;                     // empty when every line was accepted
  int badLine = -1;                        // 0-based number of the CR LF line that stopped the check; -1: none
};

// Checks the lines of a normalised text in order and stops at the first line that breaks the grammar.
// Blank lines (nothing but spaces) are skipped.
ReceiverCheck CheckReceiverText(std::string_view normalisedText);

// The text without the lines that were bought: each bought receiver takes away one line that reads as it,
// from the top; every other line (unchecked rows, a bad line, the lines after it, edits since the check) stays.
std::string TextWithoutBoughtLines(std::string_view text, const std::vector<ReceiverAddress>& bought);

}  // namespace tessaloy
