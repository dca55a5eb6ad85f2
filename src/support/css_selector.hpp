#pragma once
// CSS selectors matched over a parsed HTML tree: type, universal, id, class and attribute selectors
// (= ~= |= ^= $= *=, with the "i" flag), the four combinators with or without spaces, the structural
// pseudo-classes :first-child, :last-child, :only-child, :nth-child(), :nth-last-child(), :first-of-type,
// :nth-of-type(), :root and :empty, :not() of one simple selector, and groups joined by ",".
// A selector that does not parse, or names that are not valid UTF-8, find nothing.
#include <string_view>
#include <vector>

struct _xmlNode;

namespace tessaloy {

// The elements below scope (not scope itself) that match, each once, in document order. The selector
// is matched against the whole document the scope belongs to, as browsers do. One walk over the
// document, no recursion: any depth is fine.
std::vector<_xmlNode*> SelectElements(_xmlNode* scope, std::string_view selector);

// Whether the selector parses as one this matcher runs.
bool IsSupportedSelector(std::string_view selector);

}  // namespace tessaloy
