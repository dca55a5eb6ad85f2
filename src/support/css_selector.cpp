#include "support/css_selector.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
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

// Each compound has one bit in the masks the matcher keeps per element.
constexpr size_t kMaxCompounds = 64;

struct Selector {
  std::vector<Compound> compounds;  // all complex selectors of the group, one after the other
  bool needsTotals = false;         // some pseudo-class counts from the end
  bool needsTypeCounts = false;
  bool needsTree = false;           // combinators or positions: matched in a walk of the tree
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
    for (;;) {
      if (!Complex(selector)) return std::nullopt;
      SkipSpaces();
      if (AtEnd()) break;
      if (Peek() != ',') return std::nullopt;
      ++at_;
      SkipSpaces();
    }
    if (selector.compounds.size() > kMaxCompounds) return std::nullopt;
    for (const Compound& compound : selector.compounds) {
      for (const Simple& simple : compound.simples) {
        if (simple.kind == Kind::LastChild || simple.kind == Kind::OnlyChild || simple.kind == Kind::NthLastChild) {
          selector.needsTotals = true;
        }
        if (simple.kind == Kind::FirstOfType || simple.kind == Kind::NthOfType) selector.needsTypeCounts = true;
        if (NeedsPosition(simple.kind)) selector.needsTree = true;
      }
      if (compound.combinator != 0) selector.needsTree = true;
    }
    return selector;
  }

 private:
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
      if (selector.compounds.size() > kMaxCompounds) return false;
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

  // Up to nine digits: the numbers stay far from overflow in the arithmetic of the match.
  bool Digits(long long& number) {
    const size_t start = at_;
    number = 0;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (at_ - start < 9) number = number * 10 + (text_[at_] - '0');
      ++at_;
    }
    return at_ > start && at_ - start <= 9;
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
  return steps % a == 0 && steps / a >= 0;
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

bool SimpleMatches(const Simple& simple, const xmlNode* element, const Position& position) {
  bool result = false;
  std::string_view value;
  std::string scratch;
  switch (simple.kind) {
    case Kind::Type: result = simple.name.empty() || EqualsNoCase(NodeName(element), simple.name); break;
    case Kind::Id: result = AttributeText(element, "id", value, scratch) && value == simple.name; break;
    case Kind::Class:
      result = AttributeText(element, "class", value, scratch) && WordListHas(value, simple.name, false);
      break;
    case Kind::Attribute:
      result = AttributeText(element, simple.name, value, scratch) && AttributeMatches(simple, value);
      break;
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

// One open node of the walk. The masks hold one bit per compound: bit k of matched says that the
// compounds of its complex selector up to k match with this element as the subject of compound k.
struct Frame {
  xmlNode* node = nullptr;
  xmlNode* nextChild = nullptr;
  uint64_t matched = 0;
  uint64_t ancestorsMatched = 0;  // OR of matched over the strict ancestors
  uint64_t lastChildMatched = 0;  // matched of the previous element child
  uint64_t childrenMatched = 0;   // OR of matched over the element children so far
  long long childCount = 0;
  long long childTotal = 0;
  std::unique_ptr<std::unordered_map<std::string_view, long long>> typeCounts;
};

long long CountElementChildren(const xmlNode* node) {
  long long count = 0;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) ++count;
  }
  return count;
}

}  // namespace

bool IsSupportedSelector(std::string_view selector) { return Parser(selector).Parse().has_value(); }

ElementIndex::ElementIndex(xmlNode* document) {
  // Document order, iteratively.
  xmlNode* node = document == nullptr ? nullptr : document->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      if (node->properties != nullptr) withAnyAttribute_.push_back(static_cast<uint32_t>(elements_.size()));
      elements_.push_back(node);
      node->_private = reinterpret_cast<void*>(static_cast<uintptr_t>(elements_.size()));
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

size_t IndexOf(const xmlNode* element) { return reinterpret_cast<uintptr_t>(element->_private) - 1; }

// The range of the index below the scope: its descendants follow it, up to the first element after it.
std::pair<size_t, size_t> DescendantRange(xmlNode* scope, const std::vector<xmlNode*>& elements) {
  if (scope->type == XML_HTML_DOCUMENT_NODE || scope->type == XML_DOCUMENT_NODE) return {0, elements.size()};
  if (scope->type != XML_ELEMENT_NODE) return {0, 0};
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

std::vector<xmlNode*> SelectElements(xmlNode* scope, std::string_view selector, ElementIndex* index) {
  std::vector<xmlNode*> found;
  if (scope == nullptr || scope->doc == nullptr) return found;
  const std::optional<Selector> parsed = Parser(selector).Parse();
  if (!parsed) return found;
  const std::vector<Compound>& compounds = parsed->compounds;
  if (!parsed->needsTree && index != nullptr) return SelectFromIndex(scope, *parsed, *index);
  uint64_t subjects = 0;
  for (size_t k = 0; k < compounds.size(); ++k) {
    if (compounds[k].last) subjects |= uint64_t{1} << k;
  }
  xmlNode* root = reinterpret_cast<xmlNode*>(scope->doc);
  std::vector<Frame> stack;
  stack.push_back({.node = root, .nextChild = root->children});
  if (parsed->needsTotals) stack.back().childTotal = CountElementChildren(root);
  size_t scopeDepth = scope == root ? 0 : SIZE_MAX;  // stack size at which the scope is open
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    xmlNode* node = stack[top].nextChild;
    if (node == nullptr) {
      if (top == scopeDepth) scopeDepth = SIZE_MAX;
      stack.pop_back();
      continue;
    }
    stack[top].nextChild = node->next;
    if (node->type != XML_ELEMENT_NODE) continue;

    Frame& parent = stack[top];
    Position position;
    position.index = ++parent.childCount;
    position.total = parent.childTotal;
    position.parentIsDocument = parent.node == root;
    if (parsed->needsTypeCounts) {
      if (!parent.typeCounts) parent.typeCounts = std::make_unique<std::unordered_map<std::string_view, long long>>();
      position.typeIndex = ++(*parent.typeCounts)[NodeName(node)];
    }
    const uint64_t parentMatched = parent.matched;
    const uint64_t ancestors = parent.ancestorsMatched | parent.matched;
    uint64_t matched = 0;
    for (size_t k = 0; k < compounds.size(); ++k) {
      const Compound& compound = compounds[k];
      if (compound.combinator != 0) {
        const uint64_t before = uint64_t{1} << (k - 1);
        const uint64_t context = compound.combinator == ' '   ? ancestors
                                 : compound.combinator == '>' ? parentMatched
                                 : compound.combinator == '+' ? parent.lastChildMatched
                                                              : parent.childrenMatched;
        if ((context & before) == 0) continue;
      }
      if (CompoundMatches(compound, node, position)) matched |= uint64_t{1} << k;
    }
    parent.lastChildMatched = matched;
    parent.childrenMatched |= matched;
    const bool inScope = scopeDepth != SIZE_MAX;
    if (inScope && (matched & subjects) != 0) found.push_back(node);

    Frame frame{.node = node, .nextChild = node->children, .matched = matched, .ancestorsMatched = ancestors};
    if (parsed->needsTotals) frame.childTotal = CountElementChildren(node);
    stack.push_back(std::move(frame));
    if (node == scope) scopeDepth = stack.size() - 1;
  }
  return found;
}

}  // namespace tessaloy
