#pragma once
#include <atomic>
#include <functional>
#include <string>

namespace tessaloy {

// A call that waits lets the UI breathe through this pump. The pump, the stop of a wait and the wait text
// belong to the thread that set them: the UI thread installs its pump; a job's worker thread has none (a
// no-op) and its own stop flag, so nothing a job does reaches the UI, and nothing the UI stops reaches a job.
enum class PumpMode {
  Waiting,       // a request is awaited: repaint, but hold back user input so no handler is entered twice
  LetEventsRun,  // a long loop's let-events-run point: all events, throttled to about 60 times a second
  WaitOver,      // the request awaited has ended, answered or not: the UI drops its sign of waiting
};

using EventPump = std::function<void(PumpMode)>;

// Installs the pump of the calling thread (the UI does this once); an empty pump restores the default no-op.
void SetEventPump(EventPump pump);

// Waiting and WaitOver calls always reach the pump; LetEventsRun calls reach it at most once per ~16 ms,
// so a loop over bytes may call this for every byte. A Waiting call gives false once the wait is to stop.
bool PumpEvents(PumpMode mode);

// The person at the screen stopped the wait (Esc, a close request): the waiting call ends as soon as it
// next pumps and reports that it was stopped. The stop holds until that wait is over.
void StopWaiting();
// True while the calling thread's wait is stopped, or its job's stop flag is set.
bool WaitStopped();

// While it lives, the calling thread's waits also stop once the flag is set, and stay stopped: a job's
// worker runs its work inside one, the flag being the job's, set by the UI thread.
class StopFlagScope {
 public:
  explicit StopFlagScope(const std::atomic<bool>& stop);
  ~StopFlagScope();
  StopFlagScope(const StopFlagScope&) = delete;
  StopFlagScope& operator=(const StopFlagScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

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

// The text of the calling thread's innermost WaitingFor; empty outside all of them.
const std::string& WaitText();

}  // namespace tessaloy
