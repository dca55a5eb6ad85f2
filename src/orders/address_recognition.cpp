#include "orders/address_recognition.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "orders/region_table.hpp"
#include "support/text.hpp"

namespace tessaloy {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Field labels of chat messages and order pages; a label counts only right before a colon.
constexpr std::string_view kLabels[] = {
    "收件人姓名", "收货人姓名", "收件人电话", "收货人电话", "收件人手机", "收货人手机", "收件人地址", "收货人地址",
    "收件人", "收货人", "联系人", "姓名", "名字", "手机号码", "手机号", "手机", "联系电话", "电话号码", "联系方式",
    "电话", "收货地址", "收件地址", "详细地址", "所在地区", "所在地", "地区", "地址", "邮政编码", "邮编",
    "订单编号", "订单号", "买家留言", "留言", "备注",
};

// Pieces that the program cut out or that separate fields; the region never spans one.
bool IsFieldBreak(char c) { return c == ','; }
// What may stand between province, city and district, and between the district and the street.
bool IsJoin(char c) { return c == ' ' || c == '\t' || c == '/'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start).append(to);
  }
  out.append(text, start);
  return out;
}

// Spaces, tabs and colons at both ends.
std::string_view Trimmed(std::string_view text) {
  auto strip = [&](bool front) {
    for (bool again = true; again && !text.empty();) {
      again = false;
      for (std::string_view edge : {std::string_view(" "), std::string_view("\t"), std::string_view(":"),
                                    std::string_view("\xEF\xBC\x9A")}) {
        if (front ? text.starts_with(edge) : text.ends_with(edge)) {
          front ? text.remove_prefix(edge.size()) : text.remove_suffix(edge.size());
          again = true;
        }
      }
    }
  };
  strip(true);
  strip(false);
  return text;
}

// Full-width separators and spaces made ASCII; every "label:" becomes a field break.
std::string Normalised(std::string_view line) {
  std::string text(line);
  text = ReplaceAll(std::move(text), kIdeographicSpace, " ");
  text = ReplaceAll(std::move(text), "\xEF\xBC\x8C", ",");  // ，
  text = ReplaceAll(std::move(text), "\xEF\xBC\x9B", ",");  // ；
  text = ReplaceAll(std::move(text), ";", ",");
  text = ReplaceAll(std::move(text), "\xEF\xBC\x9A", ":");  // ：
  if (text.find(':') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ':') {
      out += c;
      continue;
    }
    std::string_view before(out);
    while (before.ends_with(' ')) before.remove_suffix(1);
    for (std::string_view label : kLabels) {
      if (before.ends_with(label)) {
        out.resize(before.size() - label.size());
        break;
      }
    }
    out += ',';
  }
  return out;
}

struct Span {
  std::size_t begin = 0, end = 0;
};

// Maximal digit runs, with the one character that joins each to the next (' ' or '-') or 0.
struct DigitRun {
  std::size_t begin, end;
  char joinToNext;
};

std::vector<DigitRun> DigitRuns(std::string_view text) {
  std::vector<DigitRun> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    runs.push_back({begin, i, 0});
  }
  for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
    const char between = text[runs[k].end];
    if (runs[k + 1].begin == runs[k].end + 1 && (between == ' ' || between == '-')) runs[k].joinToNext = between;
  }
  return runs;
}

struct Phone {
  std::string number;
  Span span;
};

std::optional<Phone> FindPhone(std::string_view text) {
  const std::vector<DigitRun> runs = DigitRuns(text);
  // A mobile number: 11 digits starting with 1, in one run or in runs joined by single spaces or hyphens.
  for (std::size_t first = 0; first < runs.size(); ++first) {
    std::string digits;
    for (std::size_t k = first; k < runs.size(); ++k) {
      digits.append(text.substr(runs[k].begin, runs[k].end - runs[k].begin));
      if (digits.size() >= 11 || runs[k].joinToNext == 0) {
        if (digits.size() == 13 && digits.starts_with("861") && k == first) digits.erase(0, 2);  // "+8613…"
        if (digits.size() == 11 && digits[0] == '1') {
          Span span{runs[first].begin, runs[k].end};
          // A country code in front goes with it.
          std::string_view before = text.substr(0, span.begin);
          if (before.ends_with(' ') || before.ends_with('-')) before.remove_suffix(1);
          if (before.ends_with("86") && (before.size() == 2 || !IsDigit(before[before.size() - 3]))) {
            before.remove_suffix(2);
            if (before.ends_with('+')) before.remove_suffix(1);
            span.begin = before.size();
          } else if (span.begin > 0 && text[span.begin - 1] == '+') {
            --span.begin;  // "+86" glued on
          }
          return Phone{digits, span};
        }
        break;
      }
    }
  }
  // A landline: area code, a hyphen or space, 7 or 8 digits, perhaps a hyphen and an extension.
  for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
    const std::size_t areaLength = runs[k].end - runs[k].begin;
    const std::size_t numberLength = runs[k + 1].end - runs[k + 1].begin;
    if (text[runs[k].begin] != '0' || areaLength < 3 || areaLength > 4 || runs[k].joinToNext == 0 ||
        numberLength < 7 || numberLength > 8) {
      continue;
    }
    std::string number = std::string(text.substr(runs[k].begin, areaLength)) + "-" +
                         std::string(text.substr(runs[k + 1].begin, numberLength));
    Span span{runs[k].begin, runs[k + 1].end};
    if (k + 2 < runs.size() && runs[k + 1].joinToNext == '-' && runs[k + 2].end - runs[k + 2].begin <= 6) {
      number += "-" + std::string(text.substr(runs[k + 2].begin, runs[k + 2].end - runs[k + 2].begin));
      span.end = runs[k + 2].end;
    }
    return Phone{number, span};
  }
  return std::nullopt;
}

// The longest run of digits that stands on its own: the last field, a field of five digits or more, or six
// digits or more between spaces. A short number in front is a spreadsheet's row number, not the order's.
std::optional<Span> FindOrderNumber(std::string_view text) {
  std::optional<Span> best;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i]) || (i > 0 && text[i - 1] != ' ' && text[i - 1] != '\t' && !IsFieldBreak(text[i - 1]))) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i < text.size() && text[i] != ' ' && text[i] != '\t' && !IsFieldBreak(text[i])) continue;
    // Spaces around it count as a field of its own only when nothing else shares the field.
    std::size_t left = begin, right = i;
    while (left > 0 && text[left - 1] == ' ') --left;
    while (right < text.size() && text[right] == ' ') ++right;
    const bool wholeField = (left == 0 || text[left - 1] == '\t' || IsFieldBreak(text[left - 1])) &&
                            (right == text.size() || text[right] == '\t' || IsFieldBreak(text[right]));
    const bool lastField = right == text.size();
    if (wholeField ? (i - begin < 5 && !lastField) : i - begin < 6) continue;
    if (!best || i - begin >= best->end - best->begin) best = Span{begin, i};
  }
  return best;
}

// Names that can start the region part of an address, keyed by their first character.
struct RegionStart {
  const RegionProvince* province;
  const RegionCity* city;  // null: the name is the province's
  std::string_view name;
};

struct RegionIndex {
  std::unordered_map<char32_t, std::vector<RegionStart>> byFirst;

  explicit RegionIndex(const RegionTable& table) {
    auto add = [&](const RegionProvince& province, const RegionCity* city, std::string_view name) {
      if (name.empty()) return;
      std::size_t i = 0;
      byFirst[DecodeUtf8(name, i)].push_back({&province, city, name});
    };
    for (const RegionProvince& province : table) {
      add(province, nullptr, province.name);
      add(province, nullptr, province.shortName);
      for (const RegionCity& city : province.cities) {
        if (city.name == province.name) continue;  // a municipality: found as its province
        add(province, &city, city.name);
        add(province, &city, city.shortName);
      }
    }
    // Provinces before cities, longer names before shorter ones.
    for (auto& [first, starts] : byFirst) {
      std::stable_sort(starts.begin(), starts.end(), [](const RegionStart& a, const RegionStart& b) {
        if ((a.city == nullptr) != (b.city == nullptr)) return a.city == nullptr;
        return a.name.size() > b.name.size();
      });
    }
  }
};

const RegionIndex& EmbeddedRegionIndex() {
  static const RegionIndex index(EmbeddedRegionTable());
  return index;
}

struct Place {
  const RegionProvince* province = nullptr;
  const RegionCity* city = nullptr;
  const std::string* district = nullptr;
  std::size_t end = 0;  // just after the district's name
};

std::size_t SkipJoins(std::string_view text, std::size_t at) {
  while (at < text.size() && IsJoin(text[at])) ++at;
  return at;
}

const std::string* LongestDistrict(const RegionCity& city, std::string_view rest) {
  const std::string* best = nullptr;
  for (const std::string& district : city.districts) {
    if (rest.starts_with(district) && (best == nullptr || district.size() > best->size())) best = &district;
  }
  return best;
}

std::optional<Place> DistrictOf(const RegionProvince& province, const RegionCity& city, std::string_view text,
                                std::size_t at) {
  at = SkipJoins(text, at);
  if (city.name == province.name && text.substr(at).starts_with("市辖区")) at = SkipJoins(text, at + 9);
  const std::string* district = LongestDistrict(city, text.substr(at));
  if (district == nullptr) return std::nullopt;
  return Place{&province, &city, district, at + district->size()};
}

std::optional<Place> PlaceAfterProvince(const RegionProvince& province, std::string_view text, std::size_t at) {
  at = SkipJoins(text, at);
  const std::string_view rest = text.substr(at);
  const RegionCity* city = nullptr;
  std::size_t cityLength = 0;
  for (const RegionCity& candidate : province.cities) {
    for (const std::string& name : {candidate.name, candidate.shortName}) {
      if (!name.empty() && name.size() > cityLength && rest.starts_with(name)) {
        city = &candidate;
        cityLength = name.size();
      }
    }
  }
  if (city != nullptr) {
    if (auto place = DistrictOf(province, *city, text, at + cityLength)) return place;
  }
  // No city named: a municipality's districts, or the one city of the province that has the district.
  std::optional<Place> found;
  for (const RegionCity& candidate : province.cities) {
    if (auto place = DistrictOf(province, candidate, text, at)) {
      if (found) return std::nullopt;  // two cities have it: which one is not said
      found = place;
    }
  }
  return found;
}

std::optional<std::pair<std::size_t, Place>> FindPlace(std::string_view text) {
  const RegionIndex& index = EmbeddedRegionIndex();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    const char32_t first = DecodeUtf8(text, next);
    if (auto found = index.byFirst.find(first); found != index.byFirst.end()) {
      const std::string_view rest = text.substr(at);
      for (const RegionStart& start : found->second) {
        if (!rest.starts_with(start.name)) continue;
        const std::size_t after = at + start.name.size();
        std::optional<Place> place = start.city == nullptr ? PlaceAfterProvince(*start.province, text, after)
                                                           : DistrictOf(*start.province, *start.city, text, after);
        if (place) return std::make_pair(at, *place);
      }
    }
    at = next;
  }
  return std::nullopt;
}

// Cuts a span out, leaving a field break in its place.
void CutOut(std::string& text, Span span) { text.replace(span.begin, span.end - span.begin, ","); }

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\t' || IsFieldBreak(text[i])) {
      const std::string_view field = Trimmed(text.substr(start, i - start));
      if (!field.empty()) fields.push_back(field);
      start = i + 1;
    }
  }
  return fields;
}

bool LooksLikeName(std::string_view text) {
  if (text.empty() || std::any_of(text.begin(), text.end(), IsDigit)) return false;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) DecodeUtf8(text, i);
  return characters <= 6;
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

}  // namespace

std::optional<ReceiverAddress> RecogniseAddress(std::string_view line) {
  std::string text = Normalised(line);
  ReceiverAddress receiver;

  const std::optional<Phone> phone = FindPhone(text);
  if (!phone) return std::nullopt;
  receiver.mobile = phone->number;
  CutOut(text, phone->span);
  if (const std::optional<Span> order = FindOrderNumber(text)) {
    receiver.zipcode = text.substr(order->begin, order->end - order->begin);
    CutOut(text, *order);
  }

  const auto found = FindPlace(text);
  if (!found) return std::nullopt;
  const auto& [regionStart, place] = *found;
  receiver.province = place.province->name;
  receiver.city = place.city->name;
  receiver.district = *place.district;

  // The street: the rest of the district's field, or the next field when nothing follows in it.
  std::size_t streetBegin = SkipJoins(text, place.end);
  while (streetBegin < text.size() && (IsFieldBreak(text[streetBegin]) || IsJoin(text[streetBegin]))) ++streetBegin;
  std::size_t streetEnd = streetBegin;
  while (streetEnd < text.size() && text[streetEnd] != '\t' && !IsFieldBreak(text[streetEnd])) ++streetEnd;
  std::string_view street = Trimmed(std::string_view(text).substr(streetBegin, streetEnd - streetBegin));

  // The name: the last field before the address, else the first after it, else the street's last word.
  std::string_view name;
  for (std::string_view field : Fields(std::string_view(text).substr(0, regionStart))) {
    if (!AllDigits(field)) name = field;
  }
  if (name.empty()) {
    for (std::string_view field : Fields(std::string_view(text).substr(streetEnd))) {
      if (!AllDigits(field)) {
        name = field;
        break;
      }
    }
  }
  if (name.empty()) {
    const std::size_t space = street.rfind(' ');
    if (space != std::string_view::npos && LooksLikeName(Trimmed(street.substr(space + 1)))) {
      name = Trimmed(street.substr(space + 1));
      street = Trimmed(street.substr(0, space));
    }
  }
  receiver.name = TrimText(name);
  receiver.address = WithoutSpaces(street);
  if (receiver.name.empty() || receiver.address.empty()) return std::nullopt;
  return receiver;
}

std::string RecognisedLine(const ReceiverAddress& receiver) {
  std::string line = ReceiverLine(receiver);
  if (receiver.zipcode.empty()) line += ",";
  return line;
}

AddressRecognition RecogniseAddresses(std::string_view text) {
  AddressRecognition result;
  result.text.reserve(text.size() + text.size() / 4);
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = lastLine ? text.size() : end + 1;

    if (TrimView(line).empty() || CheckReceiverText(NormaliseReceiverText(line)).message.empty()) {
      result.text.append(line);
    } else if (const std::optional<ReceiverAddress> receiver = RecogniseAddress(line)) {
      result.text.append(RecognisedLine(*receiver));
      ++result.recognised;
    } else {
      result.text.append(line);
      ++result.unread;
      if (!result.firstUnread) result.firstUnread = number;
    }
    if (!lastLine) result.text.append("\r\n");
  }
  return result;
}

std::string RecognitionMessage(const AddressRecognition& recognition) {
  std::string message = "已识别 " + std::to_string(recognition.recognised) + " 行地址。";
  if (recognition.unread > 0) {
    message += std::to_string(recognition.unread) + " 行无法识别，保持原样（已选中第一行）。";
  }
  return message;
}

}  // namespace tessaloy
