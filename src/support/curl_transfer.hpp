#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaloy {

// One HTTP/1.1 exchange on the calling thread's libcurl multi handle, waited for through its event pump.
// The request carries exactly the given header lines (plus the Host line, the Content-Length of a body
// and any credentials asked for); libcurl adds nothing of its own.
struct Transfer {
  enum class Cookies { Off, RunStore };

  std::string url;
  std::string method = "GET";
  std::optional<std::string> body;  // nullopt: none is sent
  std::vector<std::string> headerLines;
  bool followRedirects = true;
  std::string proxy;  // "host:port"; empty: direct, whatever the environment says
  std::string proxyUserName, proxyPassword;  // Basic at the proxy when the user name is non-empty
  std::string serverUserName, serverPassword;  // Basic at the server when the user name is non-empty
  Cookies cookies = Cookies::Off;
  long connectTimeoutMs = 60000;
  long idleTimeoutMs = 60000;  // no byte moving for this long ends the transfer
  long deadlineMs = 0;         // the whole exchange, redirects included, ends by then; 0: no deadline
  // A transfer that averages under lowSpeedBytesPerSecond for lowSpeedSeconds ends; 0: no such rule.
  long lowSpeedBytesPerSecond = 0;
  long lowSpeedSeconds = 0;
  size_t maxBodyBytes = 128 * 1024 * 1024;  // a longer body ends the transfer (ReadFailed)
  void* easyHandle = nullptr;  // a caller's kept handle; otherwise one for this call
  // Called by libcurl while the transfer runs: body bytes so far, announced length (-1: none); false stops it.
  std::function<bool(long long received, long long total)> progress;
};

struct TransferResult {
  enum class Outcome {
    Done,        // the final answer arrived whole
    BadUrl,      // the URL was refused before anything was sent
    SendFailed,  // name, connection, proxy or TLS failure: the request did not go out
    NoAnswer,    // the request went out but no complete answer head came back
    ReadFailed,  // the head came, the body broke off (or was too large)
    Stopped,     // the wait or the job was stopped, or progress said so; whether the server acted on it is unknown
  };
  Outcome outcome = Outcome::SendFailed;
  std::string head;  // raw head of the final answer, every line ended by CR LF, then an empty line
  std::string body;
  long statusCode = 0;
  std::string redirectUrl;  // where a redirect answer that was not followed points, made absolute
};

TransferResult RunTransfer(const Transfer& transfer);

// Scheme, host (lower case) and port of an http or https URL; empty fields when it cannot be read.
struct UrlOrigin {
  std::string scheme, host;
  long port = 0;
  bool operator==(const UrlOrigin&) const = default;
};
UrlOrigin OriginOf(const std::string& url);

// PEM file trusted in addition to the system's certificates; empty for the system's only.
void SetTransferExtraCaFile(const std::string& path);

// Creates and frees an easy handle that a caller keeps across transfers.
void* NewTransferHandle();
void FreeTransferHandle(void* handle);

}  // namespace tessaloy
