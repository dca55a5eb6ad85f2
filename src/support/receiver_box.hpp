#pragma once
#include <functional>
#include <string>

namespace tessaloy {

// The box the receiver lines go to, as the window gives it. Both act on what the box holds at the moment of
// the call (the shop keeper may edit it during a fetch); neither needs the whole text copied out.
struct ReceiverBox {
  // A line of the box ends in this order number. May be asked from a fetch's own thread.
  std::function<bool(const std::string& orderNumber)> contains;
  // The text goes at the end of the box: before the last line when that line is still being typed.
  std::function<void(const std::string&)> append;
  std::function<void(bool running)> busy;  // optional: a fetch starts (true) or ends filling the box
};

}  // namespace tessaloy
