#include "support/html_node.hpp"

#include "support/text.hpp"

namespace tessaloy {

const xmlAttr* FindAttribute(const xmlNode* element, std::string_view name) {
  if (!IsElementNode(element) || name.empty()) return nullptr;
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    const xmlChar* candidate = attribute->name;
    if (candidate == nullptr) continue;
    size_t k = 0;
    while (k < name.size() && candidate[k] != 0 && AsciiLower(static_cast<char>(candidate[k])) == AsciiLower(name[k])) {
      ++k;
    }
    if (k == name.size() && candidate[k] == 0) return attribute;
  }
  return nullptr;
}

bool AttributeText(const xmlNode* element, std::string_view name, std::string_view& value, std::string& scratch) {
  const xmlAttr* attribute = FindAttribute(element, name);
  if (attribute == nullptr) return false;
  const xmlNode* piece = attribute->children;
  if (piece == nullptr) {
    value = {};
  } else if (piece->next == nullptr) {
    value = piece->content == nullptr ? std::string_view{} : reinterpret_cast<const char*>(piece->content);
  } else {
    scratch.clear();
    for (; piece != nullptr; piece = piece->next) {
      if (piece->content != nullptr) scratch += reinterpret_cast<const char*>(piece->content);
    }
    value = scratch;
  }
  return true;
}

std::optional<std::string> AttributeValue(const xmlNode* element, std::string_view name) {
  const xmlAttr* attribute = FindAttribute(element, name);
  if (attribute == nullptr) return std::nullopt;
  std::string value;
  // The parser gives each value as text nodes (entities already resolved).
  for (const xmlNode* piece = attribute->children; piece != nullptr; piece = piece->next) {
    if (piece->content != nullptr) value += reinterpret_cast<const char*>(piece->content);
  }
  return value;
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
  std::vector<std::string_view> words;
  size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && IsHtmlSpace(text[k])) ++k;
    const size_t start = k;
    while (k < text.size() && !IsHtmlSpace(text[k])) ++k;
    if (k > start) words.push_back(text.substr(start, k - start));
  }
  return words;
}

}  // namespace tessaloy
