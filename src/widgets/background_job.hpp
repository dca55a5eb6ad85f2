#pragma once
// Long work off the UI thread. The work runs on a worker thread of its own, with its own stop flag (every
// wait of the work ends at once when it is set), a no-op event pump and its own libcurl runtime, so it never
// reaches the UI's pump or the UI's stop. It touches no widget: what it has for the window it posts, and the
// posts run on the UI thread in batches, about 20 times a second.
#include <QObject>
#include <QTimer>

class QEventLoop;

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "support/event_pump.hpp"

namespace tessaloy {

class BackgroundJob : public QObject {
 public:
  explicit BackgroundJob(QObject* parent = nullptr);
  ~BackgroundJob() override;  // stops the work and waits for it; posts not yet run are dropped

  // Starts work on a worker thread, unless a work runs already (false). finished runs on the UI thread
  // once the work has returned and every post it made has run.
  bool Start(std::function<void()> work, std::function<void()> finished);
  // Until the work has ended and finished is due (an end held by a FinishHold counts as ended).
  bool Running() const { return running_ && !finishHeld_; }

  // Asks the work to end: its request under way ends at once, and StopRequested answers true.
  void Stop();
  bool StopRequested() const { return stop_.load(); }

  // From the work: runs call on the UI thread with the next batch, in the order posted.
  void Post(std::function<void()> call);
  // The same, for a call that only the latest of counts (a progress text): it replaces the call of the same
  // key that has not run yet, and runs after the batch's other posts.
  void PostLatest(int key, std::function<void()> call);

  // From the work: runs call on the UI thread and returns once it has run (true), or at once when the job is
  // torn down first (false). For what must be done before the work goes on, such as a ledger entry.
  bool RunOnUi(std::function<void()> call);

  // From the work: waits this long, or less when the job is stopped; false when it was stopped.
  bool Sleep(std::chrono::milliseconds duration);

  // From the work: runs call past a stop made before it, as a closing step that must be taken after a stop
  // too (a look at what the stopped work already did); a stop made while it runs, or the job's end, still
  // ends its waits.
  template <typename Call>
  auto PastEarlierStop(Call call) {
    stopAgain_ = tornDown_.load();
    const StopFlagScope scope(stopAgain_);
    return call();
  }

  // On the UI thread: lets the UI's events run until the work has ended and finished has run.
  void WaitUntilFinished();

  // On the UI thread, while it lives: a work that ends meanwhile has its finished run only once the hold
  // goes, so an end that comes while a question is up is told after the answer. Not around WaitUntilFinished.
  class FinishHold {
   public:
    explicit FinishHold(BackgroundJob& job) : job_(job) { ++job_.finishHolds_; }
    ~FinishHold();
    FinishHold(const FinishHold&) = delete;
    FinishHold& operator=(const FinishHold&) = delete;

   private:
    BackgroundJob& job_;
  };

 private:
  void RunBatch();
  void Finish();

  std::atomic<bool> stop_{false};
  std::atomic<bool> tornDown_{false};  // the job is being destroyed: every wait of the work ends
  std::atomic<bool> stopAgain_{false};  // a stop since PastEarlierStop began
  std::condition_variable woken_;      // a stop, the end, or a call run for RunOnUi
  bool running_ = false;
  int finishHolds_ = 0;
  bool finishHeld_ = false;  // the work ended during a FinishHold
  std::thread worker_;
  std::function<void()> finished_;
  QTimer batchTimer_;
  QEventLoop* waitLoop_ = nullptr;
  std::mutex lock_;
  std::vector<std::function<void()>> posted_;
  std::map<int, std::function<void()>> latest_;
};

}  // namespace tessaloy
