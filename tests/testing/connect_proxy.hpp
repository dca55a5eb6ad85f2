#pragma once
// A tiny loopback HTTP proxy: CONNECT tunnels and absolute-form requests, to 127.0.0.1 targets only.
// It may demand Basic credentials (answering 407 without them) and records the head of every request
// it was sent.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaloy::testing {

class ConnectProxy {
 public:
  // requiredCredentials "user:password"; empty: no credentials asked.
  explicit ConnectProxy(std::string requiredCredentials = "");
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int Port() const { return port_; }
  std::string Address() const;  // "127.0.0.1:<port>"
  // Heads of the requests made to the proxy itself (CONNECT or absolute-form), in order.
  std::vector<std::string> RequestHeads() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  std::string requiredAuthorization_;  // the expected Proxy-Authorization value
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace tessaloy::testing
