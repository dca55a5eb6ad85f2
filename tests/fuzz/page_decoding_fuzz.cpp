// Page decoding: any bytes in any of the charsets pages declare decode to valid UTF-8.
#include "fuzz_input.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  static const char* const charsets[] = {"UTF-8", "utf8", "GBK", "gb2312", "GB18030", "BIG5", "UTF-16LE",
                                         "UTF-16BE", "UTF-32", "ISO-8859-1", "windows-1252", "SHIFT_JIS",
                                         "EUC-KR", "UTF-7", "no-such-charset", ""};
  const std::string charset = charsets[input.Byte() % (sizeof charsets / sizeof *charsets)];
  std::string out;
  if (DecodeCharsetToUtf8(input.Rest(), charset, out)) fuzz::Check(fuzz::IsUtf8(out), "decoded page is UTF-8");
  return 0;
}
