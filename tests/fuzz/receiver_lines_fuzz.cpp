// Receiver lines: the check over any text, and the lines it accepts written out and checked again.
#include "fuzz_input.hpp"
#include "orders/receiver_address.hpp"

using namespace tessaloy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string normalised = NormaliseReceiverText(text);
  const ReceiverCheck check = CheckReceiverText(normalised);
  const ReceiverCheck again = CheckReceiverText(NormaliseReceiverText(ReceiverLinesText(check.receivers)));
  fuzz::Check(again.message.empty(), "accepted lines written out are accepted again");
  fuzz::Check(again.receivers.size() == check.receivers.size(), "as many lines again");
  for (size_t k = 0; k < check.receivers.size(); ++k) {
    fuzz::Check(ReceiverLine(again.receivers[k]) == ReceiverLine(check.receivers[k]), "the same line again");
  }
  return 0;
}
