#include "support/json_document.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "support/json_writer.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

using json_writer::DoubleText;
using json_writer::HexValue;
using json_writer::Json;
using json_writer::kHeldBackslash;
using json_writer::WriteJson;

// Deeper values are refused: copying, comparing and writing a value recurse once per level.
constexpr int kMaxDepth = 512;


// ---- paths --------------------------------------------------------------------------------------------

struct Step {
  std::string_view name;
  long long index = -1;  // >= 0: an element index
  bool anyIndex = false;  // every element of the array
};

// Reads "name[1][2].other" one step at a time; Bad() tells a malformed path from its end.
class PathReader {
 public:
  explicit PathReader(std::string_view path) : path_(path) {}

  bool Next(Step& step) {
    if (bad_ || pos_ >= path_.size()) return false;
    if (path_[pos_] == '[') {
      const size_t close = path_.find(']', pos_);
      const std::string_view digits =
          close == std::string_view::npos ? std::string_view{} : path_.substr(pos_ + 1, close - pos_ - 1);
      long long index = 0;
      if (digits.empty() || digits.size() > 10) return Fail();
      for (const char c : digits) {
        if (c < '0' || c > '9') return Fail();
        index = index * 10 + (c - '0');
      }
      if (index > INT_MAX) return Fail();
      step = {{}, index};
      pos_ = close + 1;
      // An index is followed by another index, a full stop or the end.
      if (pos_ < path_.size() && path_[pos_] != '[' && path_[pos_] != '.') bad_ = true;
    } else {
      size_t end = path_.find_first_of(".[", pos_);
      if (end == std::string_view::npos) end = path_.size();
      if (end == pos_) return Fail();
      step = {path_.substr(pos_, end - pos_), -1};
      pos_ = end;
    }
    if (pos_ < path_.size() && path_[pos_] == '.') {
      ++pos_;
      // A full stop is followed by a member name.
      if (pos_ >= path_.size() || path_[pos_] == '.' || path_[pos_] == '[') bad_ = true;
    }
    return true;
  }
  bool Bad() const { return bad_; }

 private:
  bool Fail() {
    bad_ = true;
    return false;
  }
  std::string_view path_;
  size_t pos_ = 0;
  bool bad_ = false;
};

const Json* Child(const Json& value, const Step& step) {
  if (step.index >= 0) {
    if (!value.is_array() || static_cast<size_t>(step.index) >= value.size()) return nullptr;
    return &value[static_cast<size_t>(step.index)];
  }
  if (!value.is_object()) return nullptr;
  const auto it = value.find(step.name);
  return it == value.end() ? nullptr : &*it;
}

// The value at a root-relative path, or null when there is none.
const Json* Find(const Json& root, std::string_view path) {
  const Json* value = &root;
  PathReader reader(path);
  Step step;
  while (reader.Next(step)) {
    value = Child(*value, step);
    if (value == nullptr) return nullptr;
  }
  return reader.Bad() ? nullptr : value;
}

// "da", "da.x", "da[0]": the leading "da" may stand for the root.
bool HasRootPrefix(std::string_view path) {
  if (!path.starts_with("da")) return false;
  if (path.size() == 2) return true;
  return (path[2] == '.' && path.size() > 3) || path[2] == '[';
}

std::string_view AfterRootPrefix(std::string_view path) {
  path.remove_prefix(2);
  if (!path.empty() && path[0] == '.') path.remove_prefix(1);
  return path;
}

// The root-relative form of a path: its "da" prefix stands for the root when that reaches a value.
std::string_view RelativePath(const Json& root, std::string_view path) {
  if (HasRootPrefix(path)) {
    const std::string_view rest = AfterRootPrefix(path);
    const Json* value = Find(root, rest);
    if (value != nullptr && !value->is_null()) return rest;
  }
  return path;
}

const Json* Resolve(const Json& root, std::string_view path) { return Find(root, RelativePath(root, path)); }

bool SplitPath(std::string_view path, std::vector<Step>& steps) {
  PathReader reader(path);
  Step step;
  while (reader.Next(step)) steps.push_back(step);
  return !reader.Bad();
}

int Depth(const Json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& child : value) deepest = std::max(deepest, Depth(child));
    return deepest + 1;
  }
  return 0;
}

// ---- text forms ---------------------------------------------------------------------------------------

std::string Unhold(std::string_view text) {
  std::string out;
  size_t at = text.find(kHeldBackslash);
  if (at == std::string_view::npos) return std::string(text);
  size_t from = 0;
  while (at != std::string_view::npos) {
    out.append(text.substr(from, at - from));
    out += '\\';
    from = at + kHeldBackslash.size();
    at = text.find(kHeldBackslash, from);
  }
  out.append(text.substr(from));
  return out;
}

std::string HoldBackslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += kHeldBackslash;
    } else {
      out += c;
    }
  }
  return out;
}

std::string JsonText(const Json* value) {
  if (value == nullptr || value->is_null()) return {};
  std::string out;
  WriteJson(*value, out);
  return out;
}

std::string PlainText(const Json* value) {
  if (value == nullptr) return {};
  switch (value->type()) {
    case Json::value_t::string: return Unhold(value->get_ref<const std::string&>());
    case Json::value_t::boolean: return value->get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(value->get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value->get<uint64_t>());
    case Json::value_t::number_float: return DoubleText(value->get<double>());
    case Json::value_t::array:
    case Json::value_t::object: return JsonText(value);
    default: return {};
  }
}

std::string Text(const Json* value, bool asJson) { return asJson ? JsonText(value) : PlainText(value); }

// ---- parsing ------------------------------------------------------------------------------------------

// A quick scan that refuses nesting deeper than kMaxDepth before the parser builds anything.
bool DepthWithinLimit(std::string_view text) {
  int depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      // To the closing quote: the next quote preceded by an even number of backslashes.
      for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (quote == nullptr) return true;  // unterminated: the parser refuses it
        const char* backslashes = quote;
        while (backslashes > p && backslashes[-1] == '\\') --backslashes;
        p = quote + 1;
        if ((quote - backslashes) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A "\u" escape of half a surrogate pair with no other half becomes "?": the parser would refuse the
// whole answer for one broken character. Backslashes occur only inside strings, so no quote tracking.
bool ReplaceLoneSurrogates(std::string_view text, std::string& out) {
  bool replaced = false;
  size_t from = 0;
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    if (i + 1 >= text.size() || text[i + 1] != 'u') {
      i += 2;
      continue;
    }
    const int unit = HexValue(text, i + 2);
    if (IsHighSurrogate(unit) && i + 8 <= text.size() && text.substr(i + 6, 2) == "\\u" &&
        IsLowSurrogate(HexValue(text, i + 8))) {
      i += 12;
      continue;
    }
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      i += 6;
      continue;
    }
    out.append(text.substr(from, i - from));
    out += '?';
    from = i += 6;
    replaced = true;
  }
  if (replaced) out.append(text.substr(from));
  return replaced;
}

// The text the parser is given, or nothing when it is refused before parsing.
bool ParserText(std::string_view& text, std::string& mended) {
  // The parser takes a NUL byte for the end of the text and would accept "1\0garbage"; JSON text never
  // holds one (inside strings it is written \u0000).
  if (text.find('\0') != std::string_view::npos) return false;
  if (!DepthWithinLimit(text)) return false;
  if (text.find("\\u") != std::string_view::npos && ReplaceLoneSurrogates(text, mended)) text = mended;
  return true;
}

bool ParseValue(std::string_view text, Json& out) {
  std::string mended;
  if (!ParserText(text, mended)) return false;
  try {
    out = Json::parse(text.data(), text.data() + text.size(), nullptr, false);
  } catch (...) {
    return false;
  }
  return !out.is_discarded();
}

// The parser's events, keeping only the value at a path. A member named twice keeps its last value, as
// the document does.
class PathReaderSax {
 public:
  explicit PathReaderSax(const std::vector<Step>& steps) : steps_(steps) {
    for (size_t k = 0; k < steps_.size(); ++k)
      if (steps_[k].anyIndex) anyLevel_ = static_cast<int>(k);
  }

  bool null() { return Scalar(std::string()); }
  bool boolean(bool value) { return Scalar(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return Scalar(std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Scalar(std::to_string(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return Scalar(DoubleText(value)); }
  bool string(std::string& value) {
    if (frames_.empty() && offPath_ == 0) {
      rootString_ = std::move(value);
      return true;
    }
    return StringValue(value);
  }
  bool StringValue(std::string_view value) {
    if (Begin() == static_cast<int>(steps_.size())) Found(Unhold(value));
    return true;
  }
  bool AtRoot() const { return frames_.empty() && offPath_ == 0; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return StartContainer(false); }
  bool start_array(std::size_t) { return StartContainer(true); }
  bool key(std::string& name) { return Key(name); }
  bool Key(std::string_view name) {
    if (offPath_ == 0 && !frames_.empty() && !frames_.back().isArray) {
      const Step& step = steps_[static_cast<size_t>(frames_.back().level)];
      frames_.back().keyMatches = step.index < 0 && name == step.name;
    }
    return true;
  }
  bool end_object() { return EndContainer(); }
  bool end_array() { return EndContainer(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool containerAtPath = false;  // the value at the path is an array or object: its text needs the document
  std::optional<std::string> rootString_;
  std::string text_;  // the text of the value at the path, empty when there is none
  std::vector<std::string> elementTexts_;  // with an any-index step: the text for each element, in order

 private:
  struct Frame {
    bool isArray = false;
    int level = 0;  // path steps that lead to this container
    long long nextIndex = 0;
    bool keyMatches = false;
  };

  // The path level of the value that starts now; -1 off the path. A value at a level of the path replaces
  // whatever an earlier value of the same member gave.
  int Begin() {
    if (offPath_ > 0) return -1;
    int level = 0;
    if (!frames_.empty()) {
      Frame& frame = frames_.back();
      const Step& step = steps_[static_cast<size_t>(frame.level)];
      const bool matches = frame.isArray ? step.anyIndex || (step.index >= 0 && frame.nextIndex == step.index)
                                         : !step.anyIndex && frame.keyMatches;
      if (frame.isArray) ++frame.nextIndex;
      if (!matches) return -1;
      level = frame.level + 1;
    }
    if (level > 0) {
      text_.clear();
      // The array itself or what holds it starts anew; an element starts; a member of one starts anew.
      if (anyLevel_ >= 0 && level <= anyLevel_) elementTexts_.clear();
      else if (anyLevel_ >= 0 && level == anyLevel_ + 1) elementTexts_.emplace_back();
      else if (anyLevel_ >= 0 && !elementTexts_.empty()) elementTexts_.back().clear();
    }
    return level;
  }
  void Found(std::string text) {
    if (anyLevel_ >= 0 && !elementTexts_.empty()) elementTexts_.back() = std::move(text);
    else text_ = std::move(text);
  }
  bool Scalar(std::string text) {
    if (Begin() == static_cast<int>(steps_.size())) Found(std::move(text));
    return true;
  }
  bool StartContainer(bool isArray) {
    const int level = Begin();
    if (level < 0) {
      ++offPath_;
      return true;
    }
    if (level == static_cast<int>(steps_.size())) {
      containerAtPath = true;
      return false;
    }
    frames_.push_back({.isArray = isArray, .level = level});
    return true;
  }
  bool EndContainer() {
    if (offPath_ > 0) --offPath_;
    else if (!frames_.empty()) frames_.pop_back();
    return true;
  }

  const std::vector<Step>& steps_;
  std::vector<Frame> frames_;
  int offPath_ = 0;
  int anyLevel_ = -1;  // the step that stands for every element, or -1
};

// The same events handed to several readers.
struct FanOut {
  std::vector<PathReaderSax*> readers;

  template <typename Call>
  bool Each(Call call) {
    bool go = true;
    for (PathReaderSax* reader : readers) go = call(*reader) && go;
    return go;
  }
  bool null() { return Each([](PathReaderSax& r) { return r.null(); }); }
  bool boolean(bool value) { return Each([&](PathReaderSax& r) { return r.boolean(value); }); }
  bool number_integer(Json::number_integer_t value) { return Each([&](PathReaderSax& r) { return r.number_integer(value); }); }
  bool number_float(Json::number_float_t value, const std::string& text) {
    return Each([&](PathReaderSax& r) { return r.number_float(value, text); });
  }
  bool StringValue(std::string_view value) { return Each([&](PathReaderSax& r) { return r.StringValue(value); }); }
  bool start_object(std::size_t n) { return Each([&](PathReaderSax& r) { return r.start_object(n); }); }
  bool start_array(std::size_t n) { return Each([&](PathReaderSax& r) { return r.start_array(n); }); }
  bool Key(std::string_view name) { return Each([&](PathReaderSax& r) { return r.Key(name); }); }
  bool end_object() { return Each([](PathReaderSax& r) { return r.end_object(); }); }
  bool end_array() { return Each([](PathReaderSax& r) { return r.end_array(); }); }
};

// The everyday form of JSON read by hand for TextAt, into the same events: structure, literals, plain
// decimal numbers of up to 18 digits, strings of well-formed UTF-8 with the simple escapes and "\u" outside
// the surrogates. Anything else (and any error) is left to the parser: Run() is false then.
template <typename Events>
class PlainJsonScanner {
 public:
  PlainJsonScanner(std::string_view text, Events& events) : text_(text), events_(events) {}

  bool Run() {
    Blanks();
    if (at_ >= text_.size() || text_[at_] == '"') return false;  // nothing, or a top-level string
    if (!Value()) return false;
    Blanks();
    return at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Value() {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return Object();
      case '[': return Array();
      case '"': {
        std::string_view value;
        return String(value) && events_.StringValue(value);
      }
      case 't': return Literal("true") && events_.boolean(true);
      case 'f': return Literal("false") && events_.boolean(false);
      case 'n': return Literal("null") && events_.null();
      default: return Number();
    }
  }
  bool Object() {
    ++at_;
    if (!events_.start_object(0)) return false;
    Blanks();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return events_.end_object();
    }
    for (;;) {
      Blanks();
      std::string_view name;
      if (at_ >= text_.size() || text_[at_] != '"' || !String(name) || !events_.Key(name)) return false;
      Blanks();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      Blanks();
      if (!Value()) return false;
      Blanks();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') {
        ++at_;
        return events_.end_object();
      }
      if (text_[at_++] != ',') return false;
    }
  }
  bool Array() {
    ++at_;
    if (!events_.start_array(0)) return false;
    Blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return events_.end_array();
    }
    for (;;) {
      Blanks();
      if (!Value()) return false;
      Blanks();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') {
        ++at_;
        return events_.end_array();
      }
      if (text_[at_++] != ',') return false;
    }
  }
  // Only "-"? then "0" or up to 18 digits, and an optional fraction: such a number is always taken.
  bool Number() {
    const size_t start = at_;
    if (text_[at_] == '-') ++at_;
    const size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const size_t count = at_ - digits;
    if (count == 0 || count > 18 || (count > 1 && text_[digits] == '0')) return false;
    bool fraction = false;
    if (at_ < text_.size() && text_[at_] == '.') {
      fraction = true;
      const size_t first = ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == first || at_ - first > 18) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) return false;
    const std::string_view number = text_.substr(start, at_ - start);
    if (fraction) {
      double value = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      return error == std::errc() && end == number.data() + number.size() && events_.number_float(value, {});
    }
    if (number == "-0") return false;
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size() && events_.number_integer(value);
  }
  // A string at its opening quote; the value as a view of the text where it has no escape, else of scratch.
  bool String(std::string_view& value) {
    const size_t start = ++at_;
    bool escaped = false;
    for (;;) {
      if (at_ >= text_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escaped) scratch_.assign(text_.substr(start, at_ - start));
        escaped = true;
        if (!Escape()) return false;
        continue;
      }
      if (c < 0x80) {
        if (escaped) scratch_ += static_cast<char>(c);
        ++at_;
        continue;
      }
      const size_t from = at_;
      if (DecodeUtf8(text_, at_) == kInvalidCodePoint) return false;
      if (escaped) scratch_.append(text_.substr(from, at_ - from));
    }
    value = escaped ? std::string_view(scratch_) : text_.substr(start, at_ - start);
    ++at_;
    return true;
  }
  bool Escape() {
    if (at_ + 1 >= text_.size()) return false;
    const char e = text_[at_ + 1];
    at_ += 2;
    switch (e) {
      case '"': scratch_ += '"'; return true;
      case '\\': scratch_ += '\\'; return true;
      case '/': scratch_ += '/'; return true;
      case 'b': scratch_ += '\b'; return true;
      case 'f': scratch_ += '\f'; return true;
      case 'n': scratch_ += '\n'; return true;
      case 'r': scratch_ += '\r'; return true;
      case 't': scratch_ += '\t'; return true;
      case 'u': {
        const int unit = HexValue(text_, at_);
        if (unit < 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
        at_ += 4;
        AppendUtf8(scratch_, static_cast<char32_t>(unit));
        return true;
      }
      default: return false;
    }
  }

  std::string_view text_;
  Events& events_;
  size_t at_ = 0;
  std::string scratch_;
};

// ---- changes ------------------------------------------------------------------------------------------

// The parent of the last step of a root-relative path, with that step; parent is null for the root itself.
struct Slot {
  Json* parent = nullptr;
  Step last;
  int depth = 0;  // steps from the root
};

bool FindSlot(Json& root, std::string_view path, Slot& slot) {
  std::vector<Step> steps;
  if (!SplitPath(path, steps)) return false;
  slot.depth = static_cast<int>(steps.size());
  if (steps.empty()) return true;
  slot.last = steps.back();
  const Json* parent = &root;
  for (size_t k = 0; k + 1 < steps.size(); ++k) {
    parent = Child(*parent, steps[k]);
    if (parent == nullptr) return false;
  }
  slot.parent = const_cast<Json*>(parent);
  return true;
}

// Puts the value at the slot: a member of an object, or an element of an array (at most one past its end).
// The slot that a change of the path writes: the path read as reads resolve it, or, when that cannot take
// the value (no member da to hold it), the path with its "da" standing for the root.
bool FindChangeSlot(Json& root, std::string_view path, Slot& slot) {
  if (FindSlot(root, RelativePath(root, path), slot)) return true;
  slot = Slot{};
  return HasRootPrefix(path) && FindSlot(root, AfterRootPrefix(path), slot);
}

bool Assign(Json& root, const Slot& slot, Json value) {
  if (slot.depth + Depth(value) > kMaxDepth) return false;
  if (slot.parent == nullptr) {
    root = std::move(value);
    return true;
  }
  Json& parent = *slot.parent;
  if (slot.last.index < 0) {
    if (!parent.is_object()) return false;
    parent[std::string(slot.last.name)] = std::move(value);
    return true;
  }
  if (!parent.is_array()) return false;
  const size_t index = static_cast<size_t>(slot.last.index);
  if (index < parent.size()) {
    parent[index] = std::move(value);
  } else if (index == parent.size()) {
    parent.push_back(std::move(value));
  } else {
    return false;
  }
  return true;
}

bool Erase(const Slot& slot) {
  if (slot.parent == nullptr) return false;
  Json& parent = *slot.parent;
  if (slot.last.index < 0) {
    if (!parent.is_object()) return false;
    parent.erase(std::string(slot.last.name));
    return true;
  }
  if (!parent.is_array() || static_cast<size_t>(slot.last.index) >= parent.size()) return false;
  parent.erase(static_cast<size_t>(slot.last.index));
  return true;
}

Json* Target(Json& root, const Slot& slot) {
  if (slot.parent == nullptr) return &root;
  return const_cast<Json*>(Child(*slot.parent, slot.last));
}

// Arrays take the source's elements at their end; objects take the source's members, merging into members
// that are themselves objects or arrays.
void Merge(Json& target, const Json& source) {
  if (target.is_array()) {
    if (source.is_structured()) {
      for (const auto& element : source) target.push_back(element);
    }
    return;
  }
  if (!target.is_object() || !source.is_object()) return;
  for (const auto& [name, member] : source.items()) {
    const auto it = target.find(name);
    if (it != target.end() && it->is_structured() && member.is_structured()) {
      Merge(*it, member);
    } else {
      target[name] = member;
    }
  }
}

bool ParseNumberText(std::string_view text, double& number) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text.empty()) {
    number = 0;
    return true;
  }
  if (text.front() == '+') text.remove_prefix(1);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(number);
}

}  // namespace

// ---- JsonDocument -------------------------------------------------------------------------------------

JsonDocument::JsonDocument() : root_(std::make_unique<Json>(Json::object())) {}
JsonDocument::JsonDocument(std::unique_ptr<Json> root) : root_(std::move(root)) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other) : root_(std::make_unique<Json>(other.Root())) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) root_ = std::make_unique<Json>(other.Root());
  return *this;
}
JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;

Json& JsonDocument::Root() {
  if (!root_) root_ = std::make_unique<Json>();
  return *root_;
}

const Json& JsonDocument::Root() const {
  static const Json null_value;
  return root_ ? *root_ : null_value;
}

void JsonDocument::Reset() { root_ = std::make_unique<Json>(Json::object()); }

bool JsonDocument::Parse(std::string_view text, bool direct) {
  Json& root = Root();
  root = nullptr;
  Json value;
  if (!ParseValue(text, value)) return false;
  if (!direct && value.is_string()) {
    const std::string inner = value.get<std::string>();
    if (!ParseValue(inner, value)) return false;
  }
  root = std::move(value);
  return !root.is_null();
}

bool JsonDocument::Clear() {
  Reset();
  return true;
}

std::string JsonDocument::ToText() const { return JsonText(&Root()); }

bool JsonDocument::Set(std::string_view path, std::string_view value, bool asJson) {
  Json& root = Root();
  Slot slot;
  if (!FindChangeSlot(root, path, slot)) return false;
  if (!asJson) return Assign(root, slot, Json(HoldBackslashes(value)));
  Json* target = Target(root, slot);
  if (target != nullptr && target->is_object()) {
    if (value.empty()) return true;
    Json source;
    if (!ParseValue(value, source)) return false;
    if (!source.is_object()) return Assign(root, slot, std::move(source));
    if (slot.depth + Depth(source) > kMaxDepth) return false;
    Merge(*target, source);
    return true;
  }
  if (value.empty()) {
    if (target == nullptr) return true;
    if (slot.parent == nullptr) {
      root = nullptr;
      return true;
    }
    return Erase(slot);
  }
  Json source;
  if (!ParseValue(value, source)) return false;
  return Assign(root, slot, std::move(source));
}

bool JsonDocument::SetJson(std::string_view path, std::string_view json) {
  Json& root = Root();
  Slot slot;
  Json value;
  if (!FindChangeSlot(root, path, slot) || !ParseValue(json, value)) return false;
  return Assign(root, slot, std::move(value));
}

std::string JsonDocument::TextAt(std::string_view text, std::string_view path, bool direct) {
  std::vector<Step> steps;
  // The root itself, or a path whose "da" may stand for the root: the whole document decides.
  if (!SplitPath(path, steps)) return {};
  if (steps.empty() || HasRootPrefix(path)) {
    JsonDocument document;
    document.Parse(text, direct);
    return document.GetText(path);
  }
  std::string mended;
  if (!ParserText(text, mended)) return {};
  // The everyday form by hand; the parser where that is not sure.
  {
    PathReaderSax reader(steps);
    PlainJsonScanner<PathReaderSax> scanner(text, reader);
    if (scanner.Run()) return reader.text_;
    if (reader.containerAtPath) {
      JsonDocument document;
      document.Parse(text, direct);
      return document.GetText(path);
    }
  }
  PathReaderSax reader(steps);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.data(), text.data() + text.size(), &reader);
  } catch (...) {
    return {};
  }
  if (reader.containerAtPath) {
    JsonDocument document;
    document.Parse(text, direct);
    return document.GetText(path);
  }
  if (!parsed) return {};
  // A top-level string is read once more as JSON text.
  if (reader.rootString_) return direct ? std::string() : TextAt(*reader.rootString_, path, true);
  return reader.text_;
}

std::optional<JsonDocument::Reading> JsonDocument::ReadTexts(std::string_view text,
                                                             const std::vector<std::string_view>& paths,
                                                             std::string_view arrayPath, std::string_view memberPath) {
  std::vector<std::vector<Step>> steps(paths.size() + 1);
  for (size_t k = 0; k < paths.size(); ++k) {
    if (!SplitPath(paths[k], steps[k]) || steps[k].empty() || HasRootPrefix(paths[k])) return std::nullopt;
  }
  std::vector<Step>& element = steps.back();
  std::vector<Step> member;
  if (!SplitPath(arrayPath, element) || element.empty() || HasRootPrefix(arrayPath) || !SplitPath(memberPath, member))
    return std::nullopt;
  element.push_back({.anyIndex = true});
  element.insert(element.end(), member.begin(), member.end());
  std::string mended;
  if (!ParserText(text, mended)) return std::nullopt;
  std::vector<PathReaderSax> readers;
  readers.reserve(steps.size());
  FanOut fanOut;
  for (const std::vector<Step>& path : steps) fanOut.readers.push_back(&readers.emplace_back(path));
  PlainJsonScanner<FanOut> scanner(text, fanOut);
  if (!scanner.Run()) return std::nullopt;
  Reading reading;
  for (size_t k = 0; k < paths.size(); ++k) reading.texts.push_back(std::move(readers[k].text_));
  reading.elementTexts = std::move(readers.back().elementTexts_);
  return reading;
}

bool JsonDocument::ResolvePath(std::string& path) const {
  const Json& root = Root();
  const std::string relative(RelativePath(root, path));
  const Json* value = Find(root, relative);
  if (relative.empty()) {
    path = "da";
  } else if (relative[0] == '[') {
    path = "da" + relative;
  } else {
    path = "da." + relative;
  }
  return value != nullptr && !value->is_null();
}

bool JsonDocument::Exists(std::string_view path) const {
  const Json* value = Resolve(Root(), path);
  return value != nullptr && !value->is_null();
}

JsonKind JsonDocument::KindOf(std::string_view path) const {
  const Json* value = Resolve(Root(), path);
  if (value == nullptr) return JsonKind::Null;
  switch (value->type()) {
    case Json::value_t::null: return JsonKind::Null;
    case Json::value_t::boolean: return JsonKind::Boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return JsonKind::Number;
    case Json::value_t::object: return JsonKind::Object;
    case Json::value_t::array: return JsonKind::Array;
    case Json::value_t::string: return JsonKind::String;
    default: return JsonKind::Other;
  }
}

std::string JsonDocument::GetText(std::string_view path, bool asJson) const {
  return Text(Resolve(Root(), path), asJson);
}

int JsonDocument::MemberNames(std::vector<std::string>& names, std::string_view path) const {
  names.clear();
  const Json* value = Resolve(Root(), path);
  if (value == nullptr || !value->is_object()) return 0;
  for (const auto& [name, member] : value->items()) names.push_back(Unhold(name));
  return static_cast<int>(names.size());
}

int JsonDocument::Count(std::string_view path) const {
  const Json* value = Resolve(Root(), path);
  return value != nullptr && value->is_array() ? static_cast<int>(value->size()) : 0;
}

JsonDocument JsonDocument::SubDocument(std::string_view path) const {
  const Json* value = Resolve(Root(), path);
  return JsonDocument(value != nullptr ? std::make_unique<Json>(*value) : std::make_unique<Json>());
}

bool JsonDocument::Append(std::string_view value, std::string_view path, bool asJson, bool atFront) {
  Json& root = Root();
  Slot slot;
  if (!FindChangeSlot(root, path, slot)) return false;
  Json item;
  if (asJson) {
    if (!ParseValue(value, item)) return false;
  } else {
    item = std::string(value);
  }
  if (slot.depth + 1 + Depth(item) > kMaxDepth) return false;
  Json* target = Target(root, slot);
  if (target == nullptr || !target->is_array()) {
    if (!Assign(root, slot, Json::array())) return false;
    target = Target(root, slot);
  }
  if (atFront) {
    target->insert(target->begin(), std::move(item));
  } else {
    target->push_back(std::move(item));
  }
  return true;
}

JsonDocument JsonDocument::ElementDocument(int index, std::string_view path) const {
  const Json* array = Resolve(Root(), path);
  if (array == nullptr || !array->is_array() || index < 0 || static_cast<size_t>(index) >= array->size()) {
    return JsonDocument(std::make_unique<Json>());
  }
  return JsonDocument(std::make_unique<Json>((*array)[static_cast<size_t>(index)]));
}

std::string JsonDocument::ElementText(int index, std::string_view path, bool asJson) const {
  const Json* array = Resolve(Root(), path);
  if (array == nullptr || !array->is_array() || index < 0 || static_cast<size_t>(index) >= array->size()) return {};
  return Text(&(*array)[static_cast<size_t>(index)], asJson);
}

bool JsonDocument::SetElement(int index, std::string_view path, std::string_view value, bool asJson) {
  Json& root = Root();
  Json* array = const_cast<Json*>(Resolve(root, path));
  if (array == nullptr || !array->is_array() || index < 0 || static_cast<size_t>(index) > array->size()) return false;
  Json item;
  if (asJson) {
    if (!ParseValue(value, item)) return false;
  } else {
    item = std::string(value);
  }
  Slot slot;
  if (!FindChangeSlot(root, path, slot)) return false;
  if (slot.depth + 1 + Depth(item) > kMaxDepth) return false;
  if (static_cast<size_t>(index) == array->size()) {
    array->push_back(std::move(item));
  } else {
    (*array)[static_cast<size_t>(index)] = std::move(item);
  }
  return true;
}

bool JsonDocument::RemoveElement(int index, std::string_view path) {
  Json* array = const_cast<Json*>(Resolve(Root(), path));
  if (array == nullptr || !array->is_array() || index < 0 || static_cast<size_t>(index) >= array->size()) return false;
  array->erase(static_cast<size_t>(index));
  return true;
}

bool JsonDocument::Remove(std::string_view path) {
  Json& root = Root();
  Slot slot;
  return FindChangeSlot(root, path, slot) && Erase(slot);
}

bool JsonDocument::SetNumber(std::string_view path, double number) {
  Json& root = Root();
  Slot slot;
  return FindChangeSlot(root, path, slot) && Assign(root, slot, Json(number));
}

double JsonDocument::GetNumber(std::string_view path) const {
  const Json* value = Resolve(Root(), path);
  if (value == nullptr) return 0;
  if (value->is_number()) {
    const double number = value->get<double>();
    return std::isfinite(number) ? number : 0;
  }
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  double number = 0;
  if (value->is_string() && ParseNumberText(Unhold(value->get_ref<const std::string&>()), number)) return number;
  return 0;
}

std::string JsonDocument::GetJson(std::string_view path) const { return GetText(path, true); }

namespace {
void CollectLeaves(const Json& value, bool recursive, std::vector<std::string>& values) {
  for (const auto& child : value) {
    if (child.is_structured()) {
      if (recursive) CollectLeaves(child, recursive, values);
    } else if (child.is_string() || child.is_number() || child.is_boolean()) {
      values.push_back(PlainText(&child));
    }
  }
}
}  // namespace

int JsonDocument::LeafValues(std::vector<std::string>& values, std::string_view path, bool recursive) const {
  values.clear();
  const Json* value = Resolve(Root(), path);
  if (value != nullptr && value->is_structured()) CollectLeaves(*value, recursive, values);
  return static_cast<int>(values.size());
}

}  // namespace tessaloy
