#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_headers.h"
#include "platform/routine.h"

namespace platform {

struct WebRequestSettings {
  // Seconds to set up the connection (TCP and TLS); 0 leaves libcurl's own limit.
  double connectTimeoutSeconds = 10.0;
  // Seconds for the whole request, connection included; 0 is no limit. A stalled server would
  // otherwise hold its caller for ever.
  double transferTimeoutSeconds = 30.0;
  // Certificates to trust instead of the system's: a PEM bundle or a folder of hashed
  // certificates. Peer and host verification stay on either way.
  std::filesystem::path caPath;
  // The most body bytes a response may bring; 0 is no limit. A larger declared length or body
  // ends the transfer as a connection error, so that an endless body cannot fill memory or disk.
  int64_t maxBodyBytes = 0;
};

enum class WebRequestResult : uint8_t {
  InProgress,
  Success,          // a 2xx answer
  ConnectionError,  // no connection, TLS failure, time-out, broken transfer
  ProtocolError,    // an answer with an HTTP status outside 2xx
  Aborted,
};

// One HTTP request, run by libcurl's multi interface without blocking: Send starts it and the
// transfers make progress once per frame of the current world (a host object polls them in its
// Update). Main thread only. Await it in a routine with `co_await request.Completion();`.
// Destroying a request that is still running aborts it.
class WebRequest {
 public:
  WebRequest(std::string method, std::string url);
  ~WebRequest();
  WebRequest(WebRequest&&) noexcept;
  WebRequest& operator=(WebRequest&&) noexcept;

  // The bytes to send as the body, shared so that retries send the same buffer without a copy.
  void SetUploadData(std::shared_ptr<const std::vector<std::byte>> body);
  // False, and nothing set, for a name that is not an HTTP token or a value with a byte outside
  // 0x20-0x7E (CR or LF would start a header of the sender's choosing). An empty value is sent.
  [[nodiscard]] bool SetRequestHeader(std::string_view name, std::string_view value);
  void SetSettings(const WebRequestSettings& settings);

  // Hands the body to `sink` as it arrives instead of keeping it (DownloadedBytes stays empty).
  // The sink sees the final response's status and headers with each piece; returning false
  // ends the transfer as a connection error. Called on the main thread, from Poll.
  using BodySink = std::function<bool(int32_t status, const HttpHeaders& headers, std::span<const std::byte> data)>;
  void SetBodySink(BodySink sink);
  // Asks for the body from byte `offset` on ("Range: bytes=offset-"), with "If-Range" when a
  // validator (an entity tag or a date) is given. The server may answer 200 with the whole body
  // or 206 with a Content-Range: the caller tells them apart by ResponseCode and ContentRangeStart.
  void SetRangeStart(int64_t offset, std::string_view ifRange = {});

  // Starts the transfer; nothing happens after the first call.
  void Send();
  void Abort();

  bool IsDone() const;
  WebRequestResult Result() const;
  bool Succeeded() const { return Result() == WebRequestResult::Success; }
  // Why the request failed, in words that name neither host nor address; empty on success.
  const std::string& Error() const;
  int32_t ResponseCode() const;
  const std::vector<std::byte>& DownloadedBytes() const;
  std::vector<std::byte> TakeDownloadedBytes();
  const HttpHeaders& ResponseHeaders() const;
  HttpHeaders TakeResponseHeaders();
  // Body bytes of the final response received so far; the length it declared (the whole
  // resource for a 206), or -1 when it declared none.
  int64_t BytesReceived() const;
  int64_t BytesExpected() const;
  // The first byte of a 206 answer's Content-Range, or -1 for any other answer.
  static int64_t ContentRangeStart(const HttpHeaders& headers);

  // A wait that ends, from the next frame on, once the request is done.
  WaitUntil Completion() const;

  static bool IsValidHeaderName(std::string_view name);
  static bool IsValidHeaderValue(std::string_view value);
  // "localhost", "[::1]" or a dotted 127.x.y.z: a host on this machine, where secrets may go
  // without TLS.
  static bool IsLoopbackHost(std::string_view host);
  // Percent-encodes every byte but ASCII letters, digits and "-._~".
  static std::string EscapeUrl(std::string_view text);

  // Settings of requests that set none of their own.
  static void SetDefaultSettings(const WebRequestSettings& settings);
  static const WebRequestSettings& DefaultSettings();

  // Advances every running transfer without waiting; the per-frame host calls it.
  static void Poll();
  static size_t RunningCount();
  // Closes the kept-alive connections when no transfer runs (false otherwise), so that a test
  // server can stop at once.
  static bool CloseIdleConnections();
  // Blocks up to `timeoutMs` until a transfer's socket has something to do. Never from frame
  // code: it is for test and benchmark harnesses that step a world in a loop.
  static void WaitForActivity(int timeoutMs);

  struct Transfer;

 private:
  std::unique_ptr<Transfer> _transfer;
};

}  // namespace platform
