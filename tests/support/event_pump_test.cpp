#include "support/event_pump.hpp"

#include <gtest/gtest.h>

namespace tessaloy {

TEST(EventPump, WaitingAlwaysReachesThePumpAndLoopPointsAreThrottled) {
  int waiting = 0, running = 0;
  SetEventPump([&](PumpMode mode) { (mode == PumpMode::Waiting ? waiting : running)++; });
  for (int i = 0; i < 1000; ++i) PumpEvents(PumpMode::Waiting);
  for (int i = 0; i < 1000; ++i) PumpEvents(PumpMode::LetEventsRun);
  SetEventPump({});
  PumpEvents(PumpMode::Waiting);  // the default pump is a no-op
  EXPECT_EQ(waiting, 1000);
  EXPECT_GE(running, 1);
  EXPECT_LT(running, 1000);
}

}  // namespace tessaloy
