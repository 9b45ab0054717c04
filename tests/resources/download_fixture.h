#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web_request.h"
#include "platform/world.h"
#include "resources/resource_entry.h"
#include "resources/web_resource_provider.h"
#include "tests/common/temp_dir.h"
#include "tools/loopback_files.h"

namespace testing_support {

// A file server on a copy of tests/data/resources/catalogue, a cache folder and a world whose
// frames drive the downloads.
class DownloadFixture {
 public:
  DownloadFixture();
  ~DownloadFixture();

  // The server's catalogue, as the app would convert it.
  std::vector<resources::ResourceEntry> Catalogue() const;
  std::string Url(const std::string& name) const;
  std::shared_ptr<resources::WebResourceProvider> Provider(bool allowDownload = true);
  // Steps frames until `done` or five seconds have passed; false on time-out.
  bool StepUntil(const std::function<bool()>& done, double seconds = 5.0);
  void StepFrames(int frames);
  size_t RequestsOf(const std::string& name) const;

  platform::World world;
  TempDir temp;
  std::filesystem::path files;  // the served folder
  std::filesystem::path cache;
  std::unique_ptr<tools::LoopbackFiles> server;
  uint16_t port = 0;
};

std::vector<std::byte> BytesOf(std::string_view text);

}  // namespace testing_support
