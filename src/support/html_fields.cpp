#include "support/html_fields.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "support/html_document.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

struct Pass {
  NamedFields fields;
  bool needsTree = false;
};

// The attribute name in any letter case against a lower-case one, without measuring it first.
bool NameIs(const xmlChar* name, std::string_view wanted) {
  if (name == nullptr) return false;
  size_t k = 0;
  for (; k < wanted.size(); ++k) {
    if (name[k] == 0 || AsciiLower(static_cast<char>(name[k])) != wanted[k]) return false;
  }
  return name[k] == 0;
}

std::string_view Text(const xmlChar* value) {
  return value == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(value));
}

Pass& PassOf(void* context) { return *static_cast<Pass*>(static_cast<htmlParserCtxtPtr>(context)->_private); }

// The parser hands over each start tag as the tree gets it: names in lower case, a repeated attribute
// already dropped. As the document's look-ups do, the first attribute of a name counts.
void StartElement(void* context, const xmlChar*, const xmlChar** attributes) {
  if (attributes == nullptr) return;
  Pass& pass = PassOf(context);
  const xmlChar* const* name = nullptr;
  const xmlChar* const* value = nullptr;
  for (const xmlChar** at = attributes; at[0] != nullptr; at += 2) {
    switch (at[0][0] | 0x20) {  // the first letter in either case
      case 'n':
        if (name == nullptr && NameIs(at[0], "name")) name = at;
        break;
      case 'v':
        if (value == nullptr && NameIs(at[0], "value")) value = at;
        break;
      case 't':
        if (NameIs(at[0], "type") && Text(at[1]) == "password") pass.fields.hasPasswordField = true;
        break;
      default: break;
    }
  }
  if (name == nullptr) return;
  const std::string_view key = Text(name[1]);
  if (pass.fields.values.find(key) == pass.fields.values.end())
    pass.fields.values.emplace(std::string(key), value == nullptr ? std::string() : std::string(Text(value[1])));
}

// The constructs whose reading is left to the document. The parser drops a misplaced <html> or <body>
// start tag with its attributes, where a browser adds them to the element already open: the events show
// nothing of it, so such a page is read from the document, which stays the one reference.
void ParserError(void* context, xmlErrorPtr error) {
  if (error == nullptr || error->code != XML_HTML_STRUCURE_ERROR || error->message == nullptr) return;
  const std::string_view message = error->message;
  if (message.find("misplaced <html>") != std::string_view::npos ||
      message.find("misplaced <body>") != std::string_view::npos)
    PassOf(context).needsTree = true;
}

}  // namespace

const std::string& NamedFields::operator[](std::string_view name) const {
  static const std::string kMissing;
  const auto found = values.find(name);
  return found == values.end() ? kMissing : found->second;
}

std::optional<NamedFields> ReadNamedFields(std::string_view html) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  std::string storage;
  const std::string_view text = HtmlParserInput(html, storage);
  Pass pass;
  const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  if (size == 0) return std::move(pass.fields);
  htmlParserCtxtPtr context = htmlNewParserCtxt();
  if (context == nullptr) return std::nullopt;
  // Only the start tags and the errors are wanted: no tree is built.
  std::memset(context->sax, 0, sizeof(*context->sax));
  context->sax->initialized = XML_SAX2_MAGIC;
  context->sax->startElement = StartElement;
  context->sax->serror = ParserError;
  context->_private = &pass;
  // The document's own reading: the same text, the UTF-8 the text is in, the same options.
  xmlDocPtr none = htmlCtxtReadMemory(context, text.data(), size, nullptr, "UTF-8", HtmlParserOptions());
  if (none != nullptr) xmlFreeDoc(none);
  htmlFreeParserCtxt(context);
  if (pass.needsTree) return std::nullopt;
  return std::move(pass.fields);
}

NamedFields NamedFieldsOf(const HtmlDocument& document) {
  NamedFields fields;
  const HtmlElementList named = document.QuerySelectorAll("[name]");
  for (int i = 1, n = named.Length(); i <= n; ++i) {
    const HtmlDocument element = named.ItemAt(i);
    std::string name = element.GetAttribute("name");
    if (!fields.values.contains(name)) fields.values.emplace(std::move(name), element.GetAttribute("value"));
  }
  fields.hasPasswordField = document.QuerySelectorAll("[type='password']").Length() > 0;
  return fields;
}

}  // namespace tessaloy
