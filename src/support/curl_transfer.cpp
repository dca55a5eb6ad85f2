#include "support/curl_transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "support/event_pump.hpp"
#include "support/text.hpp"

namespace tessaloy {
namespace {

using Clock = std::chrono::steady_clock;

// A head beyond this size (or a body beyond the transfer's limit) is hostile or broken; it ends the
// transfer instead of the memory.
constexpr size_t kMaxHeadBytes = 256 * 1024;
constexpr long kPollMs = 10;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The trusted certificates, set by the UI thread and read by every thread's set-up. An extra CA file is
// given as the CA file beside the system's hashed certificate folder, or, where the system has none,
// joined to the system bundle in memory.
struct CaSettings {
  std::mutex lock;
  std::string extraCaFile;
  std::string systemCaFolder;
  std::string caBundle;
  std::atomic<long> generation{0};  // counts changes, part of every handle's set-up
};
CaSettings& Certificates() {
  static CaSettings settings;
  return settings;
}

// The run's cookie store of the general request: one for the whole program, so it may be reached from
// more than one thread, and libcurl takes these locks around it.
struct StoreShare {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  StoreShare() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<StoreShare*>(user)->locks[data < CURL_LOCK_DATA_LAST ? data : 0].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<StoreShare*>(user)->locks[data < CURL_LOCK_DATA_LAST ? data : 0].unlock();
  }
};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLSH* RunCookieStore() {
  InitCurlOnce();
  static StoreShare store;  // outlives every thread's handles: kept handles go at their thread's end
  return store.share;
}

// Each thread's own libcurl runtime: a multi handle, the share that lets its connections' DNS and TLS
// sessions be reused, and its kept handles. A job's worker thread gets its own, freed when it ends.
struct CurlRuntime {
  CURLM* multi = nullptr;
  CURLSH* plainShare = nullptr;
  // Easy handles kept for reuse, each with the set-up it was given. A handle is only ever reused for the
  // same cookie handling: one that saw the run's cookie store never serves a call without cookies.
  struct Kept {
    CURL* easy;
    Transfer::Cookies cookies;
    std::string setUp;
    curl_slist* headers;  // the header list of its last transfer, often the next one's too
  };
  std::vector<Kept> kept;

  CurlRuntime() {
    InitCurlOnce();
    RunCookieStore();
    multi = curl_multi_init();
    plainShare = curl_share_init();
    curl_share_setopt(plainShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(plainShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~CurlRuntime() {
    for (const Kept& k : kept) {
      curl_easy_cleanup(k.easy);
      curl_slist_free_all(k.headers);
    }
    curl_multi_cleanup(multi);
    curl_share_cleanup(plainShare);
  }
  CurlRuntime(const CurlRuntime&) = delete;
  CurlRuntime& operator=(const CurlRuntime&) = delete;
};

CurlRuntime& Runtime() {
  thread_local CurlRuntime runtime;
  return runtime;
}

struct Running {
  const Transfer* transfer = nullptr;
  CURL* easy = nullptr;
  std::string head;
  std::string body;
  bool headDone = false;
  bool anySent = false;      // a request has gone out: the idle clock runs
  bool requestSent = false;  // the current request has gone out on its connection
  long requestsGone = 0;     // requests sent, redirects and libcurl's retries on a new connection included
  long redirectHeads = 0;    // redirect answers that libcurl was to follow
  bool tooLarge = false;
  bool active = false;  // bytes moved since the loop last looked
  bool done = false;
  bool stopped = false;  // the wait was stopped: through the event pump, the thread's stop flag or progress
  CURLcode code = CURLE_OK;
  Clock::time_point lastActivity = Clock::now();
};

long StatusOfHead(std::string_view head) {
  // "HTTP/1.1 200 OK": the digits after the first space.
  const size_t space = head.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (size_t i = space + 1; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
    code = code * 10 + (head[i] - '0');
  return code;
}

// A redirect that libcurl is about to follow: the next request has not gone out yet.
bool WillFollow(const Running& run) {
  if (!run.transfer->followRedirects) return false;
  const long status = StatusOfHead(run.head);
  if (status < 300 || status > 399 || status == 304) return false;
  for (size_t at = 0; (at = run.head.find("\r\n", at)) != std::string::npos;) {
    at += 2;
    if (StartsWithNoCase(std::string_view(run.head).substr(at), "location:")) return true;
  }
  return false;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* run = static_cast<Running*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  run->active = true;
  if (line.substr(0, 5) == "HTTP/") {
    run->head.clear();
    run->body.clear();
    run->headDone = false;
  } else if (run->headDone) {
    return n;  // trailers of a chunked body are no part of the head
  }
  if (run->head.size() + n > kMaxHeadBytes) {
    run->tooLarge = true;
    return 0;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  run->head.append(line);
  run->head.append("\r\n");
  if (line.empty()) {
    // An interim 1xx head is followed by the real one.
    const long status = StatusOfHead(run->head);
    run->headDone = status < 100 || status > 199;
    if (run->headDone && WillFollow(*run)) {
      run->requestSent = false;
      ++run->redirectHeads;
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* run = static_cast<Running*>(user);
  const size_t n = size * count;
  run->active = true;
  if (run->body.size() + n > run->transfer->maxBodyBytes) {
    run->tooLarge = true;
    return 0;
  }
  if (run->body.empty()) {
    // Room for the announced length up front, within reason: a length may lie.
    curl_off_t announced = -1;
    curl_easy_getinfo(run->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) run->body.reserve(static_cast<size_t>(std::min<curl_off_t>(announced, 1 << 20)));
  }
  run->body.append(data, n);
  return n;
}

int OnRequestAboutToGo(void* user, char*, char*, int, int) {
  auto* run = static_cast<Running*>(user);
  run->anySent = true;
  run->requestSent = true;
  ++run->requestsGone;
  run->headDone = false;
  run->head.clear();
  run->body.clear();
  run->active = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl asks this while the transfer runs, also in the middle of a slow answer: a stop (the caller's
// progress saying so, or the thread's wait stopped) ends the request under way at once.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* run = static_cast<Running*>(user);
  if (run->stopped) return 1;
  bool stop = WaitStopped();
  if (!stop && run->transfer->progress) {
    curl_off_t total = -1;
    if (run->headDone) curl_easy_getinfo(run->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    stop = !run->transfer->progress(static_cast<long long>(run->body.size()), static_cast<long long>(total));
  }
  run->stopped = stop;
  return stop ? 1 : 0;
}

bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (line.size() > name.size() && StartsWithNoCase(line, name) &&
        (line[name.size()] == ':' || line[name.size()] == ';'))
      return true;
  }
  return false;
}

// The list that libcurl is given for a transfer holds each composed line as libcurl needs it written...
std::string_view ListLine(const std::string& line, std::string& scratch) {
  // libcurl drops a custom line with nothing after its colon; "Name;" is its way to send "Name:" empty.
  const size_t colon = line.find(':');
  if (colon == std::string::npos || line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  scratch.assign(line, 0, colon);
  scratch += ';';
  return scratch;
}

// ...then libcurl's own default lines switched off, so that only the composed block goes out: Accept
// always, the body's lines when a body goes, the proxy's when there is one.
template <typename Visit>
void ForEachSwitchedOff(const Transfer& t, Visit visit) {
  const auto off = [&](std::string_view name, std::string_view empty) {
    if (!HasHeaderNamed(t.headerLines, name)) visit(empty);
  };
  off("Accept", "Accept:");
  if (t.body && t.method != "HEAD") {
    off("Expect", "Expect:");
    off("Content-Type", "Content-Type:");
    off("Transfer-Encoding", "Transfer-Encoding:");
  }
  if (!t.proxy.empty()) off("Proxy-Connection", "Proxy-Connection:");
}

curl_slist* HeaderList(const Transfer& t) {
  curl_slist* list = nullptr;
  std::string scratch;
  for (const std::string& line : t.headerLines) {
    if (!line.empty()) list = curl_slist_append(list, std::string(ListLine(line, scratch)).c_str());
  }
  ForEachSwitchedOff(t, [&](std::string_view line) { list = curl_slist_append(list, std::string(line).c_str()); });
  return list;
}

// Whether a list built for an earlier transfer is line for line the one this transfer needs.
bool ListFits(const curl_slist* list, const Transfer& t) {
  std::string scratch;
  for (const std::string& line : t.headerLines) {
    if (line.empty()) continue;
    if (!list || ListLine(line, scratch) != list->data) return false;
    list = list->next;
  }
  bool fits = true;
  ForEachSwitchedOff(t, [&](std::string_view line) {
    fits = fits && list && line == list->data;
    if (list) list = list->next;
  });
  return fits && !list;
}

// Everything of a transfer's set-up but the URL, the body, the header lines and the transfer's own
// state, as one text: a kept handle that was set up alike needs only those.
std::string SetUpOf(const Transfer& t) {
  std::string key;
  key.reserve(64);
  for (const std::string* part : {&t.method, &t.proxy, &t.proxyUserName, &t.proxyPassword, &t.serverUserName,
                                  &t.serverPassword}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  key += t.body ? 'B' : '-';
  key += t.followRedirects ? 'F' : '-';
  key += std::to_string(static_cast<int>(t.cookies));
  key += ',';
  key += std::to_string(t.connectTimeoutMs);
  key += ',';
  key += std::to_string(Certificates().generation.load());
  return key;
}

void SetUp(CURL* easy, const Transfer& t) {
  CurlRuntime& rt = Runtime();
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

  if (t.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (t.body) {
    // A plain POST lets libcurl turn it into GET after a 301/302/303, as browsers do.
    if (t.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  } else if (t.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }

  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, t.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);

  // Only the given proxy counts: none from the environment, and no host bypasses it.
  curl_easy_setopt(easy, CURLOPT_PROXY, t.proxy.empty() ? "" : ("http://" + t.proxy).c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!t.proxy.empty() && !t.proxyUserName.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, t.proxyUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, t.proxyPassword.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (!t.serverUserName.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, t.serverUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, t.serverPassword.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }

  curl_easy_setopt(easy, CURLOPT_SHARE, t.cookies == Transfer::Cookies::RunStore ? RunCookieStore() : rt.plainShare);
  if (t.cookies != Transfer::Cookies::Off) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  {
    CaSettings& ca = Certificates();
    const std::lock_guard<std::mutex> hold(ca.lock);
    if (!ca.systemCaFolder.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca.extraCaFile.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, ca.systemCaFolder.c_str());
    } else if (!ca.caBundle.empty()) {
      curl_blob blob{ca.caBundle.data(), ca.caBundle.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
  }
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, t.connectTimeoutMs);

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestAboutToGo);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// What differs from one transfer to the next on a handle set up alike.
void SetThisRequest(CURL* easy, const Transfer& t, Running& run, curl_slist* headers) {
  curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
  if (t.body && t.method != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body->data());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // A server that drips bytes keeps the idle clock at zero; these end it all the same.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, t.deadlineMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedSeconds > 0 ? t.lowSpeedBytesPerSecond : 0L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t.lowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &run);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &run);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &run);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &run);
}

// A kept handle for this transfer, set up for it: one set up alike when there is one. headers receives
// the handle's last list when it fits this transfer.
CURL* TakeHandle(const Transfer& t, const std::string& setUp, curl_slist*& headers) {
  CurlRuntime& rt = Runtime();
  auto alike = std::find_if(rt.kept.begin(), rt.kept.end(),
                            [&](const CurlRuntime::Kept& k) { return k.cookies == t.cookies && k.setUp == setUp; });
  // A handle without cookies may be set up anew; one of the run's cookie store is only reused alike,
  // or libcurl's list of cookie files would grow with every new set-up.
  if (alike == rt.kept.end() && t.cookies == Transfer::Cookies::Off) {
    alike = std::find_if(rt.kept.begin(), rt.kept.end(),
                         [&](const CurlRuntime::Kept& k) { return k.cookies == Transfer::Cookies::Off; });
  }
  if (alike == rt.kept.end()) {
    CURL* easy = curl_easy_init();
    if (easy) SetUp(easy, t);
    return easy;
  }
  CURL* easy = alike->easy;
  const bool same = alike->setUp == setUp;
  if (same && ListFits(alike->headers, t)) headers = alike->headers;
  else curl_slist_free_all(alike->headers);
  rt.kept.erase(alike);
  if (!same) {
    curl_easy_reset(easy);
    SetUp(easy, t);
  }
  return easy;
}

void KeepHandle(CURL* easy, const Transfer& t, std::string setUp, curl_slist* headers) {
  CurlRuntime& rt = Runtime();
  constexpr size_t kKeptHandles = 6;
  if (rt.kept.size() >= kKeptHandles) {
    curl_easy_cleanup(rt.kept.front().easy);
    curl_slist_free_all(rt.kept.front().headers);
    rt.kept.erase(rt.kept.begin());
  }
  rt.kept.push_back({easy, t.cookies, std::move(setUp), headers});
}

void CollectFinished(CURLM* multi) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Running* owner = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    if (!owner) continue;
    owner->done = true;
    owner->code = msg->data.result;
  }
}

bool IsSendFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SEND_ERROR:
    case CURLE_PROXY:
      return true;
    default:
      return false;
  }
}

TransferResult::Outcome OutcomeOf(const Running& run) {
  using Outcome = TransferResult::Outcome;
  if (run.code == CURLE_OK && run.headDone) return Outcome::Done;
  if (run.code == CURLE_URL_MALFORMAT || (run.code == CURLE_UNSUPPORTED_PROTOCOL && !run.requestSent))
    return Outcome::BadUrl;
  if (IsSendFailure(run.code) || !run.requestSent) return Outcome::SendFailed;
  if (run.headDone && run.code != CURLE_TOO_MANY_REDIRECTS && run.code != CURLE_UNSUPPORTED_PROTOCOL)
    return Outcome::ReadFailed;
  return Outcome::NoAnswer;
}

}  // namespace

TransferResult RunTransfer(const Transfer& transfer) {
  CurlRuntime& rt = Runtime();
  TransferResult result;
  // A caller's own handle is set up anew each time; a kept one only when it was set up otherwise.
  std::string setUp;
  curl_slist* headers = nullptr;
  CURL* easy = static_cast<CURL*>(transfer.easyHandle);
  if (easy) {
    curl_easy_reset(easy);
    SetUp(easy, transfer);
  } else {
    setUp = SetUpOf(transfer);
    easy = TakeHandle(transfer, setUp, headers);
  }
  if (!easy || !rt.multi) {
    curl_slist_free_all(headers);
    return result;
  }

  Running run;
  run.transfer = &transfer;
  run.easy = easy;
  run.head.reserve(512);
  if (!headers) headers = HeaderList(transfer);
  SetThisRequest(easy, transfer, run, headers);

  if (curl_multi_add_handle(rt.multi, easy) != CURLM_OK) {
    run.done = true;
    run.code = CURLE_FAILED_INIT;
  }
  const auto idleLimit = std::chrono::milliseconds(transfer.idleTimeoutMs);
  curl_off_t uploaded = 0;
  while (!run.done) {
    int stillRunning = 0;
    curl_multi_perform(rt.multi, &stillRunning);
    CollectFinished(rt.multi);
    if (run.done || run.stopped) break;
    curl_off_t nowUploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &nowUploaded);
    const Clock::time_point now = Clock::now();
    if (run.active || nowUploaded != uploaded) {
      uploaded = nowUploaded;
      run.active = false;
      run.lastActivity = now;
    }
    if (run.anySent && now - run.lastActivity > idleLimit) {
      run.code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Returns as soon as a socket is ready or libcurl's own timer is due; the pause only bounds a wait.
    curl_multi_poll(rt.multi, nullptr, 0, kPollMs, nullptr);
    if (!PumpEvents(PumpMode::Waiting)) {
      run.stopped = true;
      break;
    }
  }
  PumpEvents(PumpMode::WaitOver);
  // A redirect whose own body broke off was never followed: its answer is the one that failed.
  long followed = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &followed);
  if (!run.requestSent && run.redirectHeads > followed) run.requestSent = true;
  if (run.headDone && !transfer.followRedirects) {
    char* target = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) result.redirectUrl = target;
  }
  curl_multi_remove_handle(rt.multi, easy);
  // libcurl counts its retries after a kept-alive connection died on the handle, across transfers, and gives
  // up at the sixth: a handle that retried (or failed) is not kept, so no later transfer inherits the count.
  const bool retried = run.requestsGone > followed + 1;
  if (transfer.easyHandle) {
    curl_slist_free_all(headers);
  } else if (retried || run.code != CURLE_OK) {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  } else {
    KeepHandle(easy, transfer, std::move(setUp), headers);
  }

  if (run.tooLarge && run.code == CURLE_OK) run.code = CURLE_WRITE_ERROR;
  result.outcome = run.stopped ? TransferResult::Outcome::Stopped : OutcomeOf(run);
  if (run.headDone) {
    result.statusCode = StatusOfHead(run.head);
    result.head = std::move(run.head);
    result.body = std::move(run.body);
  }
  return result;
}

UrlOrigin OriginOf(const std::string& url) {
  UrlOrigin origin;
  CURLU* parsed = curl_url();
  if (!parsed) return origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) origin.scheme = AsciiLowerCopy(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) origin.host = AsciiLowerCopy(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) origin.port = std::atol(part);
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  return origin;
}

void SetTransferExtraCaFile(const std::string& path) {
  InitCurlOnce();
  CaSettings& rt = Certificates();
  const std::lock_guard<std::mutex> hold(rt.lock);
  ++rt.generation;
  rt.extraCaFile.clear();
  rt.systemCaFolder.clear();
  rt.caBundle.clear();
  if (path.empty()) return;
  const std::string extra = ReadWholeFile(path);
  if (extra.empty()) return;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::error_code error;
  if (info && info->capath && std::filesystem::is_directory(info->capath, error)) {
    rt.extraCaFile = std::filesystem::absolute(path, error).string();
    rt.systemCaFolder = info->capath;
    return;
  }
  std::string bundle = info && info->cainfo ? ReadWholeFile(info->cainfo) : std::string();
  rt.caBundle = bundle + "\n" + extra;
}

void* NewTransferHandle() {
  InitCurlOnce();
  return curl_easy_init();
}

void FreeTransferHandle(void* handle) {
  if (handle) curl_easy_cleanup(static_cast<CURL*>(handle));
}

}  // namespace tessaloy
