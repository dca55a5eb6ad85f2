// ConsignOrder for 200 orders against a loopback shop serving a consign page of about 100 KB (read,
// parsed, 104 field look-ups, posted, answer saved), against the limit: a fair hand-written client doing
// the same work with the same libraries (libcurl GET, iconv, libxml2's htmlReadMemory with the same options,
// one walk of the tree collecting the first element of each name, the same body byte for byte, POST,
// answer saved). Its body is checked against the program's before the runs.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <fcntl.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sandbox/shop_sites.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/consignment.hpp"
#include "times_reporter.hpp"

namespace {

using tessaloy::bench::CollectBody;
using tessaloy::bench::Median;

using namespace tessaloy;

constexpr int kOrders = 200;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The test fixture's form inside what a seller page carries around it: inline script and style, the
// courier companies to pick from, the shop's addresses; about 100 KB in all.
std::string ConsignPage() {
  std::string page = Utf8FromCodePage936(ReadFile(std::string(TESSALOY_FIXTURES) + "/consign_page.html"));
  std::string script = "<script>\nvar config = {";
  for (int i = 0; script.size() < 40 * 1024; ++i) {
    script += "\"cp" + std::to_string(i) + "\":{\"name\":\"快递公司" + std::to_string(i) +
              "\",\"code\":\"CP" + std::to_string(i) + "\",\"tel\":\"95" + std::to_string(100 + i) +
              "\",\"online\":" + (i % 2 ? "true" : "false") + "},\n";
  }
  script += "};\nfunction pick(c){ if (c && config[c]) { document.getElementById('J_Company').value = config[c].code; } }\n</script>\n";
  std::string style = "<style>\n";
  for (int i = 0; style.size() < 14 * 1024; ++i)
    style += ".consign-" + std::to_string(i) + " td, .consign-" + std::to_string(i) +
             " th { padding: 4px 8px; border-bottom: 1px solid #e5e5e5; color: #3c3c3c; }\n";
  style += "</style>\n";
  std::string markup = "<ul class=\"companies\">\n";
  for (int i = 0; markup.size() < 40 * 1024; ++i) {
    markup += "<li class=\"company\"><label><input type=\"radio\" name=\"companyRadio\" value=\"CP" +
              std::to_string(i) + "\"> 快递公司" + std::to_string(i) + "</label><span class=\"tel\">客服 95" +
              std::to_string(100 + i) + "</span><a href=\"//wuliu.taobao.com/user/company.htm?id=" + std::to_string(i) +
              "\">详情</a></li>\n";
  }
  markup += "</ul>\n";
  page.insert(page.find("</head>"), script + style);
  page.insert(page.find("</body>"), markup);
  return CodePage936FromUtf8(page);
}

struct ShopServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::string page = ConsignPage();
  std::string host;

  ShopServer() {
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.Get("/user/consign.htm", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html; charset=gbk");
    });
    server.Post("/user/consign.htm", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body.starts_with("source=") ? "<html>ok</html>" : "bad", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host = "127.0.0.1:" + std::to_string(port);
  }
  ~ShopServer() {
    server.stop();
    thread.join();
  }
};

ShopServer& Server() {
  static ShopServer server;
  return server;
}

std::string TradeId(int i) { return std::to_string(3871254490128863LL + i); }

// A field of a sandbox order's receiver text: 0 the name, 1 the mobile number.
std::string Receiver(const tessaloy::sandbox::PaidOrder& order, size_t field) {
  const std::vector<std::string> fields = SplitNonEmpty(order.receiver, "，");
  return field < fields.size() ? fields[field] : std::string();
}

// The hand-written client: what a skilled developer would write for one consignment with these libraries.
class FairClient {
 public:
  // The form's item names in body order, as the program's body for the sample page names them.
  FairClient(const std::string& sampleBody, std::string host, std::string cookie, const std::string& caFile)
      : host_(std::move(host)), toUtf8_(iconv_open("UTF-8", "GB18030")), toGbk_(iconv_open("GB18030", "UTF-8")) {
    for (const std::string& item : SplitText(sampleBody, "&")) names_.push_back(item.substr(0, item.find('=')));
    easy_ = curl_easy_init();
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, tessaloy::bench::CollectBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer_);
    curl_easy_setopt(easy_, CURLOPT_COOKIE, cookie.c_str());
    if (!caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile.c_str());
    // The same request lines as the consignment sends, so that the server does the same work.
    for (const std::string& line : SplitText(PageRequest("0").headers, "\r\n"))
      getHeaders_ = curl_slist_append(getHeaders_, line.c_str());
    getHeaders_ = curl_slist_append(getHeaders_, "Expect:");
  }
  ~FairClient() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(getHeaders_);
    iconv_close(toUtf8_);
    iconv_close(toGbk_);
  }

  // The form body of a consign page (GBK bytes) without courier and tracking number; "" without an order id.
  std::string BodyOf(const std::string& pageBytes, std::unordered_map<std::string, std::string>* fields = nullptr) {
    const std::string page = Iconv(toUtf8_, pageBytes);
    const size_t script = page.find("var orderId = ");
    if (script == std::string::npos) return "";
    const size_t semicolon = page.find(';', script);
    if (semicolon == std::string::npos) return "";
    std::string orderId = page.substr(script + 14, semicolon - script - 14);
    std::erase(orderId, '"');
    constexpr int kOptions =
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE;
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", kOptions);
    std::unordered_map<std::string, std::string> values;
    bool password = false;
    Walk(doc, values, password);
    xmlFreeDoc(doc);
    if (password) return "";
    std::string body;
    for (const std::string& name : names_) {
      if (!body.empty()) body += '&';
      body += name + "=";
      if (name == "selected_tab") body += "logis%3Aoffline";
      else if (name == "action") body += "user%2Fconsign_action";
      else if (name == "event_submit_do_offline_consign") body += "1";
      else if (name == "isFreshUser") body += "false";
      else if (name == "J_SetUrl") body += "%2F%2F" + host_ + "%2Fuser%2Fconsign_setting.htm%3Ftab_source%3DsetDefCompanies";
      else if (name == "orderId") body += orderId;
      else if (name == "event_submit_do_submit_oversea") Percent(body, values[name], true);
      else if (name == "_fmw.re._0.dd") Percent(body, values[name], false);
      else Percent(body, Iconv(toGbk_, values[name]), true);
    }
    if (fields) *fields = std::move(values);
    return body;
  }

  // One walk: the first element of each name, and whether any asks for a password.
  static void Walk(htmlDocPtr doc, std::unordered_map<std::string, std::string>& values, bool& password) {
    for (xmlNode* node = xmlDocGetRootElement(doc); node != nullptr;) {
      if (node->type == XML_ELEMENT_NODE) {
        xmlChar* name = xmlGetProp(node, BAD_CAST "name");
        if (name != nullptr) {
          const std::string key = reinterpret_cast<const char*>(name);
          if (!values.contains(key)) {
            xmlChar* value = xmlGetProp(node, BAD_CAST "value");
            values.emplace(key, value ? reinterpret_cast<const char*>(value) : "");
            xmlFree(value);
          }
          xmlFree(name);
        }
        xmlChar* type = xmlGetProp(node, BAD_CAST "type");
        if (type != nullptr && xmlStrcmp(type, BAD_CAST "password") == 0) password = true;
        xmlFree(type);
      }
      if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
        node = node->children;
        continue;
      }
      while (node != nullptr && node->next == nullptr) node = node->parent;
      if (node != nullptr) node = node->next;
    }
  }

  // One order: the page read, the form completed and posted, the answer saved. False on any failure.
  bool Consign(const std::string& tradeId, const std::string& folder, const std::string& receiverName,
               const std::string& receiverMobile) {
    static const std::string mailNo = "7300123400001", companyCode = "ZTO";
    const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!std::all_of(mailNo.begin(), mailNo.end(), [&](char c) { return alnum(c) || c == '-' || c == ' '; }) ||
        !std::all_of(companyCode.begin(), companyCode.end(), alnum))
      return false;
    const std::string url = "https://" + host_ + "/user/consign.htm?trade_id=" + tradeId;
    const std::string address = plainHttp_ ? "http://" + url.substr(8) : url;
    curl_easy_setopt(easy_, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, getHeaders_);
    answer_.clear();
    long status = 0;
    if (curl_easy_perform(easy_) != CURLE_OK) return false;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status / 100 != 2) return false;
    std::unordered_map<std::string, std::string> fields;
    const std::string form = BodyOf(answer_, &fields);
    if (form.empty()) return false;
    // The parcel's receiver against the order's: the same name, the same phone digits where neither is masked.
    const auto digits = [](const std::string& phone) {
      std::string kept;
      for (const char c : phone)
        if ((c >= '0' && c <= '9') || c == '*') kept += c;
      return kept;
    };
    if (TrimText(fields["receiverContactName"]) != receiverName) return false;
    const std::string shopPhone = digits(fields["receiverMobilePhone"]), ownPhone = digits(receiverMobile);
    if (shopPhone.size() != ownPhone.size()) return false;
    for (size_t i = 0; i < shopPhone.size(); ++i)
      if (shopPhone[i] != '*' && shopPhone[i] != ownPhone[i]) return false;
    const std::string body = form + "&mailNo=" + mailNo + "&companyCode=" + companyCode;
    curl_slist* postHeaders = nullptr;
    for (const std::string& line : SplitText(PostRequest(tradeId, "").headers, "\r\n"))
      postHeaders = curl_slist_append(postHeaders, line.c_str());
    postHeaders = curl_slist_append(postHeaders, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, postHeaders);
    answer_.clear();
    const bool posted = curl_easy_perform(easy_) == CURLE_OK;
    curl_slist_free_all(postHeaders);
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (!posted || status / 100 != 2) return false;
    const std::string path = folder + "/" + tradeId + ".html";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool saved = fd >= 0 && ::write(fd, answer_.data(), answer_.size()) == static_cast<ssize_t>(answer_.size());
    if (fd >= 0) ::close(fd);
    // The shop's answer read for a refusal, and for a sign-in form in its place.
    const std::string answer = Iconv(toUtf8_, answer_);
    if (answer.find("发货失败") != std::string::npos || answer.find("不能重复发货") != std::string::npos) return false;
    constexpr int kOptions =
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE;
    htmlDocPtr doc = htmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, "UTF-8", kOptions);
    std::unordered_map<std::string, std::string> unused;
    bool password = false;
    Walk(doc, unused, password);
    xmlFreeDoc(doc);
    return saved && !password;
  }

  bool plainHttp_ = false;

 private:
  WebRequestExParams PageRequest(const std::string& tradeId) const {
    ShopSession shop;
    shop.logisticsHost = host_;
    return ConsignPageRequest(shop, tradeId);
  }
  WebRequestExParams PostRequest(const std::string& tradeId, const std::string& body) const {
    ShopSession shop;
    shop.logisticsHost = host_;
    return ConsignPostRequest(shop, tradeId, body);
  }
  static std::string Iconv(iconv_t converter, const std::string& in) {
    std::string out(in.size() * 2 + 16, '\0');
    char* from = const_cast<char*>(in.data());
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (fromLeft > 0 && iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) break;
      *to++ = '?';  // a byte that does not convert
      --toLeft;
      ++from;
      --fromLeft;
    }
    out.resize(out.size() - toLeft);
    return out;
  }
  static void Percent(std::string& out, std::string_view bytes, bool keepUnreserved) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
      const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '.';
      if (keepUnreserved && unreserved) {
        out += c;
      } else {
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0x0F];
      }
    }
  }

  std::string host_;
  iconv_t toUtf8_;
  iconv_t toGbk_;
  std::vector<std::string> names_;
  CURL* easy_ = nullptr;
  curl_slist* getHeaders_ = nullptr;
  std::string answer_;
};

// Seconds per round of kOrders, every round of each side; the medians are compared.
std::vector<double> bareRounds, ourRounds, requestRounds;

std::string Plain(WebRequestExParams& request) {
  request.url = "http://" + request.url.substr(std::string_view("https://").size());
  return WebRequestEx(request);
}

const std::string kCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";

// The fair client set up against the loopback shop, its body checked against the program's; nullptr when
// they differ, since the comparison would then mean nothing.
std::unique_ptr<FairClient> CheckedFairClient() {
  ShopServer& server = Server();
  const std::string form = ConsignFormOf(Utf8FromCodePage936(server.page), server.host);
  auto client = std::make_unique<FairClient>(form, server.host, kCookie, "");
  client->plainHttp_ = true;
  if (client->BodyOf(server.page) != form) return nullptr;
  return client;
}

__attribute__((noinline)) bool FairRound(FairClient& client, const std::string& folder) {
  bool ok = true;
  for (int i = 0; i < kOrders; ++i) ok = client.Consign(TradeId(i), folder, "张三", "13800138000") && ok;
  return ok;
}

__attribute__((noinline)) bool ConsignRound(const std::string& folder) {
  ShopSession shop;
  shop.logisticsHost = Server().host;
  shop.logisticsCookie = kCookie;
  bool ok = true;
  for (int i = 0; i < kOrders; ++i) {
    const ConsignResult result = ConsignOrder(shop,
                                              {.companyCode = "ZTO", .mailNo = "7300123400001", .tradeId = TradeId(i),
                                               .receiverName = "张三", .receiverMobile = "13800138000"},
                                              folder, Plain);
    ok = ok && result.outcome == ConsignResult::Outcome::Submitted && result.answerSaved;
  }
  return ok;
}

void BM_FairClient(benchmark::State& state) {
  const std::unique_ptr<FairClient> client = CheckedFairClient();
  if (!client) {
    state.SkipWithError("the fair client's body differs from the program's");
    return;
  }
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!FairRound(*client, folder)) state.SkipWithError("the fair client failed");
    bareRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_ConsignOrder(benchmark::State& state) {
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!ConsignRound(folder)) state.SkipWithError("ConsignOrder failed");
    ourRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// Only the two requests of each order, with the body built beforehand: the share of the time that is
// not the page's parse and look-ups.
void BM_RequestsOnly(benchmark::State& state) {
  ShopServer& server = Server();
  ShopSession shop;
  shop.logisticsHost = server.host;
  shop.logisticsCookie = "cookie2=abc; _tb_token_=e3b5a7f3e1b3e";
  const std::string body = ConsignFormOf(Utf8FromCodePage936(server.page), shop.logisticsHost) +
                           "&mailNo=7300123400001&companyCode=ZTO";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      WebRequestExParams page = ConsignPageRequest(shop, TradeId(i));
      if (Plain(page).size() < 90 * 1024) state.SkipWithError("page request failed");
      WebRequestExParams post = ConsignPostRequest(shop, TradeId(i), body);
      if (Plain(post) != "<html>ok</html>") state.SkipWithError("post failed");
    }
    requestRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// The sandbox's logistics host over https: its own consign page of each order and its check of every post.
struct SandboxShop {
  tessaloy::sandbox::ShopSites sites{kOrders};
  ShopSession shop;
  std::string caFile;
  std::vector<std::string> bodies;  // each order's completed form, for the fair client's check

  // Every round ships the same orders: the shop starts over before it, outside the timing.
  void StartOver() { sites.SetPaidOrders(tessaloy::sandbox::ShopSites::DemoOrders(kOrders)); }

  SandboxShop() {
    if (!sites.Start()) return;
    char name[] = "/tmp/consign_bench_ca_XXXXXX";
    caFile = std::string(::mkdtemp(name)) + "/shop.crt";
    sites.WriteCertificate(caFile);
    SetExtraCaFile(caFile);
    shop.logisticsHost = sites.LogisticsHost();
    shop.logisticsCookie = sites.SignIn(tessaloy::sandbox::ShopSites::kAccount, tessaloy::sandbox::ShopSites::kPassword);
    for (const tessaloy::sandbox::PaidOrder& order : sites.PaidOrders())
      bodies.push_back(BuildConsignForm(shop, {.tradeId = order.id}) + "&mailNo=7300123400001&companyCode=ZTO");
  }
  ~SandboxShop() {
    SetExtraCaFile("");
    sites.Stop();
    std::filesystem::remove_all(std::filesystem::path(caFile).parent_path());
  }
};

SandboxShop& Sandbox() {
  static SandboxShop sandbox;
  return sandbox;
}

std::vector<double> bareSandboxRounds, ourSandboxRounds;

void BM_FairClientSandbox(benchmark::State& state) {
  SandboxShop& sandbox = Sandbox();
  sandbox.StartOver();
  const std::vector<tessaloy::sandbox::PaidOrder> orders = sandbox.sites.PaidOrders();
  if (orders.size() != static_cast<size_t>(kOrders) || sandbox.bodies.size() != orders.size()) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  const std::string& sample = sandbox.bodies[0];
  FairClient client(sample.substr(0, sample.rfind("&mailNo=")), sandbox.shop.logisticsHost, sandbox.shop.logisticsCookie, sandbox.caFile);
  // Every order's page gives the program's body, byte for byte.
  for (size_t i = 0; i < orders.size(); ++i) {
    WebRequestExParams page = ConsignPageRequest(sandbox.shop, orders[i].id);
    WebRequestEx(page);
    if (client.BodyOf(page.responseBytes) + "&mailNo=7300123400001&companyCode=ZTO" != sandbox.bodies[i]) {
      state.SkipWithError("the fair client's body differs from the program's");
      return;
    }
  }
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    sandbox.StartOver();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      if (!client.Consign(orders[i].id, folder, Receiver(orders[i], 0), Receiver(orders[i], 1)) ||
          !sandbox.sites.LastConsignRefusal().empty())
        state.SkipWithError("the fair client failed against the sandbox");
    }
    bareSandboxRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_ConsignOrderSandbox(benchmark::State& state) {
  SandboxShop& sandbox = Sandbox();
  sandbox.StartOver();
  const std::vector<tessaloy::sandbox::PaidOrder> orders = sandbox.sites.PaidOrders();
  if (orders.size() != static_cast<size_t>(kOrders)) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  char name[] = "/tmp/consign_bench_XXXXXX";
  const std::string folder = ::mkdtemp(name);
  for (auto _ : state) {
    sandbox.StartOver();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOrders; ++i) {
      const ConsignResult result =
          ConsignOrder(sandbox.shop,
                       {.companyCode = "ZTO", .mailNo = "7300123400001", .tradeId = orders[i].id,
                        .receiverName = Receiver(orders[i], 0), .receiverMobile = Receiver(orders[i], 1)},
                       folder);
      if (result.outcome != ConsignResult::Outcome::Submitted || !result.answerSaved ||
          !sandbox.sites.LastConsignRefusal().empty())
        state.SkipWithError("ConsignOrder against the sandbox failed");
    }
    ourSandboxRounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kOrders);
}

// Several interleaved repetitions, so that a busy machine weighs on both alike.
BENCHMARK(BM_FairClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ConsignOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_RequestsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_FairClientSandbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ConsignOrderSandbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // Under callgrind: one round of one side, counted by the parent below.
  const std::string round = tessaloy::bench::InstructionRound(argc, argv);
  if (!round.empty()) {
    char name[] = "/tmp/consign_bench_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::unique_ptr<FairClient> client = CheckedFairClient();
    const bool ok = client && (round == "fair" ? FairRound(*client, folder) : ConsignRound(folder));
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
  }
  tessaloy::bench::TimesReporter reporter;
  tessaloy::bench::RunInterleaved(argc, argv, &reporter);
  const double bare = Median(bareRounds), ours = Median(ourRounds);
  if (bare > 0 && ours > 0) {
    const auto [low, high] = std::minmax_element(bareRounds.begin(), bareRounds.end());
    std::printf("ConsignOrder, %d orders with a %zu KB consign page: %.1f ms; the fair hand-written client "
                "(the limit): %.1f ms, its rounds %.1f to %.1f ms (medians of %zu and %zu rounds)\n",
                kOrders, Server().page.size() / 1024, ours * 1000, bare * 1000, *low * 1000, *high * 1000,
                ourRounds.size(), bareRounds.size());
    std::printf("ratio ConsignOrder / fair client: %.2fx (target at most 0.80x)\n", ours / bare);
    const double requests = Median(requestRounds);
    if (requests > 0)
      std::printf("of which the two requests alone: %.1f ms, %.2fx the fair client; the page's parse and look-ups: "
                  "%.1f ms\n", requests * 1000, requests / bare, (ours - requests) * 1000);
  }
  const double bareSandbox = Median(bareSandboxRounds), oursSandbox = Median(ourSandboxRounds);
  if (bareSandbox > 0 && oursSandbox > 0) {
    std::printf("against the sandbox's consign pages over https, where the sandbox's own work on the same machine "
                "weighs in: ConsignOrder %.1f ms, fair client %.1f ms; ratio %.2fx\n",
                oursSandbox * 1000, bareSandbox * 1000, oursSandbox / bareSandbox);
  }
  const auto fairInstructions = tessaloy::bench::RoundInstructions(argv[0], "fair", "*FairRound*");
  const auto ourInstructions = tessaloy::bench::RoundInstructions(argv[0], "consign", "*ConsignRound*");
  if (fairInstructions && ourInstructions) {
    std::printf("instructions of the client (callgrind, one round of %d orders each): ConsignOrder %.1f M, fair "
                "client %.1f M; ratio %.2fx (target at most 0.80x)\n",
                kOrders, *ourInstructions / 1e6, *fairInstructions / 1e6,
                static_cast<double>(*ourInstructions) / static_cast<double>(*fairInstructions));
  } else {
    std::printf("instruction counts: valgrind did not run\n");
  }
  return 0;
}
