// Recognising 10,000 pasted receiver lines of the usual forms, all over the country, against the format
// check filling the checked-address list with the lines that recognition writes (the limit: at most 1.5
// times its time, and under 100 ms); and 10,000 pasted lines in which no region is found (under 100 ms).
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "orders/address_recognition.hpp"
#include "orders/region_table.hpp"
#include "shell/program_window.hpp"
#include "times_reporter.hpp"
#include "widgets/web_view_loader.hpp"

namespace {

using namespace tessaloy;

constexpr int kLines = 10000;

std::string FullWidth(const std::string& digits) {
  std::string out;
  for (const char c : digits) out += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + (c - '0')));  // ０-９
  return out;
}

// Pasted lines and the receivers in them: single lines of five forms and two-line blocks.
struct Paste {
  std::string text;
  std::size_t receivers = 0;
};

Paste PastedText(bool withRegions) {
  // Every district of the table in turn, so that no one name is found faster than the rest.
  std::vector<std::string> places;
  for (const RegionProvince& province : EmbeddedRegionTable()) {
    for (const RegionCity& city : province.cities) {
      for (const std::string& district : city.districts) {
        places.push_back(withRegions ? province.name + city.name + district : "幸福大道");
      }
    }
  }
  Paste paste;
  for (int i = 0, lines = 0; lines < kLines; ++i) {
    const std::string& place = places[(i * 7919) % places.size()];
    const std::string mobile = std::to_string(13800000000LL + i);
    const std::string street = "人民路" + std::to_string(i % 500) + "号";
    const std::string name = std::string(i % 2 ? "张" : "李") + (i % 3 ? "晓" : "") + "明";
    switch (i % 6) {
      case 0: paste.text += name + " " + mobile + " " + place + street; break;
      case 1:
        paste.text += "收件人：" + name + "，电话：" + mobile.substr(0, 3) + "-" + mobile.substr(3, 4) + "-" +
                      mobile.substr(7) + "，地址：" + place + street;
        break;
      case 2:
        paste.text += name + "\t" + mobile + "\t" + place + "\t" + street + "\t" +
                      std::to_string(3871254490128863LL + i);
        break;
      case 3: paste.text += std::to_string(i % 100) + ". " + name + " " + FullWidth(mobile) + " " + place + street; break;
      case 4: paste.text += place + street + " " + name + " " + mobile + " 麻烦尽快发货"; break;
      default:
        paste.text += name + " " + mobile + "\r\n" + place + " " + street;
        ++lines;
    }
    paste.text += "\r\n";
    ++lines;
    ++paste.receivers;
  }
  return paste;
}

// A main window with a gift and a sender address chosen, as after a login, and the written lines in its box.
struct Tab {
  explicit Tab(const std::string& lines)
      : window(Loaded(program, dir), RunPathsOf(dir.path().toStdString()), NewPlaceholderWebView) {
    program.memberLists.gifts = {{.itemId = "11", .price = "2.5", .shipFrom = "义乌仓",
                                  .text = R"({"item_id":"11","price":"2.5","faddress":"义乌仓"})"}};
    program.memberLists.senderAddresses = {{.addressId = "52", .text = R"({"address_id":"52"})"}};
    window.Find<QComboBox>("礼品列表")->addItem("钥匙扣", 1);
    window.Find<QComboBox>("发货地址列表")->addItem("李建国", 1);
    window.Find<QPlainTextEdit>("检测前地址_编辑框")->setPlainText(QString::fromStdString(lines).replace("\r\n", "\n"));
    checkedList = window.Find<QTreeWidget>("检测后地址_超级列表框");
  }
  QTemporaryDir dir;
  Program program;
  ProgramWindow window;
  QTreeWidget* checkedList = nullptr;

  static Program& Loaded(Program& program, const QTemporaryDir& dir) {
    LoadProgramState(program, RunPathsOf(dir.path().toStdString()));
    return program;
  }
};

// Made in main, after the application and before the runs; widgets must go before the application does.
const Paste* sharedPaste = nullptr;
const Paste* sharedPlainPaste = nullptr;
Tab* sharedTab = nullptr;
std::vector<double> recogniseRounds, checkRounds, withoutRegionRounds;  // seconds per run

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RecognisePastedLines(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const AddressRecognition result = RecogniseAddresses(sharedPaste->text);
    recogniseRounds.push_back(Since(start));
    if (result.recognised != sharedPaste->receivers) state.SkipWithError("not every receiver was recognised");
    benchmark::DoNotOptimize(result.text.data());
  }
}

void CheckWrittenLines(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sharedTab->window.businessCentre.CheckAddresses();
    checkRounds.push_back(Since(start));
    if (sharedTab->checkedList->topLevelItemCount() != static_cast<int>(sharedPaste->receivers)) {
      state.SkipWithError("wrong row count");
    }
  }
}

void RecogniseLinesWithoutRegion(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const AddressRecognition result = RecogniseAddresses(sharedPlainPaste->text);
    withoutRegionRounds.push_back(Since(start));
    if (result.recognised != 0) state.SkipWithError("a receiver was found where no region is");
    benchmark::DoNotOptimize(result.text.data());
  }
}

// Several interleaved repetitions, so that a busy machine weighs on both sides alike.
BENCHMARK(RecognisePastedLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(CheckWrittenLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(RecogniseLinesWithoutRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const Paste paste = PastedText(true);
  const Paste plainPaste = PastedText(false);
  sharedPaste = &paste;
  sharedPlainPaste = &plainPaste;
  const AddressRecognition written = RecogniseAddresses(paste.text);  // also reads the region table once
  auto tab = std::make_unique<Tab>(written.text);
  sharedTab = tab.get();
  tessaloy::bench::TimesReporter reporter;
  tessaloy::bench::RunInterleaved(argc, argv, &reporter);
  const double recognise = tessaloy::bench::Median(recogniseRounds) * 1000;
  const double check = tessaloy::bench::Median(checkRounds) * 1000;
  if (check > 0) {
    std::printf("recognising %d pasted lines (%zu receivers): %.2f ms (target under 100 ms); / the check filling "
                "the list with them (%.2f ms) = %.2f (target at most 1.50) (medians of %zu and %zu runs)\n",
                kLines, paste.receivers, recognise, check, recognise / check, recogniseRounds.size(),
                checkRounds.size());
  }
  if (!withoutRegionRounds.empty()) {
    std::printf("recognising %d pasted lines without a region: %.2f ms (target under 100 ms) (median of %zu runs)\n",
                kLines, tessaloy::bench::Median(withoutRegionRounds) * 1000, withoutRegionRounds.size());
  }
  tab.reset();
  return 0;
}
