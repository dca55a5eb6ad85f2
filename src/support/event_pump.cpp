#include "support/event_pump.hpp"

#include <chrono>

namespace tessaloy {
namespace {
EventPump& InstalledPump() {
  static EventPump pump;
  return pump;
}
}  // namespace

void SetEventPump(EventPump pump) { InstalledPump() = std::move(pump); }

void PumpEvents(PumpMode mode) {
  EventPump& pump = InstalledPump();
  if (!pump) return;
  if (mode == PumpMode::LetEventsRun) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(16)) return;
    last = now;
  }
  pump(mode);
}

}  // namespace tessaloy
