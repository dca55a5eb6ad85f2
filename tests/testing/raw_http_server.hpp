#pragma once
// A loopback HTTP server for byte-exact tests: it records every request exactly as it arrived and answers
// with scripted raw bytes, well-formed or not. It binds 127.0.0.1 on a free port and serves each
// connection on its own thread; several requests may come over one kept-alive connection.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaloy::testing {

struct RawRequest {
  std::string bytes;   // the whole request: head (with its empty line) and body
  std::string head;    // request line and header lines, ending in "\r\n\r\n"
  std::string body;    // Content-Length bytes after the head
  std::string method;  // "GET"
  std::string target;  // "/a?b=1"
  // The header lines of the head without the request line, each without its CR LF.
  std::vector<std::string> HeaderLines() const;
};

struct RawAnswer {
  enum class Then {
    KeepOpen,  // wait for the next request on the connection
    Close,     // close the connection
    Stall,     // send nothing more, keep the connection open until the client goes away
    Repeat,    // send `repeat` again and again until the client goes away
  };
  std::string bytes;       // sent first, as they stand
  size_t fillBytes = 0;    // then this many "x" bytes (a large body without building it in memory)
  Then then = Then::KeepOpen;
  std::string repeat;      // for Then::Repeat
  int repeatPauseMs = 0;   // Then::Repeat: the pause before each piece (a drip)
  size_t repeatCount = 0;  // Then::Repeat: this many pieces, then close (0: until the client goes away)
};

// "HTTP/1.1 200 OK" with Content-Length and the given extra header lines (each ended by CR LF), then body.
std::string RawOk(const std::string& body, const std::string& extraLines = "");
// A full answer: status line text ("404 Not Found"), extra header lines, body with Content-Length.
std::string RawAnswerText(const std::string& status, const std::string& extraLines, const std::string& body);

class RawHttpServer;
// The bytes a request should arrive as: its request line, the server's Host line, the header lines in
// order, a blank line and the body.
std::string WireBytes(const std::string& requestLine, const RawHttpServer& server, const std::vector<std::string>& lines,
                      const std::string& body);

class RawHttpServer {
 public:
  using Responder = std::function<RawAnswer(const RawRequest&)>;

  explicit RawHttpServer(Responder responder);
  explicit RawHttpServer(RawAnswer answer);  // every request gets this answer
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path = "/") const;

  std::vector<RawRequest> Requests() const;
  RawRequest LastRequest() const;  // empty when none came
  size_t RequestCount() const;
  size_t ConnectionCount() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool SendAll(int fd, const char* data, size_t size);
  bool WaitUntilClientLeaves(int fd);

  Responder responder_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<int> connections_;
  size_t connectionCount_ = 0;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace tessaloy::testing
