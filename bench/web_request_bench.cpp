// 1,000 sequential GETs of a 2 KB page from a loopback keep-alive server through each of the three request
// operations, over http and over https, against the limit: a bare libcurl easy handle doing the same GETs
// over its one reused connection.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/web_request.hpp"
#include "testing/tls_server.hpp"
#include "times_reporter.hpp"

namespace {

using tessaloy::bench::CollectBody;

constexpr int kRequests = 1000;
constexpr double kTarget = 1.10;

// The markup is 61 bytes and the padding 1,988, which makes 2,049 in all. The loops below accept a
// body from 2,000 bytes up, so a short error page counts as a failed GET.
const std::string& Page() {
  static const std::string page = "<html><head><meta charset=\"utf-8\"></head><body>" + std::string(2048 - 60, 'p') +
                                  "</body></html>";
  return page;
}

void Routes(httplib::Server& server) {
  // The server closes a connection once it has served this many requests. One round alone makes
  // 1,000, so a low cap would add reconnects, and over https new handshakes, to the measured
  // times.
  server.set_keep_alive_max_count(1000000);
  // Sends small segments at once; otherwise Nagle's algorithm together with delayed
  // acknowledgements could add waits that have nothing to do with the client.
  server.set_tcp_nodelay(true);
  server.Get(R"(/page/(\d+))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page(), "text/html");
  });
}

std::vector<std::string> Urls(const std::string& base) {
  std::vector<std::string> urls;
  for (int i = 0; i < kRequests; ++i) urls.push_back(base + "/page/" + std::to_string(i));
  return urls;
}

// Binding comes before the thread starts, so the port is known here, and the constructor returns
// only once the server is running. The destructor must stop the server before joining, since
// listen_after_bind would otherwise keep the thread busy and join would never return.
struct PlainServer {
  httplib::Server server;
  std::thread thread;
  std::vector<std::string> urls;

  PlainServer() {
    Routes(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    urls = Urls("http://127.0.0.1:" + std::to_string(port));
  }
  ~PlainServer() {
    server.stop();
    thread.join();
  }
};

struct SecureServer {
  // Must stay declared before urls, whose initializer asks this server for its base address.
  tessaloy::testing::TlsServer server{[](httplib::SSLServer& s) { Routes(s); }};
  std::vector<std::string> urls = Urls(server.Url(""));
};

// The first call starts both servers, whichever scheme it asks for, and they run until the program
// exits. The benchmarks call this before their timed loop, so starting the servers is not
// measured.
const std::vector<std::string>& UrlsOf(bool https) {
  static PlainServer plain;
  static SecureServer secure;
  return https ? secure.urls : plain.urls;
}

// Seconds per round of kRequests, every round of each benchmark: on the clock, and on this thread's CPU
// (the client's own work, which a busy machine disturbs less).
std::map<std::string, std::vector<double>> rounds, cpuRounds;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Picks the nearest rank without interpolating. With 6 values, q = 0.5 gives index 3 (the upper of
// the two middle values), 0.25 gives index 1 and 0.75 gives index 4. The values are taken by copy,
// so sorting leaves the caller's rounds in the order they ran.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// One iteration is one whole round of kRequests GETs. The library may call a benchmark function
// several times, and the rounds of all those calls gather under the same name, which main later
// uses to look them up.
template <typename Round>
void Rounds(benchmark::State& state, const std::string& name, Round round) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    if (!round()) state.SkipWithError((name + " GET failed").c_str());
    rounds[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpuRounds[name].push_back(ThreadCpuSeconds() - cpuStart);
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_BareLibcurl(benchmark::State& state, bool https) {
  const std::vector<std::string>& urls = UrlsOf(https);
  // One handle serves every round of this call. libcurl keeps the connection inside the handle, so
  // only the first GET has to connect.
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // libcurl copies string options, so this pointer need not outlive the call. The body pointer and
  // the header list are not copied and must live as long as the handle uses them.
  if (https) curl_easy_setopt(easy, CURLOPT_CAINFO, tessaloy::testing::TlsServer::CaFile().c_str());
  // The request bytes of WebRequestEx, so that the server's work is alike.
  curl_slist* headers = nullptr;
  for (const char* line : {"User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
                           "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312",
                           "Accept-Language: zh-cn", "Cache-Control: no-cache"})
    headers = curl_slist_append(headers, line);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  Rounds(state, https ? "bare https" : "bare http", [&] {
    bool ok = true;
    for (const std::string& url : urls) {
      body.clear();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      // The ok flag stands last, so the GET still runs after an earlier failure. A round therefore
      // makes all its requests, and one failure is enough to make it return false.
      ok = curl_easy_perform(easy) == CURLE_OK && body.size() >= 2000 && ok;
    }
    return ok;
  });
  curl_easy_cleanup(easy);
  // Freed only after the handle is gone, because the handle refers to the list.
  curl_slist_free_all(headers);
}

void BM_WebRequestEx(benchmark::State& state, bool https) {
  const std::vector<std::string>& urls = UrlsOf(https);
  Rounds(state, https ? "WebRequestEx https" : "WebRequestEx http", [&] {
    bool ok = true;
    for (const std::string& url : urls) {
      // A new parameter object for each GET, with everything but the address left at its default,
      // so setting up the request is part of the measured cost.
      tessaloy::WebRequestExParams request{.url = url};
      const std::string text = tessaloy::WebRequestEx(request);
      ok = text.size() >= 2000 && ok;
      benchmark::DoNotOptimize(text.data());
    }
    return ok;
  });
}

// The same round as for WebRequestEx, through WebRequest; the names given to Rounds must match the
// ones main puts together from operation and scheme.
void BM_WebRequest(benchmark::State& state, bool https) {
  const std::vector<std::string>& urls = UrlsOf(https);
  Rounds(state, https ? "WebRequest https" : "WebRequest http", [&] {
    bool ok = true;
    for (const std::string& url : urls) {
      tessaloy::WebRequestParams request{.url = url};
      const std::string body = tessaloy::WebRequest(request);
      ok = body.size() >= 2000 && ok;
      benchmark::DoNotOptimize(body.data());
    }
    return ok;
  });
}

void BM_WebRequestCom(benchmark::State& state, bool https) {
  const std::vector<std::string>& urls = UrlsOf(https);
  Rounds(state, https ? "WebRequestCom https" : "WebRequestCom http", [&] {
    bool ok = true;
    for (const std::string& url : urls) {
      tessaloy::WebRequestComParams request{.url = url};
      const std::string body = tessaloy::WebRequestCom(request);
      ok = body.size() >= 2000 && ok;
      benchmark::DoNotOptimize(body.data());
    }
    return ok;
  });
}

// Several interleaved repetitions, so that a busy machine weighs on every row alike; the medians of the
// rounds are compared.
#define TESSALOY_ROW(fn, scheme, https) \
  BENCHMARK_CAPTURE(fn, scheme, https)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(6)
// The second argument only labels the row, while the third is passed on as the https flag. Real
// time is used because the client spends part of each GET waiting for the server, which its CPU
// time would not show.
TESSALOY_ROW(BM_BareLibcurl, http, false);
TESSALOY_ROW(BM_WebRequestEx, http, false);
TESSALOY_ROW(BM_WebRequest, http, false);
TESSALOY_ROW(BM_WebRequestCom, http, false);
TESSALOY_ROW(BM_BareLibcurl, https, true);
TESSALOY_ROW(BM_WebRequestEx, https, true);
TESSALOY_ROW(BM_WebRequest, https, true);
TESSALOY_ROW(BM_WebRequestCom, https, true);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the runs: the operations are given no CA file of their own, while the bare
  // loop sets one on its handle.
  tessaloy::SetExtraCaFile(tessaloy::testing::TlsServer::CaFile());
  tessaloy::bench::RunInterleaved(argc, argv);
  std::printf("%d GETs of a 2 KB page over one kept-alive loopback connection; medians of rounds (target at most "
              "%.2fx the bare libcurl easy loop)\n",
              kRequests, kTarget);
  for (const char* scheme : {"http", "https"}) {
    const std::vector<double>& bare = rounds[std::string("bare ") + scheme];
    const double limit = Quantile(bare, 0.5);
    const double cpuLimit = Quantile(cpuRounds[std::string("bare ") + scheme], 0.5);
    // The median is 0 when the bare row did not run, for example under a filter; without it there
    // is nothing to divide by.
    if (limit <= 0) continue;
    // The bare loop's own spread between its quartiles, beside each ratio, tells noise from cost.
    const double spread = (Quantile(bare, 0.75) - Quantile(bare, 0.25)) / limit * 100;
    // If the bare median is 100 ms and the quartiles are 98 and 103 ms, the spread prints as 5.0%;
    // a ratio of 1.03x would then lie within the noise.
    std::printf("  bare libcurl %-5s %7.1f ms  (%zu rounds, quartiles %.1f%% apart)  client CPU %.1f ms\n", scheme,
                limit * 1000, bare.size(), spread, cpuLimit * 1000);
    for (const char* operation : {"WebRequestEx", "WebRequest", "WebRequestCom"}) {
      const std::vector<double>& ours = rounds[std::string(operation) + " " + scheme];
      if (ours.empty()) continue;
      const double median = Quantile(ours, 0.5);
      const double cpu = Quantile(cpuRounds[std::string(operation) + " " + scheme], 0.5);
      std::printf("  %-13s %-5s %7.1f ms  ratio %.2fx  (bare spread %.1f%%)  client CPU %.1f ms, %.2fx\n", operation,
                  scheme, median * 1000, median / limit, spread, cpu * 1000, cpuLimit > 0 ? cpu / cpuLimit : 0.0);
    }
  }
  return 0;
}
