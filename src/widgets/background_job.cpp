#include "widgets/background_job.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <memory>
#include <utility>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {
constexpr int kBatchMs = 50;  // about 20 batches a second: the window keeps up without repainting per post
}

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {
  batchTimer_.setInterval(kBatchMs);
  connect(&batchTimer_, &QTimer::timeout, this, [this] { RunBatch(); });
}

BackgroundJob::~BackgroundJob() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    tornDown_ = true;
    stopAgain_ = true;
  }
  woken_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool BackgroundJob::Start(std::function<void()> work, std::function<void()> finished) {
  if (running_) return false;
  if (worker_.joinable()) worker_.join();
  running_ = true;
  stop_ = false;
  finished_ = std::move(finished);
  batchTimer_.start();
  worker_ = std::thread([this, work = std::move(work)] {
    {
      const StopFlagScope scope(stop_);
      work();
    }
    // The last batch and finished run on the UI thread, after everything the work posted.
    QMetaObject::invokeMethod(this, [this] { Finish(); }, Qt::QueuedConnection);
  });
  return true;
}

void BackgroundJob::Stop() {
  {
    const std::lock_guard<std::mutex> hold(lock_);  // a Sleep that is about to wait sees it
    stop_ = true;
    stopAgain_ = true;
  }
  woken_.notify_all();
}

bool BackgroundJob::Sleep(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> hold(lock_);
  return !woken_.wait_for(hold, duration, [this] { return stop_.load(); });
}

bool BackgroundJob::RunOnUi(std::function<void()> call) {
  auto ran = std::make_shared<bool>(false);  // under lock_
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (tornDown_) return false;
    // In the order of the other posts, which run with it at once rather than at the next batch.
    posted_.push_back([this, ran, call = std::move(call)] {
      call();
      {
        const std::lock_guard<std::mutex> hold(lock_);
        *ran = true;
      }
      woken_.notify_all();
    });
  }
  QMetaObject::invokeMethod(this, [this] { RunBatch(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> hold(lock_);
  woken_.wait(hold, [&] { return *ran || tornDown_.load(); });
  return *ran;
}

void BackgroundJob::Post(std::function<void()> call) {
  const std::lock_guard<std::mutex> hold(lock_);
  posted_.push_back(std::move(call));
}

void BackgroundJob::PostLatest(int key, std::function<void()> call) {
  const std::lock_guard<std::mutex> hold(lock_);
  latest_[key] = std::move(call);
}

void BackgroundJob::RunBatch() {
  std::vector<std::function<void()>> calls;
  std::map<int, std::function<void()>> latest;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    calls.swap(posted_);
    latest.swap(latest_);
  }
  QPointer<BackgroundJob> alive(this);
  for (auto& call : calls) {
    call();
    if (!alive) return;
  }
  for (auto& [key, call] : latest) {
    call();
    if (!alive) return;
  }
}

void BackgroundJob::Finish() {
  if (finishHolds_ > 0) {
    finishHeld_ = true;
    return;
  }
  if (worker_.joinable()) worker_.join();  // the thread has returned from its work: this is at once
  batchTimer_.stop();
  QPointer<BackgroundJob> alive(this);
  RunBatch();
  if (!alive) return;
  running_ = false;
  std::function<void()> finished = std::move(finished_);
  finished_ = nullptr;
  if (finished) finished();
  if (alive && waitLoop_) waitLoop_->quit();
}

BackgroundJob::FinishHold::~FinishHold() {
  if (--job_.finishHolds_ == 0 && std::exchange(job_.finishHeld_, false)) job_.Finish();
}

void BackgroundJob::WaitUntilFinished() {
  if (!running_) return;
  QEventLoop loop;
  waitLoop_ = &loop;
  loop.exec();
  waitLoop_ = nullptr;
}

}  // namespace tessaloy
