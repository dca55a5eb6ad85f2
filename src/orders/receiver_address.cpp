#include "orders/receiver_address.hpp"

#include "support/text.hpp"

namespace tessaloy {

namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // U+FF0C

std::string Offending(const char* message, std::string_view line) { return message + std::string(line); }

// The check runs over thousands of lines, so it works on views of the text; TrimText and SplitText with
// the same rules make copies.
std::string_view TrimmedView(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else if (text.ends_with(' ')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      return text;
    }
  }
}

// Takes the piece up to the next separator off the front of rest; an empty piece after the last
// separator is never taken, since rest is then empty.
std::string_view NextPiece(std::string_view& rest, std::string_view separator) {
  const std::size_t found = rest.find(separator);
  const std::string_view piece = rest.substr(0, found);
  rest = found == std::string_view::npos ? std::string_view() : rest.substr(found + separator.size());
  return piece;
}

void SplitView(std::string_view text, char separator, std::vector<std::string_view>& pieces) {
  pieces.clear();
  while (!text.empty()) pieces.push_back(NextPiece(text, std::string_view(&separator, 1)));
}

}  // namespace

std::string ReceiverLine(const ReceiverAddress& r) {
  std::string line;
  line.reserve(r.name.size() + r.mobile.size() + r.province.size() + r.city.size() + r.district.size() +
               r.address.size() + r.zipcode.size() + 6);
  line.append(r.name).append(",").append(r.mobile).append(",");
  line.append(r.province).append(" ").append(r.city).append(" ").append(r.district).append(" ").append(r.address);
  line.append(",").append(r.zipcode);
  return line;
}

std::string ReceiverLinesText(const std::vector<ReceiverAddress>& receivers) {
  std::string text;
  for (const ReceiverAddress& receiver : receivers) text.append(ReceiverLine(receiver)).append("\r\n");
  return text;
}

std::string NormaliseReceiverText(std::string_view text) {
  std::string trimmed = TrimText(text);
  std::string normalised;
  normalised.reserve(trimmed.size());
  std::size_t start = 0;
  for (std::size_t found; (found = trimmed.find(kFullWidthComma, start)) != std::string_view::npos;) {
    normalised.append(trimmed, start, found - start).append(",");
    start = found + kFullWidthComma.size();
  }
  normalised.append(trimmed, start);
  return normalised;
}

ReceiverCheck CheckReceiverText(std::string_view normalisedText) {
  ReceiverCheck check;
  std::vector<std::string_view> fields;
  std::vector<std::string_view> parts;
  for (std::string_view rest = TrimmedView(normalisedText); !rest.empty();) {
    const std::string_view line = NextPiece(rest, "\r\n");
    const std::string_view trimmed = TrimmedView(line);
    if (trimmed.empty()) continue;
    SplitView(trimmed, ',', fields);
    if (fields.size() != 4) {
      check.message = Offending(kCommaCountWrong, line);
      break;
    }
    SplitView(TrimmedView(fields[2]), ' ', parts);
    if (parts.size() <= 3) {
      check.message = Offending(kSpaceCountWrong, line);
      break;
    }
    const std::string_view name = TrimmedView(fields[0]);
    const std::string_view mobile = TrimmedView(fields[1]);
    const std::string_view province = TrimmedView(parts[0]);
    const std::string_view city = TrimmedView(parts[1]);
    const std::string_view district = TrimmedView(parts[2]);
    if (name.empty() || mobile.empty() || province.empty() || city.empty() || district.empty()) {
      check.message = Offending(kAddressFormatWrong, line);
      break;
    }
    // Parts four and later form the street address, joined without a separator.
    std::string street;
    for (std::size_t i = 3; i < parts.size(); ++i) street.append(parts[i]);
    check.receivers.push_back({std::string(name), std::string(mobile), std::string(province), std::string(city),
                               std::string(district), TrimText(street), std::string(TrimmedView(fields[3]))});
  }
  return check;
}

}  // namespace tessaloy
