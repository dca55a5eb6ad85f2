#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "sandbox/gift_platform.hpp"
#include "sandbox/site_text.hpp"

namespace tessaloy::sandbox {
namespace {

// The socket of a connection that this process accepted, found by its two ports.
int AcceptedSocket(int localPort, int remotePort) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) continue;
    if (local.ss_family != AF_INET || remote.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == localPort &&
        ntohs(reinterpret_cast<sockaddr_in*>(&remote)->sin_port) == remotePort) {
      return fd;
    }
  }
  return -1;
}

// Aborts the connection with a TCP reset. The descriptor is swapped for /dev/null so that the server's own
// later writes and close land there and never on a socket that reuses the number.
void ResetConnection(int localPort, int remotePort) {
  int fd = AcceptedSocket(localPort, remotePort);
  if (fd < 0) return;
  linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (placeholder < 0) return;
  dup2(placeholder, fd);
  close(placeholder);
}

constexpr size_t kHugeAnswerBytes = 5 * 1024 * 1024;

}  // namespace

bool Misbehave(const FaultSwitch& fault, const httplib::Request& request, httplib::Response& response,
               const std::string& loginPage, const std::string& wholeAnswer) {
  switch (fault.fault) {
    case Fault::None:
      return false;
    case Fault::Delay:
      std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
      return false;
    case Fault::ServerError:
      response.status = 500;
      response.set_content(Page("500 Internal Server Error", "<h1>服务器内部错误</h1>"), "text/html; charset=utf-8");
      return true;
    case Fault::HtmlPage:
      response.set_content(loginPage, "text/html; charset=utf-8");
      return true;
    case Fault::TruncatedBody: {
      auto whole = std::make_shared<std::string>(wholeAnswer);
      response.set_content_provider(whole->size(), "text/html; charset=utf-8",
                                    [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset == 0) sink.write(whole->data(), whole->size() / 2);
                                      return false;  // close before the promised length
                                    });
      return true;
    }
    case Fault::ResetConnection:
      ResetConnection(request.local_port, request.remote_port);
      return true;
    case Fault::HugeAnswer: {
      std::string flood;
      flood.reserve(kHugeAnswerBytes + 64);
      while (flood.size() < kHugeAnswerBytes) flood += "服务器繁忙，请稍后再试。";
      response.set_content(Refusal("0", flood), "text/html; charset=utf-8");
      return true;
    }
  }
  return false;
}

// Records the request, then misbehaves as told for its path; true when the answer is settled.
bool GiftPlatform::ApplyFault(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  FaultSwitch fault;
  {
    std::lock_guard lock(mutex_);
    lastBodies_[request.path] = body;
    ++requestCounts_[request.path];
    auto found = faults_.find(request.path);
    if (found != faults_.end()) {
      if (found->second.afterRequests > 0) {
        --found->second.afterRequests;
      } else {
        fault = found->second;
      }
    }
  }
  return Misbehave(fault, request, response,
                   Page("会员登录", "<p>登录已过期，请重新登录。</p><a href=\"/Login/index.html\">登录</a>"),
                   Refusal("1", "这段回答会在中途断开，客户端收不到完整内容"));
}

}  // namespace tessaloy::sandbox
