#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/http_headers.h"
#include "platform/web_request.h"
#include "resources/resource_provider.h"

namespace resources {

// Runs the catalogue's HTTP GETs as main-thread routines and limits how many run at once. It
// lives on its own object named "WebResProvider"; WebResourceProvider::SharedHost makes it.
// When its object is destroyed, every request it still runs ends with onFail(HostGone).
class WebResourceHost final : public platform::Component {
 public:
  using OnLoaded = std::function<void(Bytes body, platform::HttpHeaders responseHeaders)>;
  using OnFail = std::function<void(std::string errorText)>;

  // What a request may add to a plain GET.
  struct RequestOptions {
    platform::WebRequestSettings settings = platform::WebRequest::DefaultSettings();
    platform::WebRequest::BodySink sink;  // the body goes here instead of into memory
    int64_t rangeStart = -1;
    std::string ifRange;
  };

  static constexpr std::string_view HostGone = "The request host was destroyed";

  // A routine waits while more than this many run, so the limit 4 lets five run. Below 1: none.
  int32_t maxConnections = 4;
  int32_t activeRequests = 0;

  // Sends at once when a connection is free. Exactly one callback runs, from a later frame (or
  // from the host's destruction). Headers are sent in their order; one the web request refuses
  // fails the request unsent.
  void Request(std::string url, platform::HttpHeaders headers, OnLoaded onLoaded, OnFail onFail);
  void Request(std::string url, platform::HttpHeaders headers, OnLoaded onLoaded, OnFail onFail,
               RequestOptions options);

  void OnDestroy() override;

  struct Pending;

 private:
  platform::Routine Run(std::shared_ptr<Pending> pending);
  void Forget(const Pending* pending);

  std::vector<std::shared_ptr<Pending>> _pending;
};

}  // namespace resources
