/*
 * Runs each POST as a routine that waits for a free place, sends, and reports through one of two
 * callbacks. Request only checks for a world and starts Send; the shared count in activeRequests,
 * kept by InFlight, is what makes later routines wait.
 */
#include "backend/request_runner.h"

#include <utility>

#include "platform/log.h"
#include "platform/routine.h"
#include "platform/routine_runner.h"
#include "platform/world.h"

namespace backend {
namespace {

// Holds one place in the count from the moment a request goes out; gives it back once, either
// before the callbacks run or when the routine is destroyed (its world went away).
class InFlight {
 public:
  explicit InFlight(RequestRunner& runner) : _runner(&runner) { ++_runner->activeRequests; }
  ~InFlight() { Leave(); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  void Leave() {
    // Clears the pointer while decrementing, so the destructor's call after an earlier Leave does
    // nothing.
    if (_runner) --std::exchange(_runner, nullptr)->activeRequests;
  }

 private:
  RequestRunner* _runner;
};

// The arguments are taken by value because the routine outlives the call that starts it. The
// runner and the counter are references and must outlive the routine.
platform::Routine Send(RequestRunner& runner, std::string url, SharedBytes post, platform::HttpHeaders headers,
                       RequestRunner::OnLoaded onLoaded, RequestRunner::OnFail onFail,
                       platform::WebRequestSettings settings, uint64_t& completed) {
  while (runner.activeRequests > runner.maxConcurrent) co_await platform::NextFrame{};
  // No suspension lies between the wait's last check and this count, so no other main-thread
  // routine can take the place in between.
  InFlight inFlight(runner);

  platform::WebRequest request("POST", std::move(url));
  request.SetSettings(settings);
  request.SetUploadData(std::move(post));
  for (const auto& [name, value] : headers) {
    // If the escaped value is refused too, the error is logged and the request goes out without
    // that header.
    if (request.SetRequestHeader(name, value)) continue;
    if (!request.SetRequestHeader(name, platform::WebRequest::EscapeUrl(value)))
      platform::Log::Error("backend", "Header name " + platform::WebRequest::EscapeUrl(name) + " is not valid");
  }
  request.Send();
  co_await request.Completion();

  const bool ok = request.Succeeded();
  Bytes body = ok ? request.TakeDownloadedBytes() : Bytes{};
  platform::HttpHeaders responseHeaders = ok ? request.TakeResponseHeaders() : platform::HttpHeaders{};
  std::string error = ok ? std::string() : request.Error();
  request = platform::WebRequest("POST", {});  // releases the transfer before the callbacks
  // Left before the callbacks, so a request started inside one does not find this one still
  // counted.
  inFlight.Leave();
  ++completed;
  if (ok) {
    onLoaded(std::move(body), std::move(responseHeaders));
  } else {
    onFail(std::move(error));
  }
}

}  // namespace

void RequestRunner::Request(std::string url, SharedBytes post, const platform::HttpHeaders* headers, OnLoaded onLoaded,
                            OnFail onFail, const platform::WebRequestSettings& settings) {
  // Here the failure callback runs inside this call, and nothing is counted.
  if (!platform::World::Current()) {
    onFail("There is no world to run the request in");
    return;
  }
  platform::RoutineRunner::Run(Send(*this, std::move(url), std::move(post), headers ? *headers : platform::HttpHeaders{},
                                    std::move(onLoaded), std::move(onFail), settings, _completed));
}

}  // namespace backend
