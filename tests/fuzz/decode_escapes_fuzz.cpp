// The detail page's script string: any text decodes without a script engine to valid UTF-8.
#include "fuzz_input.hpp"
#include "taobao/decode_escapes.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  fuzz::Check(fuzz::IsUtf8(DecodeEscapes(input.Rest())), "decoded script string is UTF-8");
  fuzz::Check(fuzz::IsUtf8(TextFromUnicodeStream(input.Rest())), "unicode stream text is UTF-8");
  return 0;
}
