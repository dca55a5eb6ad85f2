#pragma once
// CSS selectors matched over a parsed HTML tree: type, universal, id, class and attribute selectors
// (= ~= |= ^= $= *=, with the "i" flag), the four combinators with or without spaces, the structural
// pseudo-classes :first-child, :last-child, :only-child, :nth-child(), :nth-last-child(), :first-of-type,
// :nth-of-type(), :root and :empty, :not() of one simple selector, and groups joined by ",". Numbers of
// an+b may have any number of digits.
// A selector that does not parse, or names that are not valid UTF-8, find nothing.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _xmlNode;

namespace tessaloy {

// The elements of one document in document order, and per attribute name the ones that carry it; made
// once per document, so that a selector without combinators or positions (such as "[name='x']") looks
// only at the elements that can match. Each element keeps its index plus one in its _private field.
// Also per element its parent and previous element sibling, and (made by the first query that needs
// them) its place among its siblings: what matching a selector over the tree reads.
class ElementIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no such element (the parent is the document)
  struct Place {
    uint32_t index = 0;      // among the parent's element children, from 1
    uint32_t total = 0;      // the parent's element children
    uint32_t typeIndex = 0;  // among those of its name, from 1 (only when counted with types)
  };

  explicit ElementIndex(_xmlNode* document);
  static uint32_t IndexOf(const _xmlNode* element);
  const std::vector<_xmlNode*>& Elements() const { return elements_; }
  // Indexes into Elements() of the elements with that attribute (name in lower case), in document order.
  const std::vector<uint32_t>& WithAttribute(const std::string& name);
  const std::vector<uint32_t>& Parents() const { return parents_; }
  const std::vector<uint32_t>& PreviousSiblings() const { return previousSiblings_; }
  const std::vector<Place>& Places(bool withTypes);
  // Per element a number for its name (in lower case), the same for the same name; made once.
  const std::vector<uint32_t>& NameIds();
  size_t NameCount();
  uint32_t NameIdOf(const std::string& lowerCaseName);  // kNone when no element has that name
  std::vector<uint64_t>& Scratch() { return scratch_; }  // the matcher's, kept from query to query

 private:
  std::vector<_xmlNode*> elements_;
  std::vector<uint32_t> parents_;
  std::vector<uint32_t> previousSiblings_;
  std::vector<Place> places_;
  bool typesCounted_ = false;
  std::vector<uint32_t> nameIds_;
  std::unordered_map<std::string_view, uint32_t> names_;  // views of the tree's names or of:
  std::deque<std::string> lowerCaseNames_;
  std::vector<uint32_t> withAnyAttribute_;  // indexes of the elements with attributes
  std::unordered_map<std::string, std::vector<uint32_t>> withAttribute_;
  std::vector<uint64_t> scratch_;

  void CountNames();
};

// The elements below scope (not scope itself) that match, each once, in document order. The selector
// is matched against the whole document the scope belongs to, as browsers do. No recursion: any depth
// is fine, and any number of compounds. Without an index, one is made for the call.
std::vector<_xmlNode*> SelectElements(_xmlNode* scope, std::string_view selector, ElementIndex* index = nullptr);

// Whether the selector parses as one this matcher runs.
bool IsSupportedSelector(std::string_view selector);

}  // namespace tessaloy
