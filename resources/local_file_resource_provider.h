#pragma once

#include <string>
#include <string_view>

#include "resources/url_resource_provider.h"

namespace resources {

// A download cache in front of the URL provider: a name is a full address, cached for ever in
// a file named by the Base64 text of the address. A hit answers during the call; a miss
// downloads, stores the body and answers from a later frame. Make it with std::make_shared.
class LocalFileResourceProvider : public UrlResourceProvider {
 public:
  // Creates the folder; a failure only means that nothing gets cached.
  explicit LocalFileResourceProvider(std::string cacheFolder);

  const std::string& CacheFolder() const { return _cacheFolder; }
  // The cache file of an address (it may name a subfolder that never exists: such an address is
  // never cached).
  std::string CachePathOf(std::string_view address) const;

  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;

 private:
  std::string _cacheFolder;
};

}  // namespace resources
