#pragma once
// An HTML text parsed into a document and queried with CSS selectors, ids, names, classes and tags.
// Nothing in a page ever runs. A wrapper of nothing answers empty text, false, 0 or an empty list.
// Any bytes load: the page's charset (a byte order mark, else UTF-8 when the bytes are valid UTF-8, else
// the charset its head declares, else UTF-8 with U+FFFD for broken bytes) is decoded to UTF-8 first, and
// every text handed out is valid UTF-8. Selectors: see support/css_selector.hpp.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace tessaloy {

struct HtmlTree;  // a parsed document; lives as long as any wrapper of it or of its nodes
class HtmlElementList;

class HtmlDocument {
 public:
  HtmlDocument() = default;  // wraps nothing

  // A fresh, empty document; the one wrapped before is dropped.
  bool New();
  // A fresh document parsed from the text with the usual error recovery; always true.
  bool Load(std::string_view html);
  void Attach(std::shared_ptr<HtmlTree> tree, _xmlNode* node);

  HtmlElementList ElementsByTagName(std::string_view tagName) const;
  HtmlElementList ElementsByName(std::string_view name) const;
  HtmlElementList ElementsByClassName(std::string_view classNames) const;
  HtmlElementList ChildNodes() const;
  HtmlElementList All() const;
  // Matching elements below the node, in document order; empty for a selector that does not parse.
  HtmlElementList QuerySelectorAll(std::string_view selector) const;
  // As QuerySelectorAll, on a separate document made of the node's outer HTML inside a body.
  HtmlElementList QuerySelectorAllWithin(std::string_view selector) const;
  HtmlDocument QuerySelector(std::string_view selector) const;
  HtmlDocument ElementById(std::string_view id) const;
  HtmlDocument ParentNode() const;
  HtmlDocument Body() const;
  HtmlDocument EmptyNode() const;

  bool HasAttribute(std::string_view name) const;
  bool HasAttributes() const;
  bool HasChildNodes() const;
  int NodeType() const;  // 1 element, 3 text, 8 comment, 9 document, 10 doctype; 0 for nothing
  std::string GetAttribute(std::string_view name) const;
  std::string TagName() const;  // upper case for HTML elements
  std::string Title() const;
  std::string Id() const;
  std::string ClassName() const;
  std::string Href() const;
  std::string OuterText() const;
  std::string InnerText() const;
  std::string TextContent() const;
  std::string InnerHtml() const;
  std::string OuterHtml() const;

 private:
  std::shared_ptr<HtmlTree> tree_;
  _xmlNode* node_ = nullptr;
};

// The text libxml2's HTML parser reads for a page when Load parses it: decoded to UTF-8, with the
// markup the parser would take badly rewritten. A view of html itself or of storage. Whatever reads a
// page with the parser on its own starts from this text and HtmlParserOptions(), so it reads what Load
// reads.
std::string_view HtmlParserInput(std::string_view html, std::string& storage);
int HtmlParserOptions();

class HtmlElementList {
 public:
  HtmlElementList() = default;

  void Attach(std::shared_ptr<HtmlTree> tree, std::vector<_xmlNode*> nodes);
  // The node at a position counted from 1; a wrapper of nothing when there is none.
  HtmlDocument Item(int position = 1) const;
  HtmlDocument ItemAt(int position = 1) const;
  int Length() const;

 private:
  std::shared_ptr<HtmlTree> tree_;
  std::vector<_xmlNode*> nodes_;
};

}  // namespace tessaloy
