// Feeds any text to the content manifest reader and collects the assets of what it reads. Reading
// gives a manifest or none; collecting gives assets with a path each, one per path, none of them
// a chapter's script or scene; nothing else may happen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "backend/client/content_manifest.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Log::SetSink([](const platform::Log::Entry&) {});
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = backend::client::ContentManifest::ParseManifest(text);
  if (!manifest) return 0;
  std::set<std::string> paths, excluded;
  if (manifest->episodes) {
    for (const auto& episode : *manifest->episodes) {
      if (!episode.chapters) continue;
      for (const auto& chapter : *episode.chapters) {
        if (chapter.path) excluded.insert(std::string(*chapter.path));
        if (chapter.canvas) excluded.insert(std::string(*chapter.canvas));
      }
    }
  }
  for (const auto& asset : manifest->CollectAssets()) {
    const std::string path(asset.path.value_or(""));
    if (path.empty() || !paths.insert(path).second || excluded.contains(path)) {
      std::fprintf(stderr, "a collected asset breaks the rules\n");
      std::abort();
    }
  }
  return 0;
}
