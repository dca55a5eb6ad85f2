// The shipping run of the program's own BulkShipWindow over 200 rows whose orders wait in the sandbox's shop
// (over https), from the click on 开始发货 until the run has ended: how long the UI thread goes without
// handling an input event meanwhile. A thread of its own posts a mouse move to the window's QWindow every
// 2 ms, as the window system queues input; the longest time from a move's post to its handling counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "orders/purchase_ledger.hpp"
#include "sandbox/gift_platform.hpp"
#include "sandbox/shop_sites.hpp"
#include "support/web_request.hpp"
#include "times_reporter.hpp"
#include "widgets/message_box.hpp"

namespace {

using tessaloy::bench::Median;
using tessaloy::sandbox::ShopSites;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 200;

// Notes, on the UI thread, how late each posted move is handled.
class InputLatency : public QObject {
 public:
  explicit InputLatency(QWindow* window)
      : window_(window), device_(QPointingDevice::primaryPointingDevice()), global_(window->mapToGlobal(QPointF(5, 5))) {
    window->installEventFilter(this);
  }

  void Start() {
    running_ = true;
    feeder_ = std::thread([this] {
      while (running_) {
        {
          const std::lock_guard<std::mutex> hold(lock_);
          posted_.push_back(Clock::now());
        }
        QCoreApplication::postEvent(window_, new QMouseEvent(QEvent::MouseMove, QPointF(5, 5), global_, Qt::NoButton,
                                                             Qt::NoButton, Qt::NoModifier, device_));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // The longest wait of a move in milliseconds, and how many were handled.
  std::pair<double, int> Stop() {
    running_ = false;
    feeder_.join();
    QCoreApplication::sendPostedEvents(window_, QEvent::MouseMove);
    return {longestMs_, handled_};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::MouseMove) {
      Clock::time_point posted;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        if (posted_.empty()) return false;
        posted = posted_.front();
        posted_.pop_front();
      }
      longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
      ++handled_;
    }
    return false;
  }

 private:
  QWindow* window_;
  const QPointingDevice* device_;  // made on the UI thread: an event made elsewhere must not make one
  QPointF global_;
  std::atomic<bool> running_{false};
  std::thread feeder_;
  std::mutex lock_;
  std::deque<Clock::time_point> posted_;
  double longestMs_ = 0;
  int handled_ = 0;
};

std::vector<double> runSeconds, longestGaps, longestWrites;
int rowsShipped = 0;

// The run's ledger writes on their own, on the same disk right after the run: "已提交" and "已发货" for each
// row, each a transaction of its own as the window writes them. The longest single write, in milliseconds:
// what the UI thread waits out while it writes the entry a post must follow.
double LongestLedgerWrite(const std::string& path, const std::vector<tessaloy::PlacedOrder>& orders) {
  tessaloy::PurchaseLedger ledger;
  if (!ledger.Open(path).ok()) return -1;
  double longest = 0;
  for (const tessaloy::ConsignmentStage stage : {tessaloy::ConsignmentStage::Submitted, tessaloy::ConsignmentStage::Shipped}) {
    for (const tessaloy::PlacedOrder& order : orders) {
      const Clock::time_point start = Clock::now();
      if (!ledger.NoteConsignment({order.tradeId, order.courier, order.trackingNumber, stage, "", "2026-12-31 12:00:00"}).ok())
        return -1;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  return longest;
}

void BM_ShippingRunThroughTheWindow(benchmark::State& state) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("tessaloy-bench-ship-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder + "/tmp");
  ShopSites sites(kRows);
  tessaloy::sandbox::GiftPlatform platform;
  if (!sites.Start() || !platform.Start() || !sites.WriteCertificate(folder + "/shop.crt")) {
    state.SkipWithError("the sandbox did not start");
    return;
  }
  tessaloy::SetExtraCaFile(folder + "/shop.crt");
  tessaloy::Program program;
  program.siteProfile = tessaloy::SiteProfile(platform.Host(), "bench");
  program.shop.shopName = ShopSites::kSellerNick;
  program.shop.tradeHost = sites.TradeHost();
  program.shop.logisticsHost = sites.LogisticsHost();
  program.shop.logisticsCookie = sites.SignIn(ShopSites::kAccount, ShopSites::kPassword);
  program.shop.tradeCookie = program.shop.logisticsCookie;
  tessaloy::SetMessageBoxHandler([](const tessaloy::MessageBoxCall&) { return true; });

  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string ledgerFile = folder + "/ledger-" + std::to_string(++round) + ".db";
    std::vector<tessaloy::PlacedOrder> orders;
    for (const tessaloy::sandbox::PaidOrder& paid : sites.PaidOrders()) {
      orders.push_back({.orderNo = "G" + paid.id, .gift = "礼品", .courier = "YTO",
                        .trackingNumber = "YT" + paid.id, .tradeId = paid.id, .orderStatus = "2"});
    }
    tessaloy::BulkShipWindow window(program, nullptr, {folder + "/tmp", ledgerFile});
    window.show();
    window.OnOpen();  // the platform knows no member: the list stays empty until it is filled here
    window.FillShipList(orders);
    QCoreApplication::processEvents();
    InputLatency latency(window.windowHandle());
    QEventLoop loop;
    QObject::connect(&window, &tessaloy::BulkShipWindow::shippingEnded, &loop, &QEventLoop::quit);
    state.ResumeTiming();

    const Clock::time_point start = Clock::now();
    latency.Start();
    window.ui.startShippingButton->click();
    loop.exec();
    const auto [longest, handled] = latency.Stop();
    runSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    longestGaps.push_back(longest);
    rowsShipped = kRows - static_cast<int>(sites.PaidOrders().size());
    if (handled == 0 || rowsShipped != kRows) state.SkipWithError("the run did not ship every row");
    state.PauseTiming();
    longestWrites.push_back(LongestLedgerWrite(folder + "/baseline-" + std::to_string(round) + ".db", orders));
    state.ResumeTiming();
  }
  tessaloy::SetMessageBoxHandler({});
  tessaloy::SetExtraCaFile("");
  std::filesystem::remove_all(folder);
}

// Each round posts every row once, 200 ms apart as the run paces itself: about 45 s a round.
BENCHMARK(BM_ShippingRunThroughTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tessaloy::bench::TimesReporter reporter;
  tessaloy::bench::RunInterleaved(argc, argv, &reporter);
  if (!runSeconds.empty()) {
    std::printf("the shipping run of the program's BulkShipWindow as a job over %d sandbox rows (https), click to "
                "end: %.1f s, %d rows shipped\n",
                kRows, Median(runSeconds), rowsShipped);
    std::printf("longest time the UI thread went without handling an input event during that run: %.1f ms "
                "(median of rounds; target under 50 ms)\n",
                Median(longestGaps));
    std::printf("the run's %d ledger writes alone on the same disk (baseline): longest single write %.1f ms; the UI "
                "thread writes each entry before the run posts on\n",
                2 * kRows, Median(longestWrites));
  }
  return 0;
}
