/*
 * Resolves resource names to http or https addresses and fetches them with GET requests. A load
 * turns the name into an address, then hands it to a host component that the providers share,
 * whose routine waits for a slot, sends the request and answers the callback. A download's state
 * is held by both the host's list and the routine, and its done flag settles whether completion or
 * the host's destruction answers. A name without an address is answered with none inside the call.
 */
#include "resources/url_resource_provider.h"

#include <algorithm>
#include <utility>

#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace resources {

namespace {

platform::Handle<UrlDownloadHost>& Host() {
  static platform::Handle<UrlDownloadHost> host;
  return host;
}

}  // namespace

struct UrlDownloadHost::Pending {
  std::string address;
  int32_t maxConnections = 0;
  ResourceProvider::BytesCallback onLoaded;
  std::optional<platform::WebRequest> request;
  bool done = false;
};

void UrlDownloadHost::Download(std::string address, int32_t maxConnections, ResourceProvider::BytesCallback onLoaded) {
  auto pending = std::make_shared<Pending>();
  pending->address = std::move(address);
  pending->maxConnections = maxConnections;
  pending->onLoaded = std::move(onLoaded);
  _pending.push_back(pending);
  StartRoutine(Run(std::move(pending)));
}

platform::Routine UrlDownloadHost::Run(std::shared_ptr<Pending> pending) {
  while (pending->maxConnections >= 1 && activeRequests > pending->maxConnections) co_await platform::NextFrame{};
  // OnDestroy may have answered during the wait; leaving before the increment keeps activeRequests
  // balanced.
  if (pending->done) co_return;
  ++activeRequests;
  platform::WebRequest& request = pending->request.emplace("GET", pending->address);
  platform::WebRequestSettings settings = platform::WebRequest::DefaultSettings();
  settings.maxBodyBytes = UrlResourceProvider::maxBodyBytes;
  request.SetSettings(settings);
  request.Send();
  co_await request.Completion();
  // Counted down before the done check, so a download that OnDestroy has already answered still
  // gives its slot back when the routine resumes.
  --activeRequests;
  if (pending->done) co_return;
  // Marked and unlisted before the callback runs, so a callback that destroys the host does not
  // get a second answer.
  pending->done = true;
  const auto it = std::find(_pending.begin(), _pending.end(), pending);
  if (it != _pending.end()) _pending.erase(it);
  std::optional<Bytes> data;
  if (request.Succeeded()) data = request.TakeDownloadedBytes();
  pending->request.reset();
  pending->onLoaded(std::move(data));
}

void UrlDownloadHost::OnDestroy() {
  // A callback may start a new download, which appends to _pending; looping over the moved-out
  // list keeps the iterators valid.
  std::vector<std::shared_ptr<Pending>> pending = std::move(_pending);
  _pending.clear();
  for (const auto& p : pending) {
    if (p->done) continue;
    p->done = true;
    if (p->request) p->request->Abort();
    if (p->onLoaded) p->onLoaded(std::nullopt);
  }
}

UrlResourceProvider::UrlResourceProvider(std::string_view baseAddress, bool allowAbsolute)
    : _allowAbsolute(allowAbsolute) {
  if (auto base = WebAddress::Parse(baseAddress)) {
    _baseAddress = std::string(baseAddress);
    _base = std::move(base);
  }
}

UrlDownloadHost* UrlResourceProvider::SharedHost() {
  UrlDownloadHost* host = Host().Get();
  // A host or owner already marked for destruction is replaced, since its OnDestroy would cut off
  // whatever it was given.
  if (!host || host->IsDestroyPending() || host->Owner()->IsDestroyPending()) {
    platform::World* world = platform::World::Current();
    if (!world) return nullptr;
    host = world->CreateObject("WebResProvider")->AddComponent<UrlDownloadHost>();
    Host() = host;
  }
  return host;
}

// With the base path "/a/b", "c/../d?x=1" resolves to "/a/b/d?x=1"; "../d" resolves to "/a/d", so
// the address stays empty unless absolute names are allowed.
bool UrlResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& address) {
  address.clear();
  if (!_base) {
    if (WebAddress::Parse(name)) address = std::string(name);
    return true;
  }
  if (const auto absolute = WebAddress::Parse(name)) {
    if (_allowAbsolute || absolute->IsUnder(*_base)) address = std::string(name);
    return true;
  }
  // Parse has refused the name by now, so one with "://" must not be joined to the base as if it
  // were a relative path.
  if (name.find("://") != std::string_view::npos || name.find('\\') != std::string_view::npos) return true;
  // Relative: joined to the base's path (a rooted name to its host), dot segments resolved,
  // and still under the base.
  WebAddress resolved = *_base;
  const size_t query = name.find_first_of("?#");
  const std::string_view path = name.substr(0, query);
  if (!path.empty() && path.front() == '/') {
    resolved.path = RemoveDotSegments(path);
  } else {
    // The base's last segment counts as a folder: "/a/b" and "c" give "/a/b/c". back() is valid
    // because Parse never leaves a path empty.
    std::string joined = _base->path;
    if (joined.back() != '/') joined += '/';
    joined += path;
    resolved.path = RemoveDotSegments(joined);
  }
  resolved.rest = query == std::string_view::npos ? std::string() : std::string(name.substr(query));
  if (!_allowAbsolute && !resolved.IsUnder(*_base)) return true;
  address = resolved.ToString();
  return true;
}

void UrlResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  LoadFromNetwork(name, std::move(onLoaded));
}

void UrlResourceProvider::LoadFromNetwork(std::string_view name, BytesCallback onLoaded) {
  if (name.empty()) {
    onLoaded(std::nullopt);
    return;
  }
  std::string address;
  TryGetLocalPathImplementation(name, address);
  UrlDownloadHost* host = address.empty() ? nullptr : SharedHost();
  if (!host) {
    onLoaded(std::nullopt);
    return;
  }
  // The provider stays alive until its download answers.
  auto self = shared_from_this();
  host->Download(std::move(address), maxConnections,
                 [self, onLoaded = std::move(onLoaded)](std::optional<Bytes> data) { onLoaded(std::move(data)); });
}

}  // namespace resources
