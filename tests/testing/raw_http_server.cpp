/*
 * Runs a scripted HTTP server with one accept thread and one thread for each connection. Serve()
 * cuts requests out of the connection's byte buffer, records them, asks the responder for an
 * answer, sends it and then follows the answer's then value. The mutex guards the recorded
 * requests, the open sockets and the connection count, while stopping_ tells the loops to end.
 * Free helpers build answer texts and the request bytes a test expects.
 */
#include "raw_http_server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "loopback_socket.hpp"

namespace tessaloy::testing {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

size_t ContentLength(const std::string& head) {
  const std::string lowered = Lower(head);
  // Lower-casing keeps the length, so the offset found here also fits head, and 17 is the length
  // of the searched text. The leading CR LF ties the match to a line start, so "X-Content-Length:"
  // is passed over.
  const size_t at = lowered.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::strtoull(head.c_str() + at + 17, nullptr, 10));
}

}  // namespace

std::vector<std::string> RawRequest::HeaderLines() const {
  std::vector<std::string> lines;
  size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    const size_t next = head.find("\r\n", at + 2);
    // next == at + 2 is the empty line that ends the head, so a request line followed by "A: 1"
    // and the empty line gives just "A: 1".
    if (next == std::string::npos || next == at + 2) break;
    lines.push_back(head.substr(at + 2, next - at - 2));
    at = next;
  }
  return lines;
}

std::string RawAnswerText(const std::string& status, const std::string& extraLines, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraLines +
         "\r\n" + body;
}

std::string WireBytes(const std::string& requestLine, const RawHttpServer& server, const std::vector<std::string>& lines,
                      const std::string& body) {
  std::string bytes = requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes + "\r\n" + body;
}

std::string RawOk(const std::string& body, const std::string& extraLines) {
  return RawAnswerText("200 OK", extraLines, body);
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
  listenFd_ = ListenOnLoopback(port_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::RawHttpServer(RawAnswer answer)
    : RawHttpServer([answer](const RawRequest&) { return answer; }) {}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  // The accept thread ends first, so no connection or thread is added while the existing ones are
  // shut down and joined.
  acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : connections_) shutdown(fd, SHUT_RDWR);
  }
  // Joined without the lock, because Serve() takes mutex_ on its way out and would otherwise wait
  // forever.
  for (std::thread& t : threads_) t.join();
  CloseSocket(listenFd_);
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RawRequest> RawHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

RawRequest RawHttpServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.empty() ? RawRequest{} : requests_.back();
}

size_t RawHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t RawHttpServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionCount_;
}

void RawHttpServer::AcceptLoop() {
  AcceptEach(listenFd_, stopping_, [this](int fd) {
    // Held until the thread is stored, so a connection that ends at once can't remove fd before it
    // was added.
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(fd);
    ++connectionCount_;
    threads_.emplace_back([this, fd] { Serve(fd); });
  });
}

bool RawHttpServer::SendAll(int fd, const char* data, size_t size) { return SendAllBytes(fd, data, size); }

bool RawHttpServer::WaitUntilClientLeaves(int fd) {
  char sink[4096];
  while (!stopping_) {
    bool closed = false;
    if (WaitReadable(fd, 50, closed)) {
      // Arriving bytes are thrown away, since recv reports the end (0) only after the queued ones
      // are read.
      if (recv(fd, sink, sizeof sink, 0) <= 0) return true;
    } else if (closed) {
      return true;
    }
  }
  return false;
}

void RawHttpServer::Serve(int fd) {
  // Outlives a single request: bytes read past one body stay at the front for the next request.
  std::string buffer;
  while (!stopping_) {
    if (!ReadHead(fd, buffer, stopping_)) break;
    RawRequest request;
    const size_t headEnd = buffer.find("\r\n\r\n") + 4;
    request.head = buffer.substr(0, headEnd);
    const size_t bodySize = ContentLength(request.head);
    char chunk[16384];
    bool lost = false;
    while (buffer.size() < headEnd + bodySize && !stopping_) {
      bool closed = false;
      if (!WaitReadable(fd, 50, closed)) {
        if (closed) lost = true;
        if (closed) break;
        continue;
      }
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        lost = true;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(got));
    }
    // The loop also ends on stopping_, so the size is tested again; a partial request is neither
    // recorded nor answered.
    if (lost || buffer.size() < headEnd + bodySize) break;
    request.body = buffer.substr(headEnd, bodySize);
    request.bytes = buffer.substr(0, headEnd + bodySize);
    buffer.erase(0, headEnd + bodySize);
    const size_t space = request.head.find(' ');
    request.method = request.head.substr(0, space);
    const size_t space2 = request.head.find(' ', space + 1);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so 6 characters from position 4 give
    // "/a?b=1".
    request.target = request.head.substr(space + 1, space2 - space - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }

    // Called without the lock, so a responder may read Requests(). Connections call it from their
    // own threads, possibly at the same time.
    const RawAnswer answer = responder_(request);
    if (!SendAll(fd, answer.bytes.data(), answer.bytes.size())) break;
    const std::string fill(64 * 1024, 'x');
    bool sent = true;
    for (size_t left = answer.fillBytes; left > 0 && sent && !stopping_;) {
      const size_t n = std::min(left, fill.size());
      sent = SendAll(fd, fill.data(), n);
      left -= n;
    }
    if (!sent) break;
    if (answer.then == RawAnswer::Then::Close) break;
    if (answer.then == RawAnswer::Then::Stall) {
      WaitUntilClientLeaves(fd);
      break;
    }
    if (answer.then == RawAnswer::Then::Repeat) {
      for (size_t sent = 0; !stopping_ && (answer.repeatCount == 0 || sent < answer.repeatCount); ++sent) {
        if (answer.repeatPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.repeatPauseMs));
        if (!SendAll(fd, answer.repeat.data(), answer.repeat.size())) break;
      }
      break;
    }
  }
  shutdown(fd, SHUT_RDWR);
  // Removing and closing fd under one lock keeps the destructor from shutting down a number the
  // system has already given to another socket.
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
  CloseSocket(fd);
}

}  // namespace tessaloy::testing
