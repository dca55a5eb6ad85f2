// JsonDocument: parse any bytes, walk what parsed, edit it and write it out again.
#include <vector>

#include "fuzz_input.hpp"
#include "support/json_document.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool direct = (input.Byte() & 1) != 0;
  const std::string path(input.Piece().substr(0, 64));
  const std::string value(input.Piece().substr(0, 256));
  JsonDocument document;
  const bool parsed = document.Parse(input.Rest(), direct);
  // The text is taken after a failed parse too and must still be UTF-8; only a successful parse
  // promises that it parses again.
  const std::string text = document.ToText();
  fuzz::Check(fuzz::IsUtf8(text), "written JSON is UTF-8");
  if (parsed) {
    JsonDocument again;
    fuzz::Check(again.Parse(text, true), "written JSON parses again");
  }

  // The input's own path is tried beside fixed ones and with a tail added: "a" also gives
  // "a[1].x".
  for (const std::string& at : {std::string(), path, std::string("a"), std::string("[0]"), path + "[1].x"}) {
    // A copy, so the calls below get the path as given, whatever ResolvePath does to its argument.
    std::string resolved = at;
    document.ResolvePath(resolved);
    document.Exists(at);
    document.KindOf(at);
    fuzz::Check(fuzz::IsUtf8(document.GetText(at)), "text is UTF-8");
    document.GetText(at, true);
    document.GetJson(at);
    document.GetNumber(at);
    std::vector<std::string> names;
    document.MemberNames(names, at);
    const int count = document.Count(at);
    // Elements count from 0 here, and at most eight are visited for each path.
    for (int k = 0; k < count && k < 8; ++k) {
      document.ElementText(k, at);
      document.ElementDocument(k, at).ToText();
    }
    std::vector<std::string> leaves;
    document.LeafValues(leaves, at, true);
    document.SubDocument(at).ToText();
  }

  // The edits run even if parsing failed, and they pile up on one document, so each meets what the
  // ones before it left.
  document.Set(path, value);
  document.Set(path, value, true);
  document.SetJson(path + ".j", value);
  document.Append(value, path);
  document.Append(value, {}, true, true);
  document.SetElement(0, path, value);
  document.SetNumber(path + ".n", static_cast<double>(size));
  document.RemoveElement(0, path);
  JsonDocument copy = document;
  // Remove is called on the copy, while the text checked next is taken from document.
  copy.Remove(path);
  const std::string edited = document.ToText();
  fuzz::Check(fuzz::IsUtf8(edited), "edited JSON is UTF-8");
  if (!edited.empty()) {
    JsonDocument again;
    fuzz::Check(again.Parse(edited, true), "edited JSON parses again");
  }
  return 0;
}
