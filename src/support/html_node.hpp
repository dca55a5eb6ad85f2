#pragma once
// Small read-only helpers over the nodes of a parsed HTML tree, shared by the document and the selector
// matcher. Element and attribute names are lower case in the tree.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

inline bool IsElementNode(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

inline std::string_view NodeName(const xmlNode* node) {
  return node == nullptr || node->name == nullptr ? std::string_view{}
                                                  : std::string_view(reinterpret_cast<const char*>(node->name));
}

// The attribute of that name (any case), nullptr when the element has none.
const xmlAttr* FindAttribute(const xmlNode* element, std::string_view name);
// The attribute's value without a copy where it can (else in scratch); false when the element lacks it.
bool AttributeText(const xmlNode* element, std::string_view name, std::string_view& value, std::string& scratch);
// The attribute's value; nullopt when the element lacks it.
std::optional<std::string> AttributeValue(const xmlNode* element, std::string_view name);

bool IsHtmlSpace(char c);
std::vector<std::string_view> SplitAtSpaces(std::string_view text);

}  // namespace tessaloy
