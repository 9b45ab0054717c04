#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/audio/audio_clip.h"
#include "resources/asset_loader.h"

namespace resources {

enum class AudioFormat { OggVorbis, Wav, Aiff, Mp3 };

// Turns a named audio resource into a clip named after that resource. A streaming load of a
// resource that lies in a local file plays straight from the open file; everything else is read
// through the current provider and decoded in memory (whole, or on demand while it plays when
// streaming). A location that is a web address is fetched with a web request. Failures give no
// clip and log nothing of their own. The clip is shared by the loader and the sources playing
// it, and a streaming clip reads through its own descriptor, so it plays on after the loader is
// released. Main thread.
class AudioClipLoader : public AssetLoader<platform::AudioClip> {
 public:
  using Clip = std::shared_ptr<platform::AudioClip>;
  using LoadedCallback = std::function<void(Clip clip)>;

  AudioClipLoader() = default;
  ~AudioClipLoader() override;

  // Loads the first path; further paths are ignored.
  void Load(const Paths& paths, std::function<void()> onComplete) override;
  void Release() override;

  // Calls `onLoaded` exactly once with the clip or none.
  void LoadClip(std::string_view name, bool streaming, LoadedCallback onLoaded);

  static bool IsWebAddress(std::string_view path);
  // Fetches the clip at `path` with a web request, decoded whole and named after the address.
  static void LoadWithWebRequest(std::string path, LoadedCallback onLoaded);
  static AudioFormat DetectFormat(std::span<const std::byte> bytes);
  // False with fewer bytes than letters; true for an empty magic.
  static bool StartsWithMagic(std::span<const std::byte> bytes, std::string_view magic);

  // The file a streaming clip was opened from, while the loader holds it.
  bool HoldsStream() const { return _stream != nullptr; }

 protected:
  virtual bool StreamingLoad() const { return false; }

 private:
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, CloseFile> _stream;
};

// Music and ambience: long sounds, never decoded whole in advance.
class StreamingAudioClipLoader final : public AudioClipLoader {
 protected:
  bool StreamingLoad() const override { return true; }
};

}  // namespace resources
