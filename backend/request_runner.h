#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_headers.h"
#include "platform/web_request.h"

namespace backend {

using Bytes = std::vector<std::byte>;
using SharedBytes = std::shared_ptr<const Bytes>;

// Starts the transport's web requests as main-thread routines and keeps count of those in
// flight. One per process, made by the first token request. Main thread only.
class RequestRunner {
 public:
  using OnLoaded = std::function<void(Bytes body, platform::HttpHeaders headers)>;
  using OnFail = std::function<void(std::string error)>;

  // A routine waits while more than this many requests are in flight, so with 1 two go at once.
  int32_t maxConcurrent = 1;
  int32_t activeRequests = 0;

  // POSTs `post` to `url` with the headers in their order; a value the web request refuses is
  // sent URL-escaped. Returns at once; exactly one of the callbacks runs later, after the request
  // has left the count.
  void Request(std::string url, SharedBytes post, const platform::HttpHeaders* headers, OnLoaded onLoaded,
               OnFail onFail, const platform::WebRequestSettings& settings = platform::WebRequest::DefaultSettings());

  // Requests that finished, counted for the tools that watch the runner.
  uint64_t Completed() const { return _completed; }

 private:
  uint64_t _completed = 0;
};

}  // namespace backend
