#include "support/event_pump.hpp"

#include <chrono>

namespace tessaloy {
namespace {
EventPump& InstalledPump() {
  static EventPump pump;
  return pump;
}
bool& Stopped() {
  static bool stopped = false;
  return stopped;
}
std::string& CurrentWaitText() {
  static std::string text;
  return text;
}
}  // namespace

void SetEventPump(EventPump pump) { InstalledPump() = std::move(pump); }

bool PumpEvents(PumpMode mode) {
  EventPump& pump = InstalledPump();
  if (mode == PumpMode::LetEventsRun) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(16)) return true;
    last = now;
  }
  if (pump) pump(mode);
  if (mode == PumpMode::WaitOver) {
    Stopped() = false;
    return true;
  }
  return mode != PumpMode::Waiting || !Stopped();
}

void StopWaiting() { Stopped() = true; }

bool WaitStopped() { return Stopped(); }

WaitingFor::WaitingFor(std::string what) : previous_(std::move(CurrentWaitText())) {
  CurrentWaitText() = std::move(what);
}

WaitingFor::~WaitingFor() { CurrentWaitText() = std::move(previous_); }

const std::string& WaitText() { return CurrentWaitText(); }

}  // namespace tessaloy
