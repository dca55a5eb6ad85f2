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

// A stop belongs to the wait under way: Waiting calls answer false until that wait is over.
TEST(EventPump, AStopHoldsUntilTheWaitIsOverAndTheWaitTextNests) {
  EXPECT_TRUE(PumpEvents(PumpMode::Waiting));
  StopWaiting();
  EXPECT_TRUE(WaitStopped());
  EXPECT_FALSE(PumpEvents(PumpMode::Waiting));
  EXPECT_FALSE(PumpEvents(PumpMode::Waiting));
  EXPECT_TRUE(PumpEvents(PumpMode::LetEventsRun));
  PumpEvents(PumpMode::WaitOver);
  EXPECT_FALSE(WaitStopped());
  EXPECT_TRUE(PumpEvents(PumpMode::Waiting));

  EXPECT_EQ(WaitText(), "");
  {
    const WaitingFor outer("正在登陆");
    {
      const WaitingFor inner("正在读取礼品列表");
      EXPECT_EQ(WaitText(), "正在读取礼品列表");
    }
    EXPECT_EQ(WaitText(), "正在登陆");
  }
  EXPECT_EQ(WaitText(), "");
}

}  // namespace tessaloy
