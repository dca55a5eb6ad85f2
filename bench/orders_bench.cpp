// The receiver check of 10,000 lines into the checked-address list, against filling the same list widget
// with the same rows directly (the limit: at most 1.5 times its time); and a purchase receipt of 10,000
// rows built and encoded (target under 50 ms).
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "times_reporter.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "orders/purchase.hpp"
#include "orders/receiver_address.hpp"
#include "shell/program_window.hpp"
#include "support/http_text.hpp"
#include "widgets/web_view_loader.hpp"

namespace {

using namespace tessaloy;

constexpr int kRows = 10000;

// Row i has its own name, street number, order number and 11-digit mobile number, from 13810000000
// to 13810009999.
std::vector<ReceiverAddress> Receivers() {
  std::vector<ReceiverAddress> receivers;
  for (int i = 0; i < kRows; ++i) {
    receivers.push_back({"收货人" + std::to_string(i), "138" + std::to_string(10000000 + i), "浙江省", "杭州市",
                         "西湖区", "文三路" + std::to_string(i) + "号", std::to_string(3871254490128863LL + i)});
  }
  return receivers;
}

// A main window with a gift and a sender address chosen, as after a login.
struct Tab {
  // Loaded runs while the window's arguments are evaluated, so the program state is read before
  // the window is constructed on it.
  Tab() : window(Loaded(program, dir), RunPathsOf(dir.path().toStdString()), NewPlaceholderWebView) {
    program.memberLists.gifts = {{.itemId = "11", .price = "2.5", .shipFrom = "义乌仓",
                                  .text = R"({"item_id":"11","price":"2.5","faddress":"义乌仓"})"}};
    program.memberLists.senderAddresses = {{.addressId = "52", .text = R"({"address_id":"52"})"}};
    // An empty combo box makes its first added item the current one, so no separate selection is
    // made here or for the sender address.
    window.Find<QComboBox>("礼品列表")->addItem("钥匙扣", 1);
    window.Find<QComboBox>("发货地址列表")->addItem("李建国", 1);
    // The CRLF line ends become bare newlines before the text enters the editor.
    window.Find<QPlainTextEdit>("检测前地址_编辑框")
        ->setPlainText(QString::fromStdString(ReceiverLinesText(Receivers())).replace("\r\n", "\n"));
    checkedList = window.Find<QTreeWidget>("检测后地址_超级列表框");
  }
  // The order of these three members matters: the window's initializer uses dir and program, so
  // both must be declared before it. Destruction runs the other way, so the window goes before the
  // program it refers to and the folder goes last.
  QTemporaryDir dir;
  Program program;
  ProgramWindow window;

  static Program& Loaded(Program& program, const QTemporaryDir& dir) {
    LoadProgramState(program, RunPathsOf(dir.path().toStdString()));
    return program;
  }
  // Points at a widget found in the window, and is valid only as long as the window is.
  QTreeWidget* checkedList = nullptr;
};

// Made in main, after the application and before the runs; widgets must go before the application does.
Tab* sharedTab = nullptr;
Tab& SharedTab() { return *sharedTab; }

void FillListDirectly(benchmark::State& state) {
  QTreeWidget* list = SharedTab().checkedList;
  const std::vector<ReceiverAddress> receivers = Receivers();
  for (auto _ : state) {
    // Deletes the rows of the pass before, so from the second pass on the time includes freeing
    // 10,000 items.
    list->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(kRows);
    int number = 0;
    for (const ReceiverAddress& r : receivers) {
      // Rows are made without a parent and handed over in one addTopLevelItems call, which gives
      // the tree ownership of them.
      auto* row = new QTreeWidgetItem(QStringList{
          QString::number(++number), QString::fromStdString(r.name), QString::fromStdString(r.mobile),
          QString::fromStdString(r.province), QString::fromStdString(r.city), QString::fromStdString(r.district),
          QString::fromStdString(r.address), QString::fromStdString(r.zipcode)});
      row->setCheckState(0, Qt::Checked);
      rows.append(row);
    }
    list->addTopLevelItems(rows);
    if (list->topLevelItemCount() != kRows) state.SkipWithError("wrong row count");
  }
}

void CheckAddresses(benchmark::State& state) {
  Tab& tab = SharedTab();
  for (auto _ : state) {
    tab.window.businessCentre.CheckAddresses();
    // The same list is filled on each pass, so the count holds only if the check replaces the
    // earlier rows instead of adding to them.
    if (tab.checkedList->topLevelItemCount() != kRows) state.SkipWithError("wrong row count");
  }
}

void PurchaseReceipt(benchmark::State& state) {
  const std::vector<ReceiverAddress> receivers = Receivers();
  for (auto _ : state) {
    // Joining the lines, encoding them and building the parameters are all timed; making the
    // receivers is not. This benchmark does not touch the shared tab.
    const std::string parameters = OrderParameters("11", "52", EncodeParam(ReceiverLinesText(receivers)));
    benchmark::DoNotOptimize(parameters.data());
  }
}

BENCHMARK(FillListDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(PurchaseReceipt)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto tab = std::make_unique<Tab>();
  sharedTab = tab.get();
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // operator[] gives 0 for a row that a filter left out, so the test below also guards the
  // division. For example, 25 ms against 20 ms prints 1.25.
  const double limit = reporter.times["FillListDirectly"];
  if (limit > 0) {
    std::printf("CheckAddresses of %d lines / filling the list directly = %.2f (target at most 1.50)\n", kRows,
                reporter.times["CheckAddresses"] / limit);
  }
  if (reporter.times.count("PurchaseReceipt")) {
    std::printf("purchase receipt of %d rows built and encoded: %.2f ms (target under 50 ms)\n", kRows,
                reporter.times["PurchaseReceipt"]);
  }
  // Destroys the widgets while the application still exists. sharedTab dangles from here on, so no
  // benchmark may run after this.
  tab.reset();
  benchmark::Shutdown();
  return 0;
}
