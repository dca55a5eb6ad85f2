#include "support/css_selector.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "support/html_node.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

enum class Kind {
  Type, Id, Class, Attribute, FirstChild, LastChild, OnlyChild, NthChild, NthLastChild, FirstOfType, NthOfType,
  Root, Empty
};
enum class Operator { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

struct Simple {
  Kind kind = Kind::Type;
  bool negated = false;
  std::string name;  // element (lower case; empty for any), id, class or attribute name
  std::string value;
  Operator op = Operator::Exists;
  bool ignoreCase = false;
  long long a = 0;  // an+b
  long long b = 0;
};

struct Compound {
  std::vector<Simple> simples;  // empty for "*"
  char combinator = 0;          // how it relates to the compound before: ' ', '>', '+', '~'; 0 for the first
  bool last = false;            // the subject of its complex selector
};

struct Selector {
  std::vector<Compound> compounds;  // all complex selectors of the group, one after the other
  bool needsTypeCounts = false;     // some pseudo-class counts among siblings of a name
  bool needsTree = false;           // combinators or positions: matched in a pass over the tree
};

bool NeedsPosition(Kind kind) {
  return kind != Kind::Type && kind != Kind::Id && kind != Kind::Class && kind != Kind::Attribute;
}

bool NameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Selector> Parse() {
    if (ValidUtf8Prefix(text_) != text_.size()) return std::nullopt;
    Selector selector;
    SkipSpaces();
    std::vector<Written> written;  // of a group
    const bool grouped = text_.find(',') != std::string_view::npos;
    for (;;) {
      const size_t start = at_;
      const size_t compounds = selector.compounds.size();
      if (!Complex(selector)) return std::nullopt;
      if (grouped) written.push_back({text_.substr(start, at_ - start), compounds});
      SkipSpaces();
      if (AtEnd()) break;
      if (Peek() != ',') return std::nullopt;
      ++at_;
      SkipSpaces();
    }
    if (written.size() > 1) DropRepeats(selector, written);
    for (const Compound& compound : selector.compounds) {
      for (const Simple& simple : compound.simples) {
        if (simple.kind == Kind::FirstOfType || simple.kind == Kind::NthOfType) selector.needsTypeCounts = true;
        if (NeedsPosition(simple.kind)) selector.needsTree = true;
      }
      if (compound.combinator != 0) selector.needsTree = true;
    }
    return selector;
  }

 private:
  struct Written {
    std::string_view text;  // of one complex selector of the group
    size_t first;           // its first compound
  };

  // A complex selector written again in the group finds nothing more: dropped.
  static void DropRepeats(Selector& selector, const std::vector<Written>& written) {
    std::vector<size_t> order(written.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return written[x].text < written[y].text; });
    std::vector<bool> repeat(written.size(), false);
    bool any = false;
    for (size_t k = 1; k < order.size(); ++k) {
      if (written[order[k]].text == written[order[k - 1]].text) repeat[order[k]] = any = true;
    }
    if (!any) return;
    std::vector<Compound> kept;
    for (size_t k = 0; k < written.size(); ++k) {
      if (repeat[k]) continue;
      const size_t end = k + 1 < written.size() ? written[k + 1].first : selector.compounds.size();
      for (size_t c = written[k].first; c < end; ++c) kept.push_back(std::move(selector.compounds[c]));
    }
    selector.compounds = std::move(kept);
  }

  char Peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool AtEnd() const { return at_ >= text_.size(); }
  bool SkipSpaces() {
    const size_t start = at_;
    while (!AtEnd() && IsHtmlSpace(text_[at_])) ++at_;
    return at_ > start;
  }

  bool Ident(std::string& name) {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    if (!NameStart(Peek())) {
      at_ = start;
      return false;
    }
    while (!AtEnd() && NameChar(text_[at_])) ++at_;
    name.assign(text_.substr(start, at_ - start));
    return true;
  }

  bool Name(std::string& name) {
    const size_t start = at_;
    while (!AtEnd() && NameChar(text_[at_])) ++at_;
    name.assign(text_.substr(start, at_ - start));
    return at_ > start;
  }

  bool Complex(Selector& selector) {
    Compound first;
    if (!CompoundSelector(first)) return false;
    selector.compounds.push_back(std::move(first));
    for (;;) {
      const size_t save = at_;
      const bool spaced = SkipSpaces();
      char combinator = ' ';
      if (Peek() == '>' || Peek() == '+' || Peek() == '~') {
        combinator = Peek();
        ++at_;
        SkipSpaces();
      } else if (!spaced || AtEnd() || Peek() == ',') {
        at_ = save;
        break;
      }
      Compound next;
      next.combinator = combinator;
      if (!CompoundSelector(next)) return false;
      selector.compounds.push_back(std::move(next));
    }
    selector.compounds.back().last = true;
    return true;
  }

  bool CompoundSelector(Compound& compound) {
    bool any = false;
    if (Peek() == '*') {
      ++at_;
      any = true;
    } else {
      std::string name;
      if (Ident(name)) {
        compound.simples.push_back({.kind = Kind::Type, .name = AsciiLowerCopy(name)});
        any = true;
      }
    }
    for (;;) {
      const char c = Peek();
      if (c != '#' && c != '.' && c != '[' && c != ':') return any;
      Simple simple;
      if (!SimpleSelector(simple, true)) return false;
      compound.simples.push_back(std::move(simple));
      any = true;
    }
  }

  // One id, class, attribute or pseudo-class selector; inside :not() also a type or "*".
  bool SimpleSelector(Simple& simple, bool allowNot) {
    switch (Peek()) {
      case '#':
        ++at_;
        simple.kind = Kind::Id;
        return Name(simple.name);
      case '.':
        ++at_;
        simple.kind = Kind::Class;
        return Ident(simple.name);
      case '[': return AttributeSelector(simple);
      case ':': return Pseudo(simple, allowNot);
      default: return false;
    }
  }

  bool AttributeSelector(Simple& simple) {
    ++at_;
    simple.kind = Kind::Attribute;
    SkipSpaces();
    if (!Ident(simple.name)) return false;
    simple.name = AsciiLowerCopy(simple.name);
    SkipSpaces();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    const char c = Peek();
    if (c == '=') {
      simple.op = Operator::Equals;
      ++at_;
    } else if (Peek(1) == '=' && (c == '~' || c == '|' || c == '^' || c == '$' || c == '*')) {
      simple.op = c == '~' ? Operator::Includes : c == '|' ? Operator::DashMatch : c == '^' ? Operator::Prefix
                  : c == '$' ? Operator::Suffix : Operator::Substring;
      at_ += 2;
    } else {
      return false;
    }
    SkipSpaces();
    if (Peek() == '"' || Peek() == '\'') {
      const char quote = Peek();
      const size_t start = ++at_;
      while (!AtEnd() && text_[at_] != quote) {
        const char k = text_[at_];
        // Escapes are not read; a selector with one finds nothing rather than the wrong thing.
        if (k == '\\' || k == '\n' || k == '\r' || k == '\f' || k == '\0') return false;
        ++at_;
      }
      if (AtEnd()) return false;
      simple.value.assign(text_.substr(start, at_ - start));
      ++at_;
    } else if (!Ident(simple.value)) {
      return false;
    }
    const bool spaced = SkipSpaces();
    if ((Peek() == 'i' || Peek() == 'I') && (spaced || text_[at_ - 1] == '"' || text_[at_ - 1] == '\'')) {
      simple.ignoreCase = true;
      ++at_;
      SkipSpaces();
    }
    if (Peek() != ']') return false;
    ++at_;
    return true;
  }

  bool Pseudo(Simple& simple, bool allowNot) {
    ++at_;
    std::string name;
    if (!Ident(name)) return false;
    name = AsciiLowerCopy(name);
    if (Peek() != '(') {
      static const std::pair<const char*, Kind> plain[] = {
          {"first-child", Kind::FirstChild}, {"last-child", Kind::LastChild}, {"only-child", Kind::OnlyChild},
          {"first-of-type", Kind::FirstOfType}, {"root", Kind::Root}, {"empty", Kind::Empty}};
      for (const auto& [word, kind] : plain) {
        if (name == word) {
          simple.kind = kind;
          return true;
        }
      }
      return false;
    }
    ++at_;
    SkipSpaces();
    if (name == "not") {
      if (!allowNot) return false;
      if (Peek() == '*') {
        ++at_;
        simple.kind = Kind::Type;  // with no name: any element
      } else {
        std::string type;
        if (Ident(type)) {
          simple.kind = Kind::Type;
          simple.name = AsciiLowerCopy(type);
        } else if (!SimpleSelector(simple, false)) {
          return false;
        }
      }
      simple.negated = true;
    } else if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type") {
      simple.kind = name == "nth-child" ? Kind::NthChild : name == "nth-last-child" ? Kind::NthLastChild
                                                                                    : Kind::NthOfType;
      if (!AnPlusB(simple)) return false;
    } else {
      return false;
    }
    SkipSpaces();
    if (Peek() != ')') return false;
    ++at_;
    return true;
  }

  // Any number of digits. Numbers stop growing at kNumberLimit, far beyond any position in a page and
  // far from overflow in the arithmetic of the match.
  static constexpr long long kNumberLimit = 1'000'000'000'000'000;
  bool Digits(long long& number) {
    const size_t start = at_;
    number = 0;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') {
      const int digit = text_[at_] - '0';
      number = number <= (kNumberLimit - digit) / 10 ? number * 10 + digit : kNumberLimit;
      ++at_;
    }
    return at_ > start;
  }

  bool AnPlusB(Simple& simple) {
    const size_t start = at_;
    std::string word;
    if (Ident(word)) {
      word = AsciiLowerCopy(word);
      if (word == "odd" || word == "even") {
        simple.a = 2;
        simple.b = word == "odd" ? 1 : 0;
        return true;
      }
      at_ = start;
    }
    long long sign = 1;
    if (Peek() == '+' || Peek() == '-') {
      sign = Peek() == '-' ? -1 : 1;
      ++at_;
    }
    long long a = 1;
    const bool hasDigits = !AtEnd() && text_[at_] >= '0' && text_[at_] <= '9';
    if (hasDigits && !Digits(a)) return false;
    if (Peek() != 'n' && Peek() != 'N') {
      if (!hasDigits) return false;
      simple.a = 0;
      simple.b = sign * a;
      return true;
    }
    ++at_;
    simple.a = sign * a;
    simple.b = 0;
    const size_t save = at_;
    SkipSpaces();
    if (Peek() == '+' || Peek() == '-') {
      const long long bSign = Peek() == '-' ? -1 : 1;
      ++at_;
      SkipSpaces();
      long long b = 0;
      if (!Digits(b)) return false;
      simple.b = bSign * b;
      return true;
    }
    at_ = save;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool MatchesAnPlusB(long long a, long long b, long long index) {
  if (a == 0) return index == b;
  const long long steps = index - b;
  // A whole number of steps, none or forwards: the sign settles most without a division.
  return steps == 0 || ((steps > 0) == (a > 0) && steps % a == 0);
}

bool WordListHas(std::string_view list, std::string_view word, bool ignoreCase) {
  for (const std::string_view item : SplitAtSpaces(list)) {
    if (ignoreCase ? EqualsNoCase(item, word) : item == word) return true;
  }
  return false;
}

bool AttributeMatches(const Simple& simple, std::string_view actual) {
  const std::string_view value = simple.value;
  const bool fold = simple.ignoreCase;
  const auto equals = [fold](std::string_view x, std::string_view y) { return fold ? EqualsNoCase(x, y) : x == y; };
  switch (simple.op) {
    case Operator::Exists: return true;
    case Operator::Equals: return equals(actual, value);
    case Operator::Includes:
      return !value.empty() && value.find_first_of(" \t\n\r\f") == std::string_view::npos &&
             WordListHas(actual, value, fold);
    case Operator::DashMatch:
      return equals(actual, value) ||
             (actual.size() > value.size() && actual[value.size()] == '-' &&
              equals(actual.substr(0, value.size()), value));
    case Operator::Prefix:
      return !value.empty() && actual.size() >= value.size() &&
             equals(actual.substr(0, value.size()), value);
    case Operator::Suffix:
      return !value.empty() && actual.size() >= value.size() &&
             equals(actual.substr(actual.size() - value.size()), value);
    case Operator::Substring:
      return !value.empty() && (fold ? FindNoCase(actual, value) : actual.find(value)) != std::string_view::npos;
  }
  return false;
}

// Where an element stands among its parent's element children.
struct Position {
  long long index = 0;      // from 1
  long long total = 0;      // element children of the parent (counted only when needed)
  long long typeIndex = 0;  // among siblings of its name, from 1 (counted only when needed)
  bool parentIsDocument = false;
};

bool IsEmptyElement(const xmlNode* element) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return false;
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr &&
        child->content[0] != '\0') {
      return false;
    }
  }
  return true;
}

// The element's name is that name (lower case), in any case; compared in place, the first byte
// settles most.
bool SameName(const xmlNode* element, const std::string& name) {
  const auto* own = reinterpret_cast<const char*>(element->name);
  if (own == nullptr) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    if (own[k] == '\0' || AsciiLower(own[k]) != name[k]) return false;
  }
  return own[name.size()] == '\0';
}

bool AttributeSimpleMatches(const Simple& simple, const xmlNode* element) {
  if (element->properties == nullptr) return false;
  std::string_view value;
  std::string scratch;
  switch (simple.kind) {
    case Kind::Id: return AttributeText(element, "id", value, scratch) && value == simple.name;
    case Kind::Class: return AttributeText(element, "class", value, scratch) && WordListHas(value, simple.name, false);
    default: return AttributeText(element, simple.name, value, scratch) && AttributeMatches(simple, value);
  }
}

bool SimpleMatches(const Simple& simple, const xmlNode* element, const Position& position) {
  bool result = false;
  switch (simple.kind) {
    case Kind::Type: result = simple.name.empty() || SameName(element, simple.name); break;
    case Kind::Id:
    case Kind::Class:
    case Kind::Attribute: result = AttributeSimpleMatches(simple, element); break;
    case Kind::FirstChild: result = position.index == 1; break;
    case Kind::LastChild: result = position.index == position.total; break;
    case Kind::OnlyChild: result = position.total == 1; break;
    case Kind::NthChild: result = MatchesAnPlusB(simple.a, simple.b, position.index); break;
    case Kind::NthLastChild: result = MatchesAnPlusB(simple.a, simple.b, position.total - position.index + 1); break;
    case Kind::FirstOfType: result = position.typeIndex == 1; break;
    case Kind::NthOfType: result = MatchesAnPlusB(simple.a, simple.b, position.typeIndex); break;
    case Kind::Root: result = position.parentIsDocument; break;
    case Kind::Empty: result = IsEmptyElement(element); break;
  }
  return result != simple.negated;
}

bool CompoundMatches(const Compound& compound, const xmlNode* element, const Position& position) {
  for (const Simple& simple : compound.simples) {
    if (!SimpleMatches(simple, element, position)) return false;
  }
  return true;
}

bool IsAttributeKind(Kind kind) { return kind == Kind::Id || kind == Kind::Class || kind == Kind::Attribute; }

}  // namespace

bool IsSupportedSelector(std::string_view selector) { return Parser(selector).Parse().has_value(); }

ElementIndex::ElementIndex(xmlNode* document) {
  // Document order, iteratively.
  xmlNode* node = document == nullptr ? nullptr : document->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      const auto at = static_cast<uint32_t>(elements_.size());
      if (node->properties != nullptr) withAnyAttribute_.push_back(at);
      elements_.push_back(node);
      node->_private = reinterpret_cast<void*>(static_cast<uintptr_t>(at) + 1);
      const xmlNode* parent = node->parent;
      parents_.push_back(parent != nullptr && parent->type == XML_ELEMENT_NODE ? IndexOf(parent) : kNone);
      const xmlNode* before = node->prev;
      while (before != nullptr && before->type != XML_ELEMENT_NODE) before = before->prev;
      previousSiblings_.push_back(before != nullptr ? IndexOf(before) : kNone);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == document) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
}

void ElementIndex::CountNames() {
  if (nameIds_.size() == elements_.size()) return;
  nameIds_.reserve(elements_.size());
  // Pages repeat a few names over and over (rows and cells, nested runs of two tags): the last few
  // names met spare the table.
  struct Recent {
    std::string_view name;
    uint32_t id = kNone;
  } recent[4];
  size_t oldest = 0;
  for (const xmlNode* element : elements_) {
    // The parser writes names in lower case: they serve as they are, a copy only for any other.
    std::string_view name = NodeName(element);
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      name = lowerCaseNames_.emplace_back(AsciiLowerCopy(name));
    }
    const auto seen = std::find_if(std::begin(recent), std::end(recent),
                                   [&](const Recent& r) { return r.id != kNone && r.name == name; });
    if (seen != std::end(recent)) {
      nameIds_.push_back(seen->id);
      continue;
    }
    const uint32_t id = names_.try_emplace(name, static_cast<uint32_t>(names_.size())).first->second;
    recent[oldest] = {name, id};
    oldest = (oldest + 1) % std::size(recent);
    nameIds_.push_back(id);
  }
}

const std::vector<uint32_t>& ElementIndex::NameIds() {
  CountNames();
  return nameIds_;
}

size_t ElementIndex::NameCount() {
  CountNames();
  return names_.size();
}

uint32_t ElementIndex::NameIdOf(const std::string& lowerCaseName) {
  CountNames();
  const auto found = names_.find(lowerCaseName);
  return found == names_.end() ? kNone : found->second;
}

uint32_t ElementIndex::IndexOf(const xmlNode* element) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element->_private) - 1);
}

const std::vector<ElementIndex::Place>& ElementIndex::Places(bool withTypes) {
  const size_t count = elements_.size();
  if (places_.size() != count) {
    places_.assign(count, Place{});
    // Document order puts the previous sibling first; the last child's index is its parent's total.
    std::vector<uint32_t> children(count + 1, 0);  // per parent, the document last
    for (size_t e = 0; e < count; ++e) {
      const uint32_t before = previousSiblings_[e];
      places_[e].index = before == kNone ? 1 : places_[before].index + 1;
      children[parents_[e] == kNone ? count : parents_[e]] = places_[e].index;
    }
    for (size_t e = 0; e < count; ++e) places_[e].total = children[parents_[e] == kNone ? count : parents_[e]];
  }
  if (withTypes && !typesCounted_) {
    // Each parent's element children in order (the document's too), counted by name number; the counts
    // of one parent's names are cleared before the next parent.
    CountNames();
    std::vector<uint32_t> firstChild(count + 1, kNone);  // per parent, the document last
    std::vector<uint32_t> nextSibling(count, kNone);
    for (size_t e = 0; e < count; ++e) {
      const uint32_t before = previousSiblings_[e];
      if (before == kNone) firstChild[parents_[e] == kNone ? count : parents_[e]] = static_cast<uint32_t>(e);
      else nextSibling[before] = static_cast<uint32_t>(e);
    }
    std::vector<uint32_t> ofName(names_.size(), 0);
    for (const uint32_t first : firstChild) {
      for (uint32_t child = first; child != kNone; child = nextSibling[child]) {
        places_[child].typeIndex = ++ofName[nameIds_[child]];
      }
      for (uint32_t child = first; child != kNone; child = nextSibling[child]) ofName[nameIds_[child]] = 0;
    }
    typesCounted_ = true;
  }
  return places_;
}

const std::vector<uint32_t>& ElementIndex::WithAttribute(const std::string& name) {
  const auto known = withAttribute_.find(name);
  if (known != withAttribute_.end()) return known->second;
  std::vector<uint32_t>& found = withAttribute_[name];
  for (const uint32_t k : withAnyAttribute_) {
    if (FindAttribute(elements_[k], name) != nullptr) found.push_back(k);
  }
  return found;
}

namespace {

size_t IndexOf(const xmlNode* element) { return ElementIndex::IndexOf(element); }

// The range of the index below the scope: its descendants follow it, up to the first element after it.
std::pair<size_t, size_t> DescendantRange(xmlNode* scope, const std::vector<xmlNode*>& elements) {
  if (scope->type == XML_HTML_DOCUMENT_NODE || scope->type == XML_DOCUMENT_NODE) return {0, elements.size()};
  if (scope->type != XML_ELEMENT_NODE || scope->_private == nullptr) return {0, 0};
  const size_t begin = IndexOf(scope) + 1;
  for (const xmlNode* node = scope; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) {
    for (const xmlNode* next = node->next; next != nullptr; next = next->next) {
      if (next->type == XML_ELEMENT_NODE) return {begin, IndexOf(next)};
    }
  }
  return {begin, elements.size()};
}

// The name of an attribute every match must carry, when the compound names one.
const std::string* RequiredAttribute(const Compound& compound) {
  static const std::string id = "id";
  static const std::string classes = "class";
  for (const Simple& simple : compound.simples) {
    if (simple.negated) continue;
    if (simple.kind == Kind::Attribute) return &simple.name;
    if (simple.kind == Kind::Id) return &id;
    if (simple.kind == Kind::Class) return &classes;
  }
  return nullptr;
}

// Selectors without combinators or positions, over the index.
std::vector<xmlNode*> SelectFromIndex(xmlNode* scope, const Selector& selector, ElementIndex& index) {
  const std::vector<xmlNode*>& elements = index.Elements();
  const auto [begin, end] = DescendantRange(scope, elements);
  std::vector<uint32_t> hits;
  const Position none;
  for (const Compound& compound : selector.compounds) {
    if (const std::string* attribute = RequiredAttribute(compound)) {
      const std::vector<uint32_t>& candidates = index.WithAttribute(*attribute);
      for (auto k = std::lower_bound(candidates.begin(), candidates.end(), begin);
           k != candidates.end() && *k < end; ++k) {
        if (CompoundMatches(compound, elements[*k], none)) hits.push_back(*k);
      }
    } else {
      for (size_t k = begin; k < end; ++k) {
        if (CompoundMatches(compound, elements[k], none)) hits.push_back(static_cast<uint32_t>(k));
      }
    }
  }
  if (selector.compounds.size() > 1) {
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  }
  std::vector<xmlNode*> found;
  found.reserve(hits.size());
  for (const uint32_t k : hits) found.push_back(elements[k]);
  return found;
}

}  // namespace

namespace {

// Selectors with combinators or positions: one pass over the elements in document order, which puts
// every parent and previous sibling before the element. Per element it keeps three masks of one bit per
// compound: matched (bit j: the compounds of its complex selector up to j match with this element as the
// subject of j), the same OR'd over the element and its ancestors, and OR'd over the element and its
// previous siblings. So each element looks only at its parent and its previous sibling, whatever the
// depth or width of the tree. A pass takes 63 compounds; a longer group takes more passes, the top bit
// carrying over the match of the compound before the pass to the first one of it.
// The type every match of the compound has, when it names one.
const Simple* TypeOf(const Compound& compound) {
  for (const Simple& simple : compound.simples) {
    if (simple.kind == Kind::Type && !simple.negated && !simple.name.empty()) return &simple;
  }
  return nullptr;
}

// What is left to check of a compound once the element's name has passed the filter by name: the simples
// that read only where the element stands (its position, :root, :empty, :not() of a type) and those that
// read its attributes.
struct Checks {
  const Compound* compound = nullptr;
  const Simple* type = nullptr;  // the one the filter by name has settled
  bool readsStanding = false;
  bool readsAttributes = false;
  bool needsAttributes = false;  // some simple asks for an attribute: no element without any matches

  bool IsStanding(const Simple& simple) const { return &simple != type && !IsAttributeKind(simple.kind); }
  bool IsAttribute(const Simple& simple) const { return IsAttributeKind(simple.kind); }

  template <bool (Checks::*kOfPart)(const Simple&) const>
  bool Matches(const xmlNode* element, const Position& position) const {
    for (const Simple& simple : compound->simples) {
      if ((this->*kOfPart)(simple) && !SimpleMatches(simple, element, position)) return false;
    }
    return true;
  }
  bool StandingMatches(const xmlNode* element, const Position& position) const {
    return Matches<&Checks::IsStanding>(element, position);
  }
  bool AttributesMatch(const xmlNode* element, const Position& position) const {
    return Matches<&Checks::IsAttribute>(element, position);
  }
};

Checks ChecksOf(const Compound& compound, const Simple* type) {
  Checks checks{.compound = &compound, .type = type};
  for (const Simple& simple : compound.simples) {
    if (checks.IsAttribute(simple)) {
      checks.readsAttributes = true;
      if (!simple.negated) checks.needsAttributes = true;
    } else if (checks.IsStanding(simple)) {
      checks.readsStanding = true;
    }
  }
  return checks;
}

class TreeMatcher {
 public:
  TreeMatcher(const Selector& selector, ElementIndex& index) : selector_(selector), index_(index) {}

  // Marks found[k - begin] for the elements k in [begin, end) that match.
  void Run(size_t begin, size_t end, std::vector<uint8_t>& found) {
    const std::vector<Compound>& compounds = selector_.compounds;
    places_ = NeedsPlaces() ? &index_.Places(selector_.needsTypeCounts) : nullptr;
    std::vector<uint8_t> carryIn;
    std::vector<uint8_t> carryOut;
    for (size_t first = 0; first < compounds.size(); first += kPassCompounds) {
      const size_t last = std::min(compounds.size(), first + kPassCompounds);
      const bool carriesOut = last < compounds.size() && compounds[last].combinator != 0;
      if (carriesOut) carryOut.assign(end, 0);
      Pass(first, last, begin, end, compounds[first].combinator != 0 ? &carryIn : nullptr,
           carriesOut ? &carryOut : nullptr, found);
      carryIn.swap(carryOut);
    }
  }

 private:
  static constexpr size_t kPassCompounds = 63;
  static constexpr uint64_t kCarryBit = uint64_t{1} << 63;

  bool NeedsPlaces() const {
    for (const Compound& compound : selector_.compounds) {
      for (const Simple& simple : compound.simples) {
        if (NeedsPosition(simple.kind) && simple.kind != Kind::Root && simple.kind != Kind::Empty) return true;
      }
    }
    return false;
  }

  void Pass(size_t first, size_t last, size_t begin, size_t end, const std::vector<uint8_t>* carryIn,
            std::vector<uint8_t>* carryOut, std::vector<uint8_t>& found) {
    const std::vector<Compound>& compounds = selector_.compounds;
    const std::vector<xmlNode*>& elements = index_.Elements();
    const std::vector<uint32_t>& parents = index_.Parents();
    const std::vector<uint32_t>& previous = index_.PreviousSiblings();
    standing_ = Standing{};
    standingChecked_ = standingPassed_ = 0;
    uint64_t subjects = 0;
    for (size_t k = first; k < last; ++k) {
      if (compounds[k].last) subjects |= uint64_t{1} << (k - first);
    }
    const uint64_t lastBit = uint64_t{1} << (last - first - 1);
    // Which compounds an element is tried against, as masks: those that start a complex selector, and
    // per combinator those whose compound before matched at the neighbour it names (bit j - 1 of the
    // neighbour's mask for compound j, the carried bit for the first one of the pass); of those, only
    // the ones without a type or of the element's own name.
    uint64_t starts = 0;
    uint64_t byCombinator[4] = {};  // ancestors, parent, previous sibling, earlier siblings
    int carrySlot = -1;
    uint64_t untyped = 0;
    std::vector<uint64_t> typed(index_.NameCount(), 0);  // per name id
    uint64_t settled = 0;           // nothing left to check once the name passed
    uint64_t needsAttributes = 0;   // no match on an element without attributes
    uint64_t readsAttributes = 0;   // some check of attributes, to make on elements with any
    uint64_t readsStanding = 0;     // some check of where the element stands
    bool readsName = false;         // some :not() of a type among those
    bool readsEmpty = false;
    // Per attribute name some compounds require, those compounds: an element without it is no candidate.
    std::pair<const std::string*, uint64_t> requiredOf[kPassCompounds];
    size_t requiredCount = 0;
    for (size_t k = first; k < last; ++k) {
      const uint64_t bit = uint64_t{1} << (k - first);
      const char combinator = compounds[k].combinator;
      const int slot = combinator == ' ' ? 0 : combinator == '>' ? 1 : combinator == '+' ? 2 : 3;
      if (combinator == 0) starts |= bit;
      else if (k == first) carrySlot = slot;
      else byCombinator[slot] |= bit;
      const Simple* type = TypeOf(compounds[k]);
      if (type == nullptr) {
        untyped |= bit;
      } else {
        const uint32_t id = index_.NameIdOf(type->name);
        if (id != ElementIndex::kNone) typed[id] |= bit;  // else no element can match it
      }
      const Checks checks = ChecksOf(compounds[k], type);
      if (const std::string* name = RequiredAttribute(compounds[k])) {
        const auto known = std::find_if(requiredOf, requiredOf + requiredCount, [&](const auto& r) { return *r.first == *name; });
        if (known == requiredOf + requiredCount) requiredOf[requiredCount++] = {name, bit};
        else known->second |= bit;
      }
      if (!checks.readsStanding && !checks.readsAttributes) settled |= bit;
      if (checks.needsAttributes) needsAttributes |= bit;
      if (checks.readsAttributes) readsAttributes |= bit;
      if (checks.readsStanding) readsStanding |= bit;
      for (const Simple& simple : compounds[k].simples) {
        if (!checks.IsStanding(simple)) continue;
        if (simple.kind == Kind::Type) readsName = true;
        if (simple.kind == Kind::Empty) readsEmpty = true;
      }
      checks_[k - first] = checks;
    }
    const std::vector<uint32_t>& nameIds = index_.NameIds();
    // Reused from query to query: a deep page's masks are megabytes.
    std::vector<uint64_t>& masks = index_.Scratch();
    masks.resize(3 * end);
    uint64_t* matchedOf = masks.data();
    uint64_t* ancestorsOf = matchedOf + end;  // the element and its ancestors
    uint64_t* siblingsOf = ancestorsOf + end;  // the element and its previous siblings
    for (size_t e = 0; e < end; ++e) {
      const uint32_t parent = parents[e];
      const uint32_t before = previous[e];
      const bool hasParent = parent != ElementIndex::kNone;
      const bool hasBefore = before != ElementIndex::kNone;
      const uint64_t context[] = {hasParent ? ancestorsOf[parent] : 0, hasParent ? matchedOf[parent] : 0,
                                  hasBefore ? matchedOf[before] : 0, hasBefore ? siblingsOf[before] : 0};
      uint64_t matched = carryIn != nullptr && (*carryIn)[e] != 0 ? kCarryBit : 0;
      uint64_t candidates = starts;
      for (int slot = 0; slot < 4; ++slot) candidates |= (context[slot] << 1) & byCombinator[slot];
      if (carrySlot >= 0) candidates |= context[carrySlot] >> 63;
      candidates &= untyped | typed[nameIds[e]];
      matched |= candidates & settled;
      candidates &= ~settled;
      // Without attributes, the checks of attributes are settled: those that ask for one fail, the
      // :not() of one pass.
      const xmlNode* element = elements[e];
      const bool bare = candidates != 0 && element->properties == nullptr;
      if (bare) {
        candidates &= ~needsAttributes;
        matched |= candidates & ~readsStanding;
        candidates &= readsStanding;
      } else if ((candidates & needsAttributes) != 0) {
        for (const auto& [name, bits] : std::span(requiredOf, requiredCount)) {
          if ((candidates & bits) != 0 && FindAttribute(element, *name) == nullptr) candidates &= ~bits;
        }
      }
      if (candidates != 0) {
        const Position position = PositionOf(e, parent);
        // The checks of where an element stands give the same for the next element that stands alike
        // (deep pages are runs of first and only children): kept until the standing changes.
        if ((candidates & readsStanding) != 0) {
          const Standing standing{position.index, position.total, position.typeIndex, position.parentIsDocument,
                                  readsName ? nameIds[e] : 0, readsEmpty && IsEmptyElement(element)};
          if (!(standing == standing_)) {
            standing_ = standing;
            standingChecked_ = standingPassed_ = 0;
          }
        }
        // What was checked at this standing settles its compounds but for their checks of attributes.
        const uint64_t readsAttributesHere = bare ? 0 : readsAttributes;
        candidates &= ~(standingChecked_ & ~standingPassed_);
        const uint64_t known = candidates & standingChecked_ & ~readsAttributesHere;
        matched |= known;
        candidates &= ~known;
        for (; candidates != 0; candidates &= candidates - 1) {
          const int j = std::countr_zero(candidates);
          const uint64_t bit = uint64_t{1} << j;
          if ((readsStanding & bit) != 0) {
            if ((standingChecked_ & bit) == 0) {
              standingChecked_ |= bit;
              if (checks_[j].StandingMatches(element, position)) standingPassed_ |= bit;
            }
            if ((standingPassed_ & bit) == 0) continue;
          }
          if ((readsAttributesHere & bit) != 0 && !checks_[j].AttributesMatch(element, position)) continue;
          matched |= bit;
        }
      }
      matchedOf[e] = matched;
      ancestorsOf[e] = context[0] | matched;
      siblingsOf[e] = context[3] | matched;
      if (e >= begin && (matched & subjects) != 0) found[e - begin] = 1;
      if (carryOut != nullptr && (matched & lastBit) != 0) (*carryOut)[e] = 1;
    }
  }

  Position PositionOf(size_t element, uint32_t parent) const {
    Position position;
    position.parentIsDocument = parent == ElementIndex::kNone;
    if (places_ != nullptr) {
      const ElementIndex::Place& place = (*places_)[element];
      position.index = place.index;
      position.total = place.total;
      position.typeIndex = place.typeIndex;
    }
    return position;
  }

  const Selector& selector_;
  ElementIndex& index_;
  const std::vector<ElementIndex::Place>* places_ = nullptr;
  Checks checks_[kPassCompounds];  // per compound of the pass
  // Where the last element checked stands, and the compounds whose checks of it were made, and passed.
  struct Standing {
    long long index = -1, total = -1, typeIndex = -1;
    bool parentIsDocument = false;
    uint32_t nameId = 0;
    bool empty = false;
    bool operator==(const Standing&) const = default;
  };
  Standing standing_;
  uint64_t standingChecked_ = 0;
  uint64_t standingPassed_ = 0;
};

}  // namespace

std::vector<xmlNode*> SelectElements(xmlNode* scope, std::string_view selector, ElementIndex* index) {
  std::vector<xmlNode*> found;
  if (scope == nullptr || scope->doc == nullptr) return found;
  const std::optional<Selector> parsed = Parser(selector).Parse();
  if (!parsed) return found;
  std::unique_ptr<ElementIndex> own;
  if (index == nullptr) {
    own = std::make_unique<ElementIndex>(reinterpret_cast<xmlNode*>(scope->doc));
    index = own.get();
  }
  if (!parsed->needsTree) return SelectFromIndex(scope, *parsed, *index);
  const std::vector<xmlNode*>& elements = index->Elements();
  const auto [begin, end] = DescendantRange(scope, elements);
  if (begin >= end) return found;
  std::vector<uint8_t> hits(end - begin, 0);
  TreeMatcher(*parsed, *index).Run(begin, end, hits);
  for (size_t k = begin; k < end; ++k) {
    if (hits[k - begin] != 0) found.push_back(elements[k]);
  }
  return found;
}

}  // namespace tessaloy
