#include "widgets/background_job.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {

using namespace std::chrono_literals;

// A hand-over to the UI thread has run there, after the posts made before it, by the time the work goes on.
TEST(BackgroundJob, RunOnUiRunsOnTheUiThreadInOrderBeforeTheWorkGoesOn) {
  BackgroundJob job;
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::string> steps;  // written on the UI thread only
  std::string seenByWork;
  bool onUi = false, finished = false;
  job.Start(
      [&] {
        job.Post([&] { steps.push_back("posted"); });
        const bool ran = job.RunOnUi([&] {
          onUi = std::this_thread::get_id() == ui;
          steps.push_back("handed over");
        });
        seenByWork = ran ? steps.back() : "not run";  // the UI thread waits meanwhile: no race
      },
      [&] { finished = true; });
  job.WaitUntilFinished();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(onUi);
  EXPECT_EQ(steps, (std::vector<std::string>{"posted", "handed over"}));
  EXPECT_EQ(seenByWork, "handed over");
}

// Stop ends a sleep and every wait of the work at once; a closing step past the stop still waits, until
// a stop made during it ends it.
TEST(BackgroundJob, StopEndsSleepsAndWaitsButNotAClosingStepBegunAfterIt) {
  BackgroundJob job;
  std::atomic<bool> sleeping{false}, closing{false};
  bool slept = true, stoppedBeforeClosing = false, stoppedInClosing = false, stoppedAgain = false;
  job.Start(
      [&] {
        sleeping = true;
        slept = job.Sleep(60s);
        stoppedBeforeClosing = WaitStopped();
        job.PastEarlierStop([&] {
          stoppedInClosing = WaitStopped();
          closing = true;
          while (!WaitStopped()) std::this_thread::sleep_for(1ms);
          stoppedAgain = true;
        });
      },
      {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return sleeping.load(); }, 60000));
  job.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closing.load(); }, 60000));
  job.Stop();
  job.WaitUntilFinished();
  EXPECT_FALSE(slept);
  EXPECT_TRUE(stoppedBeforeClosing);
  EXPECT_FALSE(stoppedInClosing);
  EXPECT_TRUE(stoppedAgain);
}

// A job torn down while its work waits for a hand-over: the wait ends, the call never runs.
TEST(BackgroundJob, TearingDownEndsAHandOverThatHasNotRun) {
  auto job = std::make_unique<BackgroundJob>();
  std::atomic<bool> waiting{false};
  std::atomic<int> ranOnUi{0};
  std::atomic<int> handedOver{-1};
  job->Start(
      [&] {
        waiting = true;
        handedOver = job->RunOnUi([&] { ++ranOnUi; }) ? 1 : 0;
      },
      {});
  // The UI thread runs no events here, so the hand-over cannot run before the job goes.
  while (!waiting) std::this_thread::sleep_for(1ms);
  job.reset();
  EXPECT_EQ(handedOver.load(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(ranOnUi.load(), 0);
}

// An end that comes while a FinishHold lives (a close question is up) is told once the hold goes, and once.
TEST(BackgroundJob, AnEndDuringAFinishHoldIsToldWhenTheHoldGoes) {
  BackgroundJob job;
  int finished = 0;
  {
    const BackgroundJob::FinishHold hold(job);
    ASSERT_TRUE(job.Start([] {}, [&] { ++finished; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !job.Running(); }, 30000));
    EXPECT_EQ(finished, 0);
  }
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(job.Start([] {}, [&] { ++finished; }));
  job.WaitUntilFinished();
  EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace tessaloy
