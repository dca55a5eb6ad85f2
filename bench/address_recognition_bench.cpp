// Recognising 10,000 pasted receiver lines of the three usual forms, all over the country (target under
// 100 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "orders/address_recognition.hpp"
#include "orders/region_table.hpp"
#include "times_reporter.hpp"

namespace {

using namespace tessaloy;

constexpr int kLines = 10000;

std::string PastedText() {
  // Every district of the table in turn, so that no one name is found faster than the rest.
  std::vector<std::string> places;
  for (const RegionProvince& province : EmbeddedRegionTable()) {
    for (const RegionCity& city : province.cities) {
      for (const std::string& district : city.districts) places.push_back(province.name + city.name + district);
    }
  }
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    const std::string& place = places[(i * 7919) % places.size()];
    const std::string mobile = std::to_string(13800000000LL + i);
    const std::string street = "人民路" + std::to_string(i % 500) + "号";
    switch (i % 3) {
      case 0: text += "张" + std::to_string(i) + " " + mobile + " " + place + street; break;
      case 1:
        text += "收件人：李" + std::to_string(i) + "，电话：" + mobile.substr(0, 3) + "-" + mobile.substr(3, 4) + "-" +
                mobile.substr(7) + "，地址：" + place + street;
        break;
      default: text += "王" + std::to_string(i) + "\t" + mobile + "\t" + place + "\t" + street + "\t" +
                       std::to_string(3871254490128863LL + i);
    }
    text += "\r\n";
  }
  return text;
}

void RecognisePastedLines(benchmark::State& state) {
  const std::string text = PastedText();
  RecogniseAddresses("张三 13800000000 浙江省杭州市西湖区文三路1号");  // the region table is read once per run
  for (auto _ : state) {
    const AddressRecognition result = RecogniseAddresses(text);
    if (result.recognised != kLines) state.SkipWithError("not every line was recognised");
    benchmark::DoNotOptimize(result.text.data());
  }
}

BENCHMARK(RecognisePastedLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.times.count("RecognisePastedLines")) {
    std::printf("recognising %d pasted lines: %.2f ms (target under 100 ms)\n", kLines,
                reporter.times["RecognisePastedLines"]);
  }
  benchmark::Shutdown();
  return 0;
}
