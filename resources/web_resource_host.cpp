/*
 * Queues GET requests and gives each one answer. Request packs its arguments into a shared
 * Pending, lists it in _pending and starts Run, which waits for a free connection, sends, awaits
 * the end and calls a callback. OnDestroy answers whatever is still listed, and the done flag
 * tells the two which of them came first.
 */
#include "resources/web_resource_host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/routine.h"

namespace resources {

struct WebResourceHost::Pending {
  std::string url;
  platform::HttpHeaders headers;
  RequestOptions options;
  OnLoaded onLoaded;
  OnFail onFail;
  // Empty while the routine still waits for a connection; kept here and not in Run so that
  // OnDestroy can abort it.
  std::optional<platform::WebRequest> request;
  bool done = false;
};

void WebResourceHost::Request(std::string url, platform::HttpHeaders headers, OnLoaded onLoaded, OnFail onFail) {
  Request(std::move(url), std::move(headers), std::move(onLoaded), std::move(onFail), RequestOptions{});
}

void WebResourceHost::Request(std::string url, platform::HttpHeaders headers, OnLoaded onLoaded, OnFail onFail,
                              RequestOptions options) {
  auto pending = std::make_shared<Pending>();
  pending->url = std::move(url);
  pending->headers = std::move(headers);
  pending->options = std::move(options);
  pending->onLoaded = std::move(onLoaded);
  pending->onFail = std::move(onFail);
  _pending.push_back(pending);
  StartRoutine(Run(std::move(pending)));
}

platform::Routine WebResourceHost::Run(std::shared_ptr<Pending> pending) {
  while (maxConnections >= 1 && activeRequests > maxConnections) co_await platform::NextFrame{};
  if (pending->done) co_return;
  ++activeRequests;
  platform::WebRequest& request = pending->request.emplace("GET", pending->url);
  bool headersAccepted = true;
  // The call stands left of &&, so the remaining headers are still set after one was refused.
  for (const auto& [name, value] : pending->headers) headersAccepted = request.SetRequestHeader(name, value) && headersAccepted;
  request.SetSettings(pending->options.settings);
  if (pending->options.sink) request.SetBodySink(pending->options.sink);
  if (pending->options.rangeStart >= 0) request.SetRangeStart(pending->options.rangeStart, pending->options.ifRange);
  if (headersAccepted) {
    request.Send();
  } else {
    request.Abort();
  }
  // Even a refused request answers from a later frame, as the callers expect.
  co_await request.Completion();
  // Given back before the done check, so that an aborted request frees its connection too.
  --activeRequests;
  if (pending->done) co_return;
  // Marked and unlisted before the callback, which may destroy the host: OnDestroy then finds
  // nothing to answer twice, and Run touches no member afterwards.
  pending->done = true;
  Forget(pending.get());
  if (!headersAccepted) {
    pending->onFail("A request header was refused");
  } else if (request.Succeeded()) {
    Bytes body = request.TakeDownloadedBytes();
    platform::HttpHeaders headers = request.TakeResponseHeaders();
    pending->request.reset();
    pending->onLoaded(std::move(body), std::move(headers));
  } else {
    const std::string error = request.Error();
    pending->request.reset();
    pending->onFail(error);
  }
}

void WebResourceHost::Forget(const Pending* pending) {
  const auto it = std::find_if(_pending.begin(), _pending.end(), [&](const auto& p) { return p.get() == pending; });
  if (it != _pending.end()) _pending.erase(it);
}

void WebResourceHost::OnDestroy() {
  // Routines stop with the host; their callers would otherwise wait for ever.
  std::vector<std::shared_ptr<Pending>> pending = std::move(_pending);
  _pending.clear();
  // The loop runs over a local list, so an onFail that calls Request cannot disturb it.
  for (const auto& p : pending) {
    if (p->done) continue;
    p->done = true;
    if (p->request) p->request->Abort();
    if (p->onFail) p->onFail(std::string(HostGone));
  }
}

}  // namespace resources
