#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

using Bytes = std::vector<std::byte>;

// The source of every named resource: chapter data, scene descriptions, images, audio, video.
// One provider is current for the whole app; code outside the providers loads through the static
// operations, which guard against a missing provider or an empty name, and never calls the
// *Implementation operations itself. Main thread only.
//
// Every load calls its callback exactly once, before the load returns or later from a main-thread
// routine. A provider that answers later keeps itself alive until then (shared_from_this), so
// providers are always owned by std::shared_ptr.
class ResourceProvider : public std::enable_shared_from_this<ResourceProvider> {
 public:
  // None: the resource is not available. The bytes belong to the receiver.
  using BytesCallback = std::function<void(std::optional<Bytes> bytes)>;
  // Only the first `size` bytes are the resource; the array may be longer. With a release action
  // the array is lent: valid until the callback returns or `release` is called, whichever comes
  // first; the receiver must not keep it. Without one the receiver may move from the array.
  // Null bytes: not available (size 0, no release action). Calling `release` twice is harmless.
  using SizedCallback = std::function<void(Bytes* bytes, int32_t size, std::function<void()> release)>;
  using TextCallback = std::function<void(std::optional<std::string> text)>;
  // None: the provider cannot list or has nothing to list.
  using ListCallback = std::function<void(std::optional<std::vector<std::string>> names)>;

  ResourceProvider() = default;
  virtual ~ResourceProvider() = default;
  ResourceProvider(const ResourceProvider&) = delete;
  ResourceProvider& operator=(const ResourceProvider&) = delete;

  // The current provider; none until one is installed. Replacing it tells the old one nothing.
  static const std::shared_ptr<ResourceProvider>& Provider();
  static void SetProvider(std::shared_ptr<ResourceProvider> provider);

  static void LoadData(std::string_view name, BytesCallback onLoaded);
  static void LoadData(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                       BytesCallback onLoaded);
  static void LoadData(std::string_view name, SizedCallback onLoaded);
  static void LoadData(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                       SizedCallback onLoaded);
  // Decodes with DecodeText; none for a missing provider, an empty name or a failed load.
  static void LoadText(std::string_view name, TextCallback onLoaded);
  static void LoadText(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                       TextCallback onLoaded);
  // With `prefixSubPath`, every name comes back joined to `subPath` (JoinPath).
  static bool List(std::string_view subPath, ListCallback onReady, bool prefixSubPath = false);
  // True when the current provider can give a location to read the resource from without it
  // (a local file, or a network address). Use the location only when it is also not empty.
  static bool TryGetLocalPath(std::string_view name, std::string& localPath);

  // Text from resource bytes, UTF-8 encoded. A byte-order mark picks UTF-8, UTF-16 big- or
  // little-endian or UTF-32 little-endian (the mark is dropped); without one the bytes are UTF-8.
  // Trailing zero code units of that encoding are padding and are dropped. Malformed input
  // becomes U+FFFD; decoding never fails.
  static std::string DecodeText(std::span<const std::byte> bytes);
  // The first min(size, length) bytes; none for null bytes.
  static std::optional<std::string> DecodeText(const Bytes* bytes, int32_t size);

  // Folder and name joined with "/", the only separator: an empty side gives the other, and a
  // name that starts with "/" stands alone.
  static std::string JoinPath(std::string_view folder, std::string_view name);

 protected:
  virtual void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) = 0;
  // Default: the bytes form, handed on with their length and no release action.
  virtual void LoadDataImplementation(std::string_view name, SizedCallback onLoaded);
  // Default: cannot list.
  virtual bool ListImplementation(std::string_view subPath, ListCallback onReady);
  // Default: no location.
  virtual bool TryGetLocalPathImplementation(std::string_view name, std::string& localPath);
};

}  // namespace resources
