#pragma once
#include <functional>
#include <string>

namespace tessaloy {

// Everything runs on the UI thread; a call that waits lets the UI breathe through this pump.
enum class PumpMode {
  Waiting,       // a request is awaited: repaint, but hold back user input so no handler is entered twice
  LetEventsRun,  // a long loop's let-events-run point: all events, throttled to about 60 times a second
  WaitOver,      // the request awaited has ended, answered or not: the UI drops its sign of waiting
};

using EventPump = std::function<void(PumpMode)>;

// Installs the pump (the UI does this once); an empty pump restores the default no-op.
void SetEventPump(EventPump pump);

// Waiting and WaitOver calls always reach the pump; LetEventsRun calls reach it at most once per ~16 ms,
// so a loop over bytes may call this for every byte. A Waiting call gives false once the wait is to stop.
bool PumpEvents(PumpMode mode);

// The person at the screen stopped the wait (Esc, a close request): the waiting call ends as soon as it
// next pumps and reports failure. The stop holds until that wait is over.
void StopWaiting();
bool WaitStopped();

// What a request made within this scope waits for ("正在登陆"), shown while it waits; the innermost counts.
class WaitingFor {
 public:
  explicit WaitingFor(std::string what);
  ~WaitingFor();
  WaitingFor(const WaitingFor&) = delete;
  WaitingFor& operator=(const WaitingFor&) = delete;

 private:
  std::string previous_;
};

// The text of the innermost WaitingFor; empty outside all of them.
const std::string& WaitText();

}  // namespace tessaloy
