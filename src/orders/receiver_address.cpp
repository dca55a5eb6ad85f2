#include "orders/receiver_address.hpp"

#include <utility>

#include "support/text.hpp"

namespace tessaloy {

namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // U+FF0C

std::string Offending(const char* message, std::string_view line) { return message + std::string(line); }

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

namespace {

// One trimmed, non-blank line: its receiver, or the message of the rule it breaks.
struct LineReading {
  ReceiverAddress receiver;
  const char* fault = nullptr;
};

LineReading ReadReceiverLine(std::string_view trimmed) {
  LineReading reading;
  const std::vector<std::string_view> fields = SplitView(trimmed, ",");
  if (fields.size() != 4) {
    reading.fault = kCommaCountWrong;
    return reading;
  }
  const std::vector<std::string_view> parts = SplitView(TrimView(fields[2]), " ");
  if (parts.size() <= 3) {
    reading.fault = kSpaceCountWrong;
    return reading;
  }
  ReceiverAddress& receiver = reading.receiver;
  receiver = {TrimText(fields[0]), TrimText(fields[1]), TrimText(parts[0]), TrimText(parts[1]),
              TrimText(parts[2]), {},                   TrimText(fields[3])};
  if (receiver.name.empty() || receiver.mobile.empty() || receiver.province.empty() || receiver.city.empty() ||
      receiver.district.empty()) {
    reading.fault = kAddressFormatWrong;
    return reading;
  }
  // Parts four and later form the street address, joined without a separator.
  for (std::size_t i = 3; i < parts.size(); ++i) receiver.address.append(parts[i]);
  receiver.address = TrimText(receiver.address);
  return reading;
}

bool SameReceiver(const ReceiverAddress& a, const ReceiverAddress& b) {
  return a.name == b.name && a.mobile == b.mobile && a.province == b.province && a.city == b.city &&
         a.district == b.district && a.address == b.address && a.zipcode == b.zipcode;
}

}  // namespace

ReceiverCheck CheckReceiverText(std::string_view normalisedText) {
  ReceiverCheck check;
  int number = -1;
  for (const std::string_view line : SplitView(TrimView(normalisedText), "\r\n")) {
    ++number;
    const std::string_view trimmed = TrimView(line);
    if (trimmed.empty()) continue;
    LineReading reading = ReadReceiverLine(trimmed);
    if (reading.fault) {
      check.message = Offending(reading.fault, line);
      check.badLine = number;
      break;
    }
    check.receivers.push_back(std::move(reading.receiver));
  }
  return check;
}

std::string TextWithoutBoughtLines(std::string_view text, const std::vector<ReceiverAddress>& bought) {
  std::vector<bool> taken(bought.size(), false);
  std::string kept;
  for (const std::string_view line : SplitView(text, "\r\n")) {
    const std::string normalised = NormaliseReceiverText(line);
    if (normalised.empty()) continue;  // a blank line carries no receiver
    const LineReading reading = ReadReceiverLine(normalised);
    bool wasBought = false;
    for (std::size_t i = 0; !reading.fault && !wasBought && i < bought.size(); ++i) {
      if (!taken[i] && SameReceiver(bought[i], reading.receiver)) taken[i] = wasBought = true;
    }
    if (wasBought) continue;
    if (!kept.empty()) kept.append("\r\n");
    kept.append(line);
  }
  return kept;
}

}  // namespace tessaloy
