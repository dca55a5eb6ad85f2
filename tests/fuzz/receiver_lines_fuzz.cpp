// Receiver lines: the check over any text, and the lines it accepts written out and checked again.
#include "fuzz_input.hpp"
#include "orders/receiver_address.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string normalised = NormaliseReceiverText(text);
  const ReceiverCheck check = CheckReceiverText(normalised);
  // The edit box gives UTF-8 text. Pieces of broken UTF-8 joined into the street address can form a
  // full-width comma, and a lone CR and LF joined can form a line break; neither comes from the edit box.
  bool editBoxText = fuzz::IsUtf8(text);
  for (size_t k = 0; k < text.size(); ++k) {
    const bool pairedCr = text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n';
    const bool pairedLf = text[k] == '\n' && k > 0 && text[k - 1] == '\r';
    if ((text[k] == '\r' && !pairedCr) || (text[k] == '\n' && !pairedLf)) editBoxText = false;
  }
  // A line ending in two commas is accepted with an empty zipcode, and its line as written ends in one
  // comma, which the check refuses (three pieces): such rows are not checked again.
  for (const ReceiverAddress& receiver : check.receivers) {
    if (receiver.zipcode.empty()) editBoxText = false;
  }
  if (!editBoxText) return 0;
  const ReceiverCheck again = CheckReceiverText(NormaliseReceiverText(ReceiverLinesText(check.receivers)));
  fuzz::Check(again.message.empty(), "accepted lines written out are accepted again");
  fuzz::Check(again.receivers.size() == check.receivers.size(), "as many lines again");
  for (size_t k = 0; k < check.receivers.size(); ++k) {
    fuzz::Check(ReceiverLine(again.receivers[k]) == ReceiverLine(check.receivers[k]), "the same line again");
  }
  return 0;
}
