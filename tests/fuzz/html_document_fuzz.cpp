// HtmlDocument: load any bytes and ask it the consignment's questions and every other operation.
#include <algorithm>
#include <string>

#include "fuzz_input.hpp"
#include "support/html_document.hpp"

using namespace tessaloy;

namespace {

void CheckNode(const HtmlDocument& node) {
  fuzz::Check(fuzz::IsUtf8(node.TagName()), "tag name is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.GetAttribute("name")), "attribute is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.GetAttribute("value")), "attribute is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.Title()), "title is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.InnerText()), "inner text is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.TextContent()), "text content is UTF-8");
  fuzz::Check(fuzz::IsUtf8(node.OuterHtml()), "markup is UTF-8");
  node.HasAttributes();
  node.HasChildNodes();
  node.Href();
  node.NodeType();
  node.ParentNode().NodeType();
  node.ChildNodes().ItemAt(1).InnerHtml();
}

// The most attributes any start tag has in the document's markup (as written out: values in double
// quotes with their quotes escaped; script and style contents as they stand).
int MostAttributes(const std::string& markup) {
  int most = 0;
  size_t k = 0;
  while ((k = markup.find('<', k)) != std::string::npos) {
    if (markup.compare(k, 4, "<!--") == 0) {
      k = markup.find("-->", k + 4);
      continue;
    }
    if (markup.compare(k, 2, "<!") == 0 || markup.compare(k, 2, "<?") == 0) {  // doctype, instruction: no tag
      k = markup.find('>', k);
      continue;
    }
    const size_t nameEnd = markup.find_first_of(" >", k);
    if (nameEnd == std::string::npos) break;
    const std::string name = markup.substr(k + 1, nameEnd - k - 1);
    int count = 0;
    k = nameEnd;
    while (k < markup.size() && markup[k] == ' ') {
      const size_t value = markup.find("=\"", k);
      const size_t end = value == std::string::npos ? value : markup.find('"', value + 2);
      if (end == std::string::npos || markup.find('>', k) < value) break;
      ++count;
      k = end + 1;
    }
    most = std::max(most, count);
    if (name == "script" || name == "style") k = markup.find("</" + name + ">", k);
  }
  return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  HtmlDocument document;
  document.Load(page);
  fuzz::Check(document.NodeType() == 9, "a document is loaded");
  fuzz::Check(document.Body().TagName() == "BODY", "the document has a body");
  for (const char* selector : {"[name='tradeId']", "input[type=hidden]", "td>a", "form input:not([type=text])",
                               "li:nth-child(2n+1)", "table tr > td ~ td", "*", "#a, .b"}) {
    const HtmlElementList list = document.QuerySelectorAll(selector);
    for (int k = 1; k <= list.Length() && k <= 16; ++k) {
      fuzz::Check(list.Item(k).NodeType() == 1, "selectors find elements");
      CheckNode(list.Item(k));
    }
  }
  const HtmlElementList all = document.All();
  for (int k = 1; k <= all.Length() && k <= 16; ++k) CheckNode(all.Item(k));
  // Tags are cut to 256 attributes before parsing, read by the parser's own rules, past which only the
  // first name, id, value, type and class stay: none has more.
  fuzz::Check(MostAttributes(document.OuterHtml()) <= 256 + 5, "at most 256 attributes and five kept in a tag");
  CheckNode(document.Body());
  document.ElementById("a").OuterHtml();
  document.ElementsByName("a").Length();
  document.ElementsByClassName("b c").Length();
  document.ElementsByTagName("input").Length();
  document.Body().QuerySelectorAllWithin("input").Length();
  fuzz::Check(fuzz::IsUtf8(document.InnerText()), "page text is UTF-8");
  return 0;
}
