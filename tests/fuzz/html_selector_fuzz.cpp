// HtmlDocument selectors: the input's first piece is the selector, the rest the page.
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "support/html_document.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string selector(input.Piece());
  HtmlDocument document;
  document.Load(input.Rest());
  const HtmlElementList found = document.QuerySelectorAll(selector);
  const HtmlDocument first = document.QuerySelector(selector);
  // An empty list must go with a node of type 0. Otherwise the two are compared by their markup,
  // and the first match is Item(1), as the list counts from 1.
  fuzz::Check(found.Length() == 0 ? first.NodeType() == 0 : first.OuterHtml() == found.Item(1).OuterHtml(),
              "QuerySelector gives the first of QuerySelectorAll");
  // The cap of 32 bounds the work, since the selector runs again inside each match visited.
  for (int k = 1; k <= found.Length() && k <= 32; ++k) {
    fuzz::Check(found.Item(k).NodeType() == 1, "selectors find elements");
    fuzz::Check(fuzz::IsUtf8(found.Item(k).GetAttribute("name")), "attribute is UTF-8");
    found.Item(k).QuerySelectorAll(selector).Length();
  }
  document.Body().QuerySelectorAllWithin(selector).Length();
  // The same raw text also serves as a tag name, a class name and an id, whether or not it is a
  // valid selector.
  document.ElementsByTagName(selector).Length();
  document.ElementsByClassName(selector).Length();
  document.ElementById(selector).NodeType();
  return 0;
}
