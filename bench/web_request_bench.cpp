// 1,000 sequential WebRequestEx GETs of a 2 KB page from a loopback keep-alive server, against the limit:
// a bare libcurl easy handle doing the same GETs over its one reused connection.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/web_request.hpp"

namespace {

constexpr int kRequests = 1000;

struct PageServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::vector<std::string> urls;

  PageServer() {
    const std::string page = "<html><head><meta charset=\"utf-8\"></head><body>" + std::string(2048 - 60, 'p') +
                             "</body></html>";
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.Get(R"(/page/(\d+))", [page](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < kRequests; ++i)
      urls.push_back("http://127.0.0.1:" + std::to_string(port) + "/page/" + std::to_string(i));
  }
  ~PageServer() {
    server.stop();
    thread.join();
  }
};

PageServer& Server() {
  static PageServer server;
  return server;
}

// Seconds per round of kRequests, every round of each side; the medians are compared.
std::vector<double> bareRounds, ourRounds;

double Median(std::vector<double> rounds) {
  if (rounds.empty()) return 0;
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareLibcurl(benchmark::State& state) {
  PageServer& server = Server();
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // The same request bytes as WebRequestEx sends, so that both sides give the server the same work.
  curl_slist* headers = nullptr;
  for (const char* line : {"User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
                           "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312",
                           "Accept-Language: zh-cn", "Cache-Control: no-cache"})
    headers = curl_slist_append(headers, line);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& url : server.urls) {
      body.clear();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(easy) != CURLE_OK || body.size() < 2000) state.SkipWithError("bare GET failed");
    }
    bareRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_WebRequestEx(benchmark::State& state) {
  PageServer& server = Server();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& url : server.urls) {
      tessaloy::WebRequestExParams request{.url = url};
      const std::string text = tessaloy::WebRequestEx(request);
      if (text.size() < 2000) state.SkipWithError("WebRequestEx GET failed");
      benchmark::DoNotOptimize(text.data());
    }
    ourRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// Several interleaved repetitions, the best round of each side counted, so that a busy machine
// weighs on both alike.
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(6);
BENCHMARK(BM_WebRequestEx)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(6);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double bare = Median(bareRounds), ours = Median(ourRounds);
  if (bare > 0 && ours > 0) {
    std::printf("WebRequestEx, %d GETs of a 2 KB page: %.1f ms; bare libcurl easy loop (the limit): %.1f ms "
                "(medians of %zu and %zu rounds)\n",
                kRequests, ours * 1000, bare * 1000, ourRounds.size(), bareRounds.size());
    std::printf("ratio WebRequestEx / bare libcurl: %.2fx (target at most 1.30x)\n", ours / bare);
  }
  return 0;
}
