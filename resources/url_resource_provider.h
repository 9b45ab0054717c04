#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/web_request.h"
#include "resources/resource_provider.h"
#include "resources/web_address.h"

namespace resources {

// Runs the URL providers' GETs as main-thread routines, on an object named "WebResProvider".
// When its object is destroyed, every download it still runs calls back once with none.
class UrlDownloadHost final : public platform::Component {
 public:
  int32_t activeRequests = 0;

  // Waits while more than `maxConnections` run (below 1: no limit), so 8 lets nine run. The
  // callback runs once, from a later frame.
  void Download(std::string address, int32_t maxConnections, ResourceProvider::BytesCallback onLoaded);

  void OnDestroy() override;

  struct Pending;

 private:
  platform::Routine Run(std::shared_ptr<Pending> pending);

  std::vector<std::shared_ptr<Pending>> _pending;
};

// Resources fetched over the network, one GET each: a name is resolved against an optional
// base address. Only http and https addresses with a host are fetched; with a base, a name must
// stay under it (same scheme, host and port, and a path below the base's at a "/"), unless
// absolute names are allowed. Make it with std::make_shared.
class UrlResourceProvider : public ResourceProvider {
 public:
  // The body cap of every URL download; a banner or a remote asset, never a whole archive.
  static inline int64_t maxBodyBytes = 64LL * 1024 * 1024;

  UrlResourceProvider() = default;
  // A base that is not an http or https address with a host is dropped.
  UrlResourceProvider(std::string_view baseAddress, bool allowAbsolute);

  int32_t maxConnections = 8;
  const std::string& BaseAddress() const { return _baseAddress; }
  bool AllowAbsolute() const { return _allowAbsolute; }

  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  // The address a name resolves to, or empty when it resolves to none; always true.
  bool TryGetLocalPathImplementation(std::string_view name, std::string& address) override;

  static UrlDownloadHost* SharedHost();

 protected:
  // This class's own load, for subclasses that put something in front of it.
  void LoadFromNetwork(std::string_view name, BytesCallback onLoaded);

 private:
  std::string _baseAddress;
  std::optional<WebAddress> _base;
  bool _allowAbsolute = false;
};

}  // namespace resources
