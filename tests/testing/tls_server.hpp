#pragma once
// cpp-httplib's TLS server on 127.0.0.1 at a free port, with the shared test certificate, served on its
// own thread for as long as the object lives.
#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace tessaloy::testing {

class TlsServer {
 public:
  // routes registers the handlers (server.Get(...), server.Post(...)) before the server starts; it may
  // also change the server's settings (its keep-alive time-out, its task queue).
  explicit TlsServer(const std::function<void(httplib::SSLServer&)>& routes);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path = "/") const;  // "https://127.0.0.1:<port>" + path
  // The CA file a client must trust to reach this server.
  static std::string CaFile();

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tessaloy::testing
