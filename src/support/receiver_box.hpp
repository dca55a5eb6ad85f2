#pragma once
#include <functional>
#include <string>

namespace tessaloy {

// The box the receiver lines go to, as the window gives it. Both act on what the box holds at the moment of
// the call (the shop keeper may edit it during a fetch); neither needs the whole text copied out.
struct ReceiverBox {
  std::function<bool(const std::string&)> contains;  // the exact text stands anywhere in the box
  std::function<void(const std::string&)> append;    // the text goes at the very end, nothing in between
};

}  // namespace tessaloy
