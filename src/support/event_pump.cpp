#include "support/event_pump.hpp"

#include <chrono>

namespace tessaloy {
namespace {
// All of it per thread: a worker never calls the UI's pump nor reads or clears the UI's stop.
struct ThreadPump {
  EventPump pump;
  bool stopped = false;
  const std::atomic<bool>* jobStop = nullptr;
  std::string waitText;
  std::chrono::steady_clock::time_point lastLetRun;
};
ThreadPump& ThisThread() {
  thread_local ThreadPump state;
  return state;
}
}  // namespace

void SetEventPump(EventPump pump) { ThisThread().pump = std::move(pump); }

bool PumpEvents(PumpMode mode) {
  ThreadPump& state = ThisThread();
  if (mode == PumpMode::LetEventsRun) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (now - state.lastLetRun < std::chrono::milliseconds(16)) return true;
    state.lastLetRun = now;
  }
  if (state.pump) state.pump(mode);
  if (mode == PumpMode::WaitOver) {
    state.stopped = false;
    return true;
  }
  return mode != PumpMode::Waiting || !WaitStopped();
}

void StopWaiting() { ThisThread().stopped = true; }

bool WaitStopped() {
  const ThreadPump& state = ThisThread();
  return state.stopped || (state.jobStop && state.jobStop->load(std::memory_order_relaxed));
}

StopFlagScope::StopFlagScope(const std::atomic<bool>& stop) : previous_(ThisThread().jobStop) {
  ThisThread().jobStop = &stop;
}

StopFlagScope::~StopFlagScope() { ThisThread().jobStop = previous_; }

WaitingFor::WaitingFor(std::string what) : previous_(std::move(ThisThread().waitText)) {
  ThisThread().waitText = std::move(what);
}

WaitingFor::~WaitingFor() { ThisThread().waitText = std::move(previous_); }

const std::string& WaitText() { return ThisThread().waitText; }

}  // namespace tessaloy
