// Reading a placed-order answer of 1,000 orders through JsonDocument, against a raw nlohmann parse and
// walk of the same text (the limit: at most 1.5 times as long).
#include "support/json_document.hpp"

#include <benchmark/benchmark.h>

#include "times_reporter.hpp"
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

// Both benchmarks read this same list, so they do equal work. A name added here must be a string
// member of each order in OrdersAnswer: the raw walk uses get<std::string>, which throws on a
// number, and a const operator[], which must not be given a missing key. That is why id and price,
// both numbers, stay out.
constexpr const char* kMembers[] = {"order_no",     "lipin",    "kuadi",        "note_no",     "rec_zipcode",
                                    "rec_name",     "rec_mobile", "rec_province", "rec_city",    "rec_district",
                                    "rec_address",  "order_time", "order_status"};

std::string OrdersAnswer(int orders) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int k = 0; k < orders; ++k) {
    const std::string n = std::to_string(k);
    // Values vary with k but keep their shape. The mobile number is padded to 11 digits: k = 7
    // gives "1380013" + "000" + "7", k = 999 gives "1380013" + "0" + "999". The min keeps the pad
    // length from wrapping below zero when n has more than four digits. The minutes run from 10 to
    // 59, so they need no padding.
    list.push_back({
        {"id", 880000 + k},
        {"order_no", "LP2026123100" + n},
        {"lipin", k % 2 ? "定制钥匙扣" : "环保购物袋"},
        {"price", 1.5 + (k % 7) * 0.25},
        {"kuadi", k % 3 ? "圆通快递" : "中通快递"},
        {"note_no", "YT98765" + n},
        {"rec_zipcode", "3141592653589" + n},
        {"rec_name", "张三" + n},
        {"rec_mobile", "1380013" + std::string(4 - std::min<size_t>(4, n.size()), '0') + n},
        {"rec_province", "浙江省"},
        {"rec_city", "杭州市"},
        {"rec_district", "西湖区"},
        {"rec_address", "文三路" + n + "号 电子大厦" + std::to_string(k % 30) + "楼"},
        {"order_time", "2026-12-31 08:" + std::to_string(10 + k % 50) + ":00"},
        {"order_status", std::to_string(k % 3)},
        {"remark", ""},
    });
  }
  nlohmann::ordered_json answer = {{"status", "1"}, {"msg", "成功"}, {"total", orders}, {"list", list}};
  return answer.dump();
}

// Built on the first call and kept. Both benchmarks fetch it before their loops, so making the
// text is not timed.
const std::string& Answer() {
  static const std::string text = OrdersAnswer(1000);
  return text;
}

// The way the order list reads an answer: count, take each order, read each member as text.
void BM_JsonDocument(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    tessaloy::JsonDocument answer;
    answer.Parse(text);
    size_t bytes = answer.GetText("status").size();
    const int count = answer.Count("list");
    for (int k = 0; k < count; ++k) {
      // A separate document is taken for each order, and its cost belongs to the measured time.
      const tessaloy::JsonDocument order = answer.ElementDocument(k, "list");
      for (const char* member : kMembers) bytes += order.GetText(member).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDocument)->Unit(benchmark::kMillisecond);

void BM_RawNlohmann(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    // With exceptions off, a failed parse would give a discarded value instead of throwing; this
    // text comes from dump().
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(text, nullptr, false);
    size_t bytes = answer["status"].get<std::string>().size();
    for (const auto& order : answer["list"]) {
      for (const char* member : kMembers) bytes += order[member].get<std::string>().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawNlohmann)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto document = reporter.times.find("BM_JsonDocument");
  const auto raw = reporter.times.find("BM_RawNlohmann");
  // A benchmark filter can leave either row out, so the ratio needs both, and a raw time above
  // zero to divide by.
  if (document != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
    std::printf("answer of 1000 orders, %zu bytes: JsonDocument / raw nlohmann = %.2fx (limit 1.50x)\n",
                Answer().size(), document->second / raw->second);
  }
  benchmark::Shutdown();
  return 0;
}
