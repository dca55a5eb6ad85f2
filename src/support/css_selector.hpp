#pragma once
// CSS selectors matched over a parsed HTML tree: type, universal, id, class and attribute selectors
// (= ~= |= ^= $= *=, with the "i" flag), the four combinators with or without spaces, the structural
// pseudo-classes :first-child, :last-child, :only-child, :nth-child(), :nth-last-child(), :first-of-type,
// :nth-of-type(), :root and :empty, :not() of one simple selector, and groups joined by ",".
// A selector that does not parse, or names that are not valid UTF-8, find nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _xmlNode;

namespace tessaloy {

// The elements below scope (not scope itself) that match, each once, in document order. The selector
// is matched against the whole document the scope belongs to, as browsers do. One walk over the
// document, no recursion: any depth is fine.
// The elements of one document in document order, and per attribute name the ones that carry it; made
// once per document, so that a selector without combinators or positions (such as "[name='x']") looks
// only at the elements that can match. Each element keeps its index plus one in its _private field.
class ElementIndex {
 public:
  explicit ElementIndex(_xmlNode* document);
  const std::vector<_xmlNode*>& Elements() const { return elements_; }
  // Indexes into Elements() of the elements with that attribute (name in lower case), in document order.
  const std::vector<uint32_t>& WithAttribute(const std::string& name);

 private:
  std::vector<_xmlNode*> elements_;
  std::vector<uint32_t> withAnyAttribute_;  // indexes of the elements with attributes
  std::unordered_map<std::string, std::vector<uint32_t>> withAttribute_;
};

std::vector<_xmlNode*> SelectElements(_xmlNode* scope, std::string_view selector, ElementIndex* index = nullptr);

// Whether the selector parses as one this matcher runs.
bool IsSupportedSelector(std::string_view selector);

}  // namespace tessaloy
