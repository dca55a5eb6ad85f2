#pragma once
// Plain blocking sockets on 127.0.0.1 for the test servers.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace tessaloy::testing {

// A listening socket on 127.0.0.1 at a free port; -1 on failure.
int ListenOnLoopback(int& port);
// A connection to 127.0.0.1:port; -1 on failure.
int ConnectToLoopback(int port);
// Sends every byte (no SIGPIPE); false when the peer has gone.
bool SendAllBytes(int fd, const char* data, size_t size);
// Waits up to timeoutMs for bytes; false on timeout. Sets closed when the peer has gone.
bool WaitReadable(int fd, int timeoutMs, bool& closed);
// Reads until a "\r\n\r\n" has arrived (the bytes after it may be included); false when the peer goes
// first or stop becomes true.
bool ReadHead(int fd, std::string& buffer, const std::atomic<bool>& stop);
void CloseSocket(int fd);
// Accepts connections on listenFd until stop becomes true or the socket closes, handing each to onAccepted.
void AcceptEach(int listenFd, const std::atomic<bool>& stop, const std::function<void(int)>& onAccepted);

}  // namespace tessaloy::testing
