#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaloy::testing {

int ListenOnLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

bool SendAllBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool WaitReadable(int fd, int timeoutMs, bool& closed) {
  pollfd p{fd, POLLIN, 0};
  closed = false;
  const int rc = poll(&p, 1, timeoutMs);
  if (rc < 0) {
    closed = true;
    return false;
  }
  if (rc == 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) closed = true;
  if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) closed = true;
  return !closed;
}

bool ReadHead(int fd, std::string& buffer, const std::atomic<bool>& stop) {
  char chunk[16384];
  while (buffer.find("\r\n\r\n") == std::string::npos) {
    bool closed = false;
    if (stop) return false;
    if (!WaitReadable(fd, 50, closed)) {
      if (closed) return false;
      continue;
    }
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

void AcceptEach(int listenFd, const std::atomic<bool>& stop, const std::function<void(int)>& onAccepted) {
  while (!stop) {
    bool closed = false;
    if (!WaitReadable(listenFd, 50, closed)) {
      if (closed) return;
      continue;
    }
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) onAccepted(fd);
  }
}

}  // namespace tessaloy::testing
