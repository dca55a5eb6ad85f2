#pragma once
// What a form post needs of a page: the value of the first element of each name, in document order, and
// whether the page asks for a password. Read in one pass of libxml2's HTML parser, without a tree, over
// the same text and with the same options as HtmlDocument::Load, so that it answers what the document's
// "[name='…']" and "[type='password']" look-ups answer.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaloy {

class HtmlDocument;

struct NamedFields {
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  // name -> "value" of the first element with that name ("" when it has none)
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> values;
  bool hasPasswordField = false;  // some element's type is exactly "password"

  // "" for a name no element has.
  const std::string& operator[](std::string_view name) const;
};

// Nothing when the page holds a construct on the list in html_fields.cpp, where the parser's events
// alone do not show what the document holds: read those pages with NamedFieldsOf.
std::optional<NamedFields> ReadNamedFields(std::string_view html);

// The same answers from a loaded document, by its own look-ups.
NamedFields NamedFieldsOf(const HtmlDocument& document);

}  // namespace tessaloy
