// The shop's pages as the program reads them: a sold-orders answer, a detail page's receiver line and a
// consign page's form. Any bytes give a plain result, never a crash.
#include "fuzz_input.hpp"
#include "support/html_document.hpp"
#include "support/html_fields.hpp"
#include "support/web_request.hpp"
#include "taobao/consignment.hpp"
#include "taobao/shop_client.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t which = input.Byte() % 3;
  const std::string page(input.Rest());
  if (which == 0) {
    const SoldOrdersPage sold = ReadSoldOrdersPage(page);
    fuzz::Check(sold.valid || sold.orderIds.empty(), "an invalid answer names no orders");
  } else if (which == 1) {
    const std::optional<std::string> line = ReceiverLineOf(page, "2612311000000000001");
    // Read from the bytes as they came, the line is the one the decoded page gives.
    fuzz::Check(ReceiverLineOfPage(page, "2612311000000000001") == ReceiverLineOf(PageText(page), "2612311000000000001"),
                "the receiver line from the page's bytes is the decoded page's");
    fuzz::Check(!line || fuzz::IsUtf8(*line), "receiver line is UTF-8");
    fuzz::Check(!line || line->empty() || line->ends_with("2612311000000000001"),
                "a receiver line ends with its order number");
    fuzz::Check(!line || line->find_first_of("\r\n") == std::string::npos, "a receiver line is one line");
  } else {
    const std::string form = ConsignFormOf(page, "wuliu.taobao.com");
    fuzz::Check(form.empty() || form.starts_with("source="), "consign form starts with its first item");
    // The form's fields come from one pass of the parser: it must read the page as the document does.
    if (const std::optional<NamedFields> pass = ReadNamedFields(page)) {
      HtmlDocument document;
      document.Load(page);
      const NamedFields tree = NamedFieldsOf(document);
      fuzz::Check(pass->values == tree.values && pass->hasPasswordField == tree.hasPasswordField,
                  "the parser pass reads the fields the document holds");
    }
  }
  return 0;
}
