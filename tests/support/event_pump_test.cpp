#include "support/event_pump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// A worker thread has a no-op pump and its own stop: the UI's pump, stop and wait text never reach it,
// and its job's flag stops its waits for good.
TEST(EventPump, AWorkerThreadHasItsOwnPumpAndStop) {
  int uiPumped = 0;
  SetEventPump([&](PumpMode) { ++uiPumped; });
  const WaitingFor uiWait("正在登陆");
  StopWaiting();
  std::atomic<bool> jobStop{false};
  bool freeBefore = false, stoppedAfter = false, stoppedAfterWaitOver = false;
  std::string workerText;
  std::thread worker([&] {
    const StopFlagScope scope(jobStop);
    workerText = WaitText();
    freeBefore = PumpEvents(PumpMode::Waiting) && !WaitStopped();
    jobStop = true;
    stoppedAfter = !PumpEvents(PumpMode::Waiting);
    PumpEvents(PumpMode::WaitOver);
    stoppedAfterWaitOver = WaitStopped();
  });
  worker.join();
  EXPECT_TRUE(freeBefore);
  EXPECT_TRUE(stoppedAfter);
  EXPECT_TRUE(stoppedAfterWaitOver);
  EXPECT_EQ(workerText, "");
  EXPECT_EQ(uiPumped, 0);
  EXPECT_TRUE(WaitStopped()) << "the UI's own stop stays the UI's";
  PumpEvents(PumpMode::WaitOver);
  SetEventPump({});
}

}  // namespace tessaloy
