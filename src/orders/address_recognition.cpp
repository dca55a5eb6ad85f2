#include "orders/address_recognition.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orders/region_table.hpp"
#include "support/text.hpp"

namespace tessaloy {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Characters

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Pieces that the program cut out or that separate fields; the region never spans one.
bool IsFieldBreak(char c) { return c == ',' || c == ';'; }
// What may stand between province, city and district, and between the district and the street.
bool IsJoin(char c) { return c == ' ' || c == '\t' || c == '/'; }
// What must follow a place name written without its suffix ("杭州 西湖 文三路1号").
bool EndsBareName(std::string_view text, std::size_t at) {
  return at >= text.size() || IsJoin(text[at]) || IsFieldBreak(text[at]);
}

bool HasDigit(std::string_view text) { return std::any_of(text.begin(), text.end(), IsDigit); }


std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) DecodeUtf8(text, i);
  return count;
}

// Emoji and other symbols (Unicode's So), variation selectors and joiners: decoration, never part of a
// name or a street. "#", "-", "/" and "·" are not among them.
bool IsDecoration(char32_t c) {
  if (c < 0xA6) return false;
  if (c == 0xA6 || c == 0xA9 || c == 0xAE || c == 0xB0) return true;
  if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0x20E3 || c == 0xFEFF) return true;
  if (c == 0x2103 || c == 0x2109 || c == 0x2116 || c == 0x2121 || c == 0x2122) return true;
  if (c >= 0x2190 && c <= 0x21FF) return true;
  if (c >= 0x2300 && c <= 0x23FF) return true;
  if (c >= 0x249C && c <= 0x24E9) return true;  // letters in circles; digits in circles stay
  if (c >= 0x2500 && c <= 0x2767) return true;
  if (c >= 0x2794 && c <= 0x27BF) return true;
  if (c >= 0x2B00 && c <= 0x2BFF) return true;
  if (c == 0x3012 || c == 0x3013 || c == 0x3020) return true;
  if (c >= 0xFE00 && c <= 0xFE0F) return true;
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;
  if (c >= 0xE0020 && c <= 0xE007F) return true;
  return c >= 0xE0100 && c <= 0xE01EF;
}

// The character as it is read: full-width forms as ASCII, every bracket round, every middle dot "·";
// 0 for decoration.
char32_t Folded(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
  switch (c) {
    case 0x3000: return ' ';
    case '[': case 0x3010: case 0x3014: case 0x3016: return '(';
    case ']': case 0x3011: case 0x3015: case 0x3017: return ')';
    case 0x2022: case 0x2027: case 0x30FB: case 0xFF65: return 0xB7;
    default: return IsDecoration(c) ? 0 : c;
  }
}

std::string FoldedText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(line[k]); };
    if (byte(i) < 0x80 && line[i] != '[' && line[i] != ']') {
      out += line[i++];
      continue;
    }
    // Chinese characters (U+4000-U+9FFF) are read as they are.
    if (byte(i) >= 0xE4 && byte(i) <= 0xE9 && i + 2 < line.size() && (byte(i + 1) & 0xC0) == 0x80 &&
        (byte(i + 2) & 0xC0) == 0x80) {
      out.append(line, i, 3);
      i += 3;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(line, i);
    const char32_t folded = c == kInvalidCodePoint ? c : Folded(c);
    if (folded == c) {
      out.append(line, start, i - start);
    } else if (folded != 0) {
      AppendUtf8(out, folded);
    }
  }
  return out;
}

// A list number in front ("5. ", "14、", "3)"): one to three digits, never an order number.
std::string_view WithoutListNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = start;
  while (end < text.size() && IsDigit(text[end])) ++end;
  if (end == start || end - start > 3) return text;
  const std::string_view rest = text.substr(end);
  for (std::string_view mark : {std::string_view(". "), std::string_view("、"), std::string_view(")")}) {
    if (rest.starts_with(mark)) return text.substr(end + mark.size());
  }
  return text;
}

// Spaces, tabs and colons at both ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == ':')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == ':')) text.remove_suffix(1);
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Labels

struct Label {
  std::string_view text;
  bool glued;     // may run straight into the name or the address ("收件人小陈", "地址江苏省…")
  bool numbered;  // counts anywhere right before its number ("张三电话138…", "…100号邮编200120")
};

// Field labels of chat messages and order pages, longest first where one starts another.
constexpr Label kLabels[] = {
    {"收件人姓名", true, false}, {"收货人姓名", true, false}, {"收件人电话", false, true},
    {"收货人电话", false, true}, {"收件人手机", false, true}, {"收货人手机", false, true},
    {"收件人地址", true, false}, {"收货人地址", true, false}, {"收件人", true, false},
    {"收货人", true, false}, {"联系人", true, false}, {"姓名", true, false},
    {"名字", true, false}, {"手机号码", false, true}, {"手机号", false, true},
    {"手机", false, true}, {"联系电话", false, true}, {"电话号码", false, true},
    {"联系方式", false, true}, {"电话", false, true}, {"收货地址", true, false},
    {"收件地址", true, false}, {"详细地址", true, false}, {"所在地区", true, false},
    {"所在地", true, false}, {"地区", true, false}, {"地址", true, false},
    {"邮政编码", false, true}, {"邮编", false, true}, {"订单编号", false, true},
    {"订单号", false, true}, {"买家留言", false, false}, {"留言", false, false},
    {"备注", false, false},
};

// What a label without a colon is followed by when it is one: a space, a colon, a break or a number.
bool FollowsLabel(std::string_view after) {
  return after.empty() || after[0] == ' ' || after[0] == '\t' || after[0] == ':' || IsFieldBreak(after[0]) ||
         after[0] == '(' || after[0] == '+' || IsDigit(after[0]);
}

bool StartsNumber(std::string_view after) {
  while (after.starts_with(' ')) after.remove_prefix(1);
  return !after.empty() && (IsDigit(after[0]) || after[0] == '+' || after[0] == '(' || after[0] == ':');
}

// The first three bytes of a text as one number: every label starts with a three-byte character.
std::uint32_t FirstThreeBytes(std::string_view text) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<unsigned char>(text[2]);
}

// Whether a label starts with the character at the start of rest; a quick test before the whole list.
bool MayStartLabel(std::string_view rest) {
  static const std::vector<std::uint32_t> firsts = [] {
    std::vector<std::uint32_t> list;
    for (const Label& label : kLabels) {
      const std::uint32_t first = FirstThreeBytes(label.text);
      if (std::find(list.begin(), list.end(), first) == list.end()) list.push_back(first);
    }
    return list;
  }();
  if (rest.size() < 3) return false;
  const std::uint32_t first = FirstThreeBytes(rest);
  for (const std::uint32_t candidate : firsts) {
    if (candidate == first) return true;
  }
  return false;
}

const Label* LabelAt(std::string_view rest, bool fieldStart) {
  if (!MayStartLabel(rest)) return nullptr;
  const Label* found = nullptr;
  for (const Label& label : kLabels) {
    if ((found && found->text.size() >= label.text.size()) || !rest.starts_with(label.text)) continue;
    const std::string_view after = rest.substr(label.text.size());
    const bool counts = fieldStart ? (label.glued || FollowsLabel(after)) : (label.numbered && StartsNumber(after));
    if (counts) found = &label;
  }
  return found;
}

// Every label becomes a field break: before a colon, at the start of a field, or right before its number.
// Text before a colon that is neither a label nor followed by a number is a greeting ("请帮我寄到：") and goes.
std::string WithLabelsAsBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ':') {
      std::string_view before(out);
      while (before.ends_with(' ')) before.remove_suffix(1);
      const Label* label = nullptr;
      for (const Label& candidate : kLabels) {
        if (before.ends_with(candidate.text) && (!label || candidate.text.size() > label->text.size())) {
          label = &candidate;
        }
      }
      if (label) {
        out.resize(before.size() - label->text.size());
      } else {
        const std::size_t fieldStart = before.find_last_of(",;\t") == std::string_view::npos
                                           ? 0
                                           : before.find_last_of(",;\t") + 1;
        const std::string_view field = Trimmed(before.substr(fieldStart));
        if (!field.empty() && !HasDigit(field) && !StartsNumber(text.substr(i + 1))) out.resize(fieldStart);
      }
      out += ',';
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0xE0) {
      const bool fieldStart = out.empty() || out.back() == ' ' || out.back() == '\t' || IsFieldBreak(out.back()) ||
                              out.back() == '(' || out.back() == ')';
      if (const Label* label = LabelAt(text.substr(i), fieldStart)) {
        out += ',';
        i += label->text.size();
        continue;
      }
      if (i + 3 <= text.size()) {
        out.append(text, i, 3);
        i += 3;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// A pasted line as the recogniser reads it.
std::string NormalisedLine(std::string_view line) {
  const std::string folded = FoldedText(line);
  return WithLabelsAsBreaks(WithoutListNumber(folded));
}

// ---------------------------------------------------------------------------------------------------------
// Telephone numbers

struct Span {
  std::size_t begin = 0, end = 0;
};

struct DigitRun {
  std::size_t begin, end;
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
    runs.push_back({begin, i});
  }
  return runs;
}

// Runs joined by one space or hyphen, as in "138 0000 0000".
bool Joined(std::string_view text, const DigitRun& a, const DigitRun& b) {
  return b.begin == a.end + 1 && (text[a.end] == ' ' || text[a.end] == '-');
}

struct Phone {
  std::string number;
  Span span;
};

// A country code in front ("+86 ", "(+86)") and brackets around go with the number.
Span WithCountryCodeAndBrackets(std::string_view text, Span span) {
  std::size_t at = span.begin;
  if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '-')) --at;
  const bool closed = at > 0 && text[at - 1] == ')';
  if (closed) --at;
  if (at >= 2 && text.substr(at - 2, 2) == "86" && (at == 2 || !IsDigit(text[at - 3]))) {
    at -= 2;
    if (at > 0 && text[at - 1] == '+') --at;
    if (!closed) {
      span.begin = at;
    } else if (at > 0 && text[at - 1] == '(') {
      span.begin = at - 1;
    }
  } else if (span.begin > 0 && text[span.begin - 1] == '+') {
    --span.begin;  // "+86" glued on
  }
  if (span.begin > 0 && text[span.begin - 1] == '(' && span.end < text.size() && text[span.end] == ')') {
    --span.begin;
    ++span.end;
  }
  return span;
}

// Mobile numbers: 11 digits starting with 1, in one run or in runs joined by single spaces or hyphens.
std::vector<Phone> FindMobiles(std::string_view text) {
  std::vector<Phone> mobiles;
  const std::vector<DigitRun> runs = DigitRuns(text);
  for (std::size_t first = 0; first < runs.size();) {
    std::string digits;
    std::size_t next = first + 1;
    for (std::size_t k = first; k < runs.size(); ++k) {
      digits.append(text.substr(runs[k].begin, runs[k].end - runs[k].begin));
      if (digits.size() >= 11 || k + 1 == runs.size() || !Joined(text, runs[k], runs[k + 1])) {
        if (digits.size() == 13 && digits.starts_with("861") && k == first) digits.erase(0, 2);  // "+8613…"
        if (digits.size() == 11 && digits[0] == '1') {
          mobiles.push_back({digits, WithCountryCodeAndBrackets(text, {runs[first].begin, runs[k].end})});
          next = k + 1;
        }
        break;
      }
    }
    first = next;
  }
  return mobiles;
}

// A landline: area code, a hyphen or space (or the area code in brackets), 7 or 8 digits, perhaps a hyphen
// and an extension. Written "area-number".
std::optional<Phone> FindLandline(std::string_view text) {
  const std::vector<DigitRun> runs = DigitRuns(text);
  for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
    const DigitRun& area = runs[k];
    const DigitRun& number = runs[k + 1];
    const std::size_t areaLength = area.end - area.begin;
    const std::size_t numberLength = number.end - number.begin;
    if (text[area.begin] != '0' || areaLength < 3 || areaLength > 4 || numberLength < 7 || numberLength > 8) continue;
    const std::string_view between = text.substr(area.end, number.begin - area.end);
    const bool bracketed = area.begin > 0 && text[area.begin - 1] == '(';
    if (!(between == " " || between == "-" || (bracketed && (between == ")" || between == ") " || between == ")-")))) {
      continue;
    }
    Phone phone{std::string(text.substr(area.begin, areaLength)) + "-" +
                    std::string(text.substr(number.begin, numberLength)),
                {bracketed ? area.begin - 1 : area.begin, number.end}};
    if (k + 2 < runs.size() && runs[k + 2].begin == number.end + 1 && text[number.end] == '-' &&
        runs[k + 2].end - runs[k + 2].begin <= 6) {
      phone.number += "-" + std::string(text.substr(runs[k + 2].begin, runs[k + 2].end - runs[k + 2].begin));
      phone.span.end = runs[k + 2].end;
    }
    return phone;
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

// Cuts a span out, leaving a field break in its place; the text keeps its length, so that offsets stay.
void CutOut(std::string& text, Span span) {
  if (span.end <= span.begin) return;
  text[span.begin] = ',';
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(span.begin) + 1,
            text.begin() + static_cast<std::ptrdiff_t>(span.end), ' ');
}

// ---------------------------------------------------------------------------------------------------------
// Regions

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
        for (const std::string& alias : city.aliases) add(province, &city, alias);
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

std::optional<Place> DistrictOf(const RegionProvince& province, const RegionCity& city, std::string_view text,
                                std::size_t at) {
  at = SkipJoins(text, at);
  if (city.name == province.name && text.substr(at).starts_with("市辖区")) at = SkipJoins(text, at + 9);
  const std::string_view rest = text.substr(at);
  const std::string* best = nullptr;
  std::size_t length = 0;
  for (const std::string& district : city.districts) {
    if (district.size() > length && rest.starts_with(district)) best = &district, length = district.size();
  }
  for (const RegionDistrictAlias& alias : city.districtAliases) {
    if (alias.name.size() > length && rest.starts_with(alias.name) &&
        (!alias.bounded || EndsBareName(text, at + alias.name.size()))) {
      best = &city.districts[alias.district], length = alias.name.size();
    }
  }
  if (best == nullptr) return std::nullopt;
  return Place{&province, &city, best, at + length};
}

// Characters in which two texts of the same length differ.
std::size_t Differences(std::string_view a, std::string_view b) {
  std::size_t count = 0, i = 0, j = 0;
  while (i < a.size() && j < b.size()) count += DecodeUtf8(a, i) != DecodeUtf8(b, j);
  return i == a.size() && j == b.size() ? count : std::numeric_limits<std::size_t>::max();
}

// The start of the text as long as the name in characters.
std::string_view SameLengthStart(std::string_view text, std::string_view name) {
  const std::size_t characters = CharacterCount(name);
  std::size_t i = 0;
  for (std::size_t k = 0; k < characters && i < text.size(); ++k) DecodeUtf8(text, i);
  return text.substr(0, i);
}

// A city name one character off ("杭洲市"), when exactly one city of the province fits and its district follows.
std::optional<Place> PlaceAfterTypo(const RegionProvince& province, std::string_view text, std::size_t at) {
  std::optional<Place> found;
  for (const RegionCity& city : province.cities) {
    if (city.name == province.name) continue;
    std::optional<Place> place;
    for (const std::string& name : {city.name, city.shortName}) {
      if (CharacterCount(name) < 2) continue;
      const std::string_view written = SameLengthStart(text.substr(at), name);
      if (Differences(written, name) == 1) {
        if ((place = DistrictOf(province, city, text, at + written.size()))) break;
      }
    }
    if (!place) continue;
    if (found) return std::nullopt;
    found = place;
  }
  return found;
}

std::optional<Place> PlaceAfterProvince(const RegionProvince& province, std::string_view text, std::size_t at) {
  at = SkipJoins(text, at);
  const std::string_view rest = text.substr(at);
  const RegionCity* city = nullptr;
  std::size_t cityLength = 0;
  for (const RegionCity& candidate : province.cities) {
    auto consider = [&](const std::string& name) {
      if (!name.empty() && name.size() > cityLength && rest.starts_with(name)) {
        city = &candidate;
        cityLength = name.size();
      }
    };
    consider(candidate.name);
    consider(candidate.shortName);
    for (const std::string& alias : candidate.aliases) consider(alias);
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
  if (found || city != nullptr) return found;
  return PlaceAfterTypo(province, text, at);
}

std::optional<std::pair<std::size_t, Place>> FindPlace(std::string_view text, std::size_t from = 0) {
  const RegionIndex& index = EmbeddedRegionIndex();
  for (std::size_t at = from; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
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

// ---------------------------------------------------------------------------------------------------------
// Names

// Words that end a name or a street: what follows is a request to the shop, not part of the receiver.
constexpr std::string_view kPoliteWords[] = {"麻烦", "谢谢", "尽快", "辛苦", "拜托", "多谢", "感谢", "您好", "你好"};

// The text without a polite tail ("白轩怡 麻烦尽快发货", "李四谢谢"); "请…" counts only as a word of its own.
std::string_view WithoutPoliteTail(std::string_view text, bool wordsOnly) {
  std::size_t cut = text.size();
  for (std::string_view word : kPoliteWords) {
    for (std::size_t at = text.find(word); at != std::string_view::npos && at < cut; at = text.find(word, at + 1)) {
      if (!wordsOnly || at == 0 || text[at - 1] == ' ') {
        cut = at;
        break;
      }
    }
  }
  for (std::size_t at = text.find("请"); at != std::string_view::npos && at < cut; at = text.find("请", at + 1)) {
    if (at == 0 || text[at - 1] == ' ') {
      cut = at;
      break;
    }
  }
  return Trimmed(text.substr(0, cut));
}

// 2 to 10 characters, letters only ("·" allowed): no digits, spaces, punctuation or brackets.
bool LooksLikeName(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const char32_t c = DecodeUtf8(text, i);
    if (c == kInvalidCodePoint) return false;
    if (c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x2000 && c <= 0x206F)) return false;
  }
  return characters >= 2 && characters <= 10;
}

// The name a field holds, or empty.
std::string_view NameIn(std::string_view field) {
  const std::string_view name = WithoutPoliteTail(Trimmed(field), false);
  return LooksLikeName(name) ? name : std::string_view();
}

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

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Receivers

struct Reading {
  ReceiverAddress receiver;
  unsigned contributing = 0;  // one bit per line of the block that gave a part of the receiver
  bool nameFirst = false;     // the name stood before the address
};

// Reads one receiver from normalised lines joined by tabs; lineStarts holds each line's offset.
std::optional<Reading> ReadBlock(std::string text, const std::vector<std::size_t>& lineStarts) {
  const auto lineOf = [&](std::size_t offset) {
    return static_cast<unsigned>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin() - 1);
  };
  Reading reading;
  ReceiverAddress& receiver = reading.receiver;
  unsigned& used = reading.contributing;
  auto use = [&](std::size_t offset) { used |= 1u << std::min(lineOf(offset), 31u); };

  const std::vector<Phone> mobiles = FindMobiles(text);
  if (mobiles.empty()) {
    const std::optional<Phone> landline = FindLandline(text);
    if (!landline) return std::nullopt;
    receiver.mobile = landline->number;
    use(landline->span.begin);
    CutOut(text, landline->span);
  } else {
    receiver.mobile = mobiles.front().number;
    use(mobiles.front().span.begin);
    for (const Phone& mobile : mobiles) CutOut(text, mobile.span);
    if (const std::optional<Phone> landline = FindLandline(text)) CutOut(text, landline->span);  // goes with it
  }
  if (const std::optional<Span> order = FindOrderNumber(text)) {
    receiver.zipcode = text.substr(order->begin, order->end - order->begin);
    use(order->begin);
    CutOut(text, *order);
  }

  const auto found = FindPlace(text);
  if (!found) return std::nullopt;
  const auto& [regionStart, place] = *found;
  receiver.province = place.province->name;
  receiver.city = place.city->name;
  receiver.district = *place.district;
  use(regionStart);
  use(place.end - 1);

  // The street: the rest of the district's field, or the next field when nothing follows in it.
  const std::string_view all(text);
  std::size_t streetBegin = SkipJoins(all, place.end);
  while (streetBegin < all.size() && (IsFieldBreak(all[streetBegin]) || IsJoin(all[streetBegin]))) ++streetBegin;
  std::size_t streetEnd = streetBegin;
  while (streetEnd < all.size() && all[streetEnd] != '\t' && !IsFieldBreak(all[streetEnd])) ++streetEnd;
  std::string_view street = WithoutPoliteTail(all.substr(streetBegin, streetEnd - streetBegin), true);

  // The name: the last name before the address, else the first after it, else the street's last word.
  std::string_view name;
  for (std::string_view field : Fields(all.substr(0, regionStart))) {
    if (const std::string_view candidate = NameIn(field); !candidate.empty()) name = candidate;
  }
  reading.nameFirst = !name.empty();
  if (name.empty()) {
    for (std::string_view field : Fields(all.substr(streetEnd))) {
      if (name = NameIn(field); !name.empty()) break;
    }
  }
  if (name.empty()) {
    const std::size_t space = street.rfind(' ');
    if (space != std::string_view::npos && LooksLikeName(Trimmed(street.substr(space + 1)))) {
      name = Trimmed(street.substr(space + 1));
      street = Trimmed(street.substr(0, space));
    }
  }
  if (name.empty() || street.empty()) return std::nullopt;
  const auto offsetOf = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - all.data()); };
  use(offsetOf(street));
  use(offsetOf(name));

  // Lines read together name one receiver: a name on another line is someone else's.
  if (lineStarts.size() > 1) {
    const unsigned nameLine = lineOf(offsetOf(name));
    for (std::string_view field : Fields(all)) {
      const std::size_t begin = offsetOf(field);
      const bool inAddress = begin < streetEnd && begin + field.size() > regionStart;
      if (!inAddress && lineOf(begin) != nameLine && !NameIn(field).empty()) return std::nullopt;
    }
  }
  receiver.name = TrimText(name);
  receiver.address = WithoutSpaces(street);
  if (receiver.name.empty() || receiver.address.empty()) return std::nullopt;
  return reading;
}

std::optional<Reading> ReadLine(std::string text) { return ReadBlock(std::move(text), {0}); }

std::string ReceiverKey(const ReceiverAddress& receiver) { return receiver.mobile + '\x1f' + receiver.address; }

// Two receivers on one line ("张三 138… 浙江…1号；李四 139… 广东…2号"): each mobile with its own region, cut
// where both halves read, at a ";" when there is one. Nothing when the cut is not plain.
std::optional<std::pair<ReceiverAddress, ReceiverAddress>> TwoOnOneLine(const std::string& text,
                                                                        const std::vector<Phone>& mobiles) {
  if (mobiles.size() != 2) return std::nullopt;
  const auto first = FindPlace(text);
  if (!first) return std::nullopt;
  const auto second = FindPlace(text, first->second.end);
  if (!second) return std::nullopt;
  struct Anchor {
    Span span;
    bool mobile;
  };
  std::array<Anchor, 4> anchors{{{mobiles[0].span, true},
                                 {mobiles[1].span, true},
                                 {{first->first, first->second.end}, false},
                                 {{second->first, second->second.end}, false}}};
  std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) { return a.span.begin < b.span.begin; });
  if (anchors[0].mobile == anchors[1].mobile || anchors[1].span.end > anchors[2].span.begin) return std::nullopt;
  const std::size_t gapBegin = anchors[1].span.end, gapEnd = anchors[2].span.begin;
  const bool semicolon = std::string_view(text).substr(gapBegin, gapEnd - gapBegin).find(';') != std::string::npos;
  std::optional<std::pair<ReceiverAddress, ReceiverAddress>> cut;
  std::string cutLines;
  for (std::size_t at = gapBegin; at < gapEnd; ++at) {
    const char c = text[at];
    if (semicolon ? c != ';' : !(c == ' ' || c == '\t' || c == ',')) continue;
    const std::optional<Reading> left = ReadLine(text.substr(0, at));
    if (!left) continue;
    const std::optional<Reading> right = ReadLine(text.substr(at + 1));
    if (!right) continue;
    const std::string lines = RecognisedLine(left->receiver) + "\n" + RecognisedLine(right->receiver);
    if (cut && lines != cutLines) return std::nullopt;  // two cuts read differently
    cut = std::make_pair(left->receiver, right->receiver);
    cutLines = lines;
  }
  return cut;
}

// One line of the paste.
struct PasteLine {
  std::string_view raw;
  enum Kind { kBlank, kReceiverLine, kFree } kind = kFree;
  std::string key;   // a receiver line's mobile and street
  std::string text;  // normalised, for free lines
  std::size_t mobiles = 0;
  int region = -1;  // whether the line names a region; -1: not looked at yet
};

// What becomes of each line.
struct Outcome {
  enum What { kAsIs, kUnread, kReceivers, kTaken } what = kAsIs;
  std::vector<ReceiverAddress> receivers;  // kReceivers: written at this line, in order
};

// At most this many lines on each side of a receiver's mobile and region lines join it.
constexpr std::size_t kMaxEdgeLines = 3;
// Mobile and region lines further apart than this are not one receiver.
constexpr std::size_t kMaxAnchorDistance = 4;

class BlockReader {
 public:
  BlockReader(std::vector<PasteLine>& lines, std::vector<Outcome>& outcomes) : lines_(lines), outcomes_(outcomes) {}

  // Lines [begin, end): free lines, none holding two receivers.
  void Read(std::size_t begin, std::size_t end) {
    FindCores(begin, end);
    if (cores_.empty()) {
      for (std::size_t i = begin; i < end; ++i) outcomes_[i].what = Outcome::kUnread;
      return;
    }
    gaps_.assign(cores_.size() + 1, 0);
    gaps_[0] = cores_[0].first - begin;
    for (std::size_t k = 1; k < cores_.size(); ++k) gaps_[k] = cores_[k].first - cores_[k - 1].second - 1;
    gaps_.back() = end - cores_.back().second - 1;
    Choose();
    for (std::size_t i = begin; i < end; ++i) outcomes_[i].what = Outcome::kUnread;
    std::size_t b = chosenFirst_;
    for (std::size_t k = 0; k < cores_.size(); ++k) {
      Choice& choice = ChoiceOf(k, b);
      if (choice.read) {
        const std::size_t from = cores_[k].first - b, to = cores_[k].second + choice.a;
        for (std::size_t i = from; i <= to; ++i) outcomes_[i].what = Outcome::kTaken;
        outcomes_[from].what = Outcome::kReceivers;
        outcomes_[from].receivers = {std::move(choice.read->receiver)};
      }
      b = choice.nextB;
    }
  }

 private:
  bool HasRegion(std::size_t i) {
    if (lines_[i].region < 0) lines_[i].region = FindPlace(lines_[i].text) ? 1 : 0;
    return lines_[i].region == 1;
  }

  // Runs of lines from a mobile or region line to the next, with at most one mobile and one region each.
  void FindCores(std::size_t begin, std::size_t end) {
    cores_.clear();
    bool open = false, coreMobile = false;
    std::size_t first = 0, last = 0;
    auto coreHasRegion = [&] {
      for (std::size_t i = first; i <= last; ++i) {
        if ((lines_[i].mobiles > 0 || lines_[i].region == 1) && HasRegion(i)) return true;
      }
      return false;
    };
    for (std::size_t i = begin; i < end; ++i) {
      const bool mobile = lines_[i].mobiles > 0;
      if (!mobile && !HasRegion(i)) continue;
      bool fits = open && i - last <= kMaxAnchorDistance && !(mobile && coreMobile);
      if (fits && (!mobile || HasRegion(i)) && coreHasRegion()) fits = false;
      if (!fits) {
        if (open) cores_.emplace_back(first, last);
        open = true;
        first = i;
        coreMobile = false;
      }
      last = i;
      coreMobile = coreMobile || mobile;
    }
    if (open) cores_.emplace_back(first, last);
  }

  // The reading of core k with b lines before it and a after it; cached for the core being chosen.
  std::optional<Reading>& ReadingOf(std::size_t k, std::size_t b, std::size_t a) {
    const std::size_t slot = b * (kMaxEdgeLines + 1) + a;
    if (read_[slot]) return readings_[slot];
    read_[slot] = true;
    std::string text;
    std::vector<std::size_t> starts;
    for (std::size_t i = cores_[k].first - b; i <= cores_[k].second + a; ++i) {
      if (!starts.empty()) text += '\t';
      starts.push_back(text.size());
      text += lines_[i].text;
    }
    return readings_[slot] = ReadBlock(std::move(text), starts);
  }

  // How good a way of reading is: receivers read first, then lines that gave them a part, then names that
  // stand before their address (forms put the name first: a name line between two receivers is the next
  // one's), then lines given to the receiver before (a zip line after an address is its own). Compared in
  // this order, never summed into one number, so that no count of receivers can be traded for lines.
  struct Value {
    long receivers = 0, lines = 0, namesFirst = 0, earlier = 0;
    bool none = false;  // not a way of reading at all
    Value operator+(const Value& other) const {
      return {receivers + other.receivers, lines + other.lines, namesFirst + other.namesFirst,
              earlier + other.earlier, none || other.none};
    }
    bool operator>(const Value& other) const {
      if (none != other.none) return other.none;
      return std::tie(receivers, lines, namesFirst, earlier) >
             std::tie(other.receivers, other.lines, other.namesFirst, other.earlier);
    }
  };

  Value Score(std::size_t k, std::size_t b, std::size_t a) {
    const std::optional<Reading>& reading = ReadingOf(k, b, a);
    const std::size_t lines = cores_[k].second + a - (cores_[k].first - b) + 1;
    const unsigned lastLine = 1u << std::min<std::size_t>(lines - 1, 31);
    const bool edgesGive =
        reading && (b == 0 || (reading->contributing & 1u)) && (a == 0 || (reading->contributing & lastLine));
    if (edgesGive) return {1, static_cast<long>(a + b), reading->nameFirst ? 1 : 0, static_cast<long>(a)};
    return {0, 0, 0, 0, a != 0};
  }

  struct Choice {
    Value value{0, 0, 0, 0, true};
    std::size_t a = 0, nextB = 0;
    int slot = -1;  // the reading written; -1: none
    std::optional<Reading> read;
  };

  Choice& ChoiceOf(std::size_t k, std::size_t b) { return choices_[firstChoice_[k] + b]; }

  // For each receiver and each count of lines it takes before its core, the best way on from there.
  void Choose() {
    const std::size_t count = cores_.size();
    firstChoice_.resize(count + 1);
    firstChoice_[0] = 0;
    for (std::size_t k = 0; k < count; ++k) firstChoice_[k + 1] = firstChoice_[k] + std::min(kMaxEdgeLines, gaps_[k]) + 1;
    choices_.assign(firstChoice_[count], {});
    for (std::size_t k = count; k-- > 0;) {
      read_.fill(false);
      const std::size_t maxB = std::min(kMaxEdgeLines, gaps_[k]);
      const std::size_t gapAfter = gaps_[k + 1];
      for (std::size_t b = 0; b <= maxB; ++b) {
        Choice& best = ChoiceOf(k, b);
        for (std::size_t a = 0; a <= std::min(kMaxEdgeLines, gapAfter); ++a) {
          const Value score = Score(k, b, a);
          if (score.none) continue;
          const std::size_t maxNextB = k + 1 < count ? std::min(kMaxEdgeLines, gapAfter - a) : 0;
          for (std::size_t nextB = 0; nextB <= maxNextB; ++nextB) {
            const Value value = k + 1 < count ? score + ChoiceOf(k + 1, nextB).value : score;
            if (value > best.value) {
              best.value = value;
              best.a = a;
              best.nextB = nextB;
              best.slot = score.receivers > 0 ? static_cast<int>(b * (kMaxEdgeLines + 1) + a) : -1;
            }
          }
        }
        if (best.slot >= 0) best.read = std::move(readings_[static_cast<std::size_t>(best.slot)]);
      }
    }
    chosenFirst_ = 0;
    for (std::size_t b = 1; b <= std::min(kMaxEdgeLines, gaps_[0]); ++b) {
      if (ChoiceOf(0, b).value > ChoiceOf(0, chosenFirst_).value) chosenFirst_ = b;
    }
  }

  std::vector<PasteLine>& lines_;
  std::vector<Outcome>& outcomes_;
  std::vector<std::pair<std::size_t, std::size_t>> cores_;  // first and last line
  std::vector<std::size_t> gaps_;                          // lines before each core, and after the last
  std::array<std::optional<Reading>, (kMaxEdgeLines + 1) * (kMaxEdgeLines + 1)> readings_;
  std::array<bool, (kMaxEdgeLines + 1) * (kMaxEdgeLines + 1)> read_{};
  std::vector<Choice> choices_;
  std::vector<std::size_t> firstChoice_;  // where each core's choices start in choices_
  std::size_t chosenFirst_ = 0;
};

}  // namespace

std::optional<ReceiverAddress> RecogniseAddress(std::string_view line) {
  std::optional<Reading> reading = ReadLine(NormalisedLine(line));
  if (!reading) return std::nullopt;
  return std::move(reading->receiver);
}

std::string RecognisedLine(const ReceiverAddress& receiver) {
  std::string line = ReceiverLine(receiver);
  if (receiver.zipcode.empty()) line += ",";
  return line;
}

AddressRecognition RecogniseAddresses(std::string_view text) {
  std::vector<PasteLine> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    PasteLine& pasted = lines.emplace_back();
    pasted.raw = line;
    if (TrimView(line).empty()) {
      pasted.kind = PasteLine::kBlank;
      continue;
    }
    const ReceiverCheck check = CheckReceiverText(NormaliseReceiverText(line));
    if (check.message.empty()) {
      pasted.kind = PasteLine::kReceiverLine;
      if (!check.receivers.empty()) pasted.key = ReceiverKey(check.receivers.front());
      continue;
    }
    pasted.text = NormalisedLine(line);
  }
  const bool endsWithBreak = text.ends_with('\n');

  std::vector<Outcome> outcomes(lines.size());
  BlockReader reader(lines, outcomes);
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].kind != PasteLine::kFree) {
      ++i;
      continue;
    }
    // A run of free lines, cut at every line that holds two receivers.
    std::size_t runStart = i;
    for (; i < lines.size() && lines[i].kind == PasteLine::kFree; ++i) {
      const std::vector<Phone> mobiles = FindMobiles(lines[i].text);
      lines[i].mobiles = mobiles.size();
      if (mobiles.size() < 2) continue;
      if (auto two = TwoOnOneLine(lines[i].text, mobiles)) {
        if (runStart < i) reader.Read(runStart, i);
        outcomes[i].what = Outcome::kReceivers;
        outcomes[i].receivers = {std::move(two->first), std::move(two->second)};
        runStart = i + 1;
      }
    }
    if (runStart < i) reader.Read(runStart, i);
  }

  AddressRecognition result;
  result.text.reserve(text.size() + text.size() / 4);
  std::unordered_set<std::string> written;
  std::size_t pieces = 0;
  auto append = [&](std::string_view piece) {
    if (pieces++ > 0) result.text.append("\r\n");
    result.text.append(piece);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Outcome& outcome = outcomes[i];
    switch (lines[i].kind == PasteLine::kFree ? outcome.what : Outcome::kAsIs) {
      case Outcome::kAsIs:
        if (!lines[i].key.empty()) written.insert(lines[i].key);
        append(lines[i].raw);
        break;
      case Outcome::kUnread:
        if (!result.firstUnread) result.firstUnread = pieces;
        ++result.unread;
        append(lines[i].raw);
        break;
      case Outcome::kReceivers:
        for (const ReceiverAddress& receiver : outcome.receivers) {
          if (!written.insert(ReceiverKey(receiver)).second) {
            ++result.duplicates;
            continue;
          }
          append(RecognisedLine(receiver));
          ++result.recognised;
        }
        break;
      case Outcome::kTaken: break;
    }
  }
  if (endsWithBreak) result.text.append("\r\n");
  return result;
}

std::string RecognitionMessage(const AddressRecognition& recognition) {
  std::string message = "已识别 " + std::to_string(recognition.recognised) + " 行地址。";
  if (recognition.duplicates > 0) {
    message += std::to_string(recognition.duplicates) + " 个重复的收货人（手机和地址相同）只写了一次。";
  }
  if (recognition.unread > 0) {
    message += std::to_string(recognition.unread) + " 行无法识别，保持原样（已选中第一行）。";
  }
  return message;
}

}  // namespace tessaloy
