#include "connect_proxy.hpp"

#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

#include "loopback_socket.hpp"

namespace tessaloy::testing {
namespace {

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string HeaderValueOf(const std::string& head, const std::string& lowerName) {
  std::string lowered = head;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = lowered.find("\r\n" + lowerName + ":");
  if (at == std::string::npos) return {};
  size_t from = at + 3 + lowerName.size();
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}

// The port of a 127.0.0.1 or localhost authority; 0 for any other host.
int LoopbackPort(const std::string& authority) {
  const size_t colon = authority.rfind(':');
  const std::string host = authority.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return 0;
  return colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
}

// Copies bytes both ways until either side closes.
void Relay(int a, int b, const std::atomic<bool>& stopping) {
  char chunk[65536];
  while (!stopping) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int rc = poll(fds, 2, 50);
    if (rc < 0) return;
    if (rc == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = recv(fds[i].fd, chunk, sizeof chunk, 0);
      if (got <= 0 || !SendAllBytes(fds[1 - i].fd, chunk, static_cast<size_t>(got))) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy(std::string requiredCredentials) {
  if (!requiredCredentials.empty()) requiredAuthorization_ = "Basic " + Base64(requiredCredentials);
  listenFd_ = ListenOnLoopback(port_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : threads_) t.join();
  CloseSocket(listenFd_);
}

std::string ConnectProxy::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::RequestHeads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

void ConnectProxy::AcceptLoop() {
  AcceptEach(listenFd_, stopping_, [this](int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  });
}

void ConnectProxy::Serve(int client) {
  int upstream = -1;
  std::string buffer;
  while (ReadHead(client, buffer, stopping_)) {
    const size_t headEnd = buffer.find("\r\n\r\n") + 4;
    std::string head = buffer.substr(0, headEnd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      heads_.push_back(head);
    }
    if (!requiredAuthorization_.empty() && HeaderValueOf(head, "proxy-authorization") != requiredAuthorization_) {
      const std::string refusal =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
          "Content-Length: 0\r\n\r\n";
      const size_t bodySize = std::strtoull(HeaderValueOf(head, "content-length").c_str(), nullptr, 10);
      buffer.erase(0, std::min(buffer.size(), headEnd + bodySize));
      if (!SendAllBytes(client, refusal.data(), refusal.size())) break;
      continue;
    }
    const std::string target = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
    if (head.starts_with("CONNECT ")) {
      const int port = LoopbackPort(target);
      upstream = port ? ConnectToLoopback(port) : -1;
      const std::string reply = upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                              : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      if (!SendAllBytes(client, reply.data(), reply.size()) || upstream < 0) break;
      buffer.erase(0, headEnd);
    } else {
      // "GET http://127.0.0.1:port/path HTTP/1.1": forwarded as it came, the proxy's own lines left out.
      const std::string authority = target.substr(target.find("://") + 3, target.find('/', target.find("://") + 3) -
                                                                              target.find("://") - 3);
      const int port = target.starts_with("http://") ? LoopbackPort(authority) : 0;
      upstream = port ? ConnectToLoopback(port) : -1;
      if (upstream < 0) {
        const std::string reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAllBytes(client, reply.data(), reply.size());
        break;
      }
      std::string forwarded;
      size_t at = 0;
      while (at < headEnd) {
        const size_t next = buffer.find("\r\n", at) + 2;
        std::string line = buffer.substr(at, next - at);
        std::string lowered = line;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!lowered.starts_with("proxy-authorization:") && !lowered.starts_with("proxy-connection:"))
          forwarded += line;
        at = next;
      }
      forwarded += buffer.substr(headEnd);
      buffer.clear();
      if (!SendAllBytes(upstream, forwarded.data(), forwarded.size())) break;
    }
    if (!buffer.empty() && !SendAllBytes(upstream, buffer.data(), buffer.size())) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sockets_.push_back(upstream);
    }
    Relay(client, upstream, stopping_);
    break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (int fd : {client, upstream}) {
    if (fd < 0) continue;
    shutdown(fd, SHUT_RDWR);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
    CloseSocket(fd);
  }
}

}  // namespace tessaloy::testing
