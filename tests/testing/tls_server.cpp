#include "tls_server.hpp"

#include <chrono>

#include "test_certificate.hpp"

namespace tessaloy::testing {

TlsServer::TlsServer(const std::function<void(httplib::SSLServer&)>& routes)
    : server_(SharedTestCertificate().certFile.c_str(), SharedTestCertificate().keyFile.c_str()) {
  server_.set_keep_alive_timeout(1);  // a kept-alive connection must not hold up the stop for long
  routes(server_);  // after the defaults: a test may set its own
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TlsServer::~TlsServer() {
  server_.stop();
  thread_.join();
}

std::string TlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TlsServer::CaFile() { return SharedTestCertificate().certFile; }

}  // namespace tessaloy::testing
