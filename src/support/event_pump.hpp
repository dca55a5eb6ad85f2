#pragma once
#include <functional>

namespace tessaloy {

// Everything runs on the UI thread; a call that waits lets the UI breathe through this pump.
enum class PumpMode {
  Waiting,       // a request is awaited: repaint, but hold back user input so no handler is entered twice
  LetEventsRun,  // a long loop's let-events-run point: all events, throttled to about 60 times a second
};

using EventPump = std::function<void(PumpMode)>;

// Installs the pump (the UI does this once); an empty pump restores the default no-op.
void SetEventPump(EventPump pump);

// Waiting calls always reach the pump; LetEventsRun calls reach it at most once per ~16 ms,
// so a loop over bytes may call this for every byte.
void PumpEvents(PumpMode mode);

}  // namespace tessaloy
