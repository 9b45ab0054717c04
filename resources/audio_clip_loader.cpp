#include "resources/audio_clip_loader.h"

#include <array>
#include <utility>

#include "platform/log.h"
#include "platform/routine_runner.h"
#include "platform/web_request.h"
#include "resources/resource_provider.h"

namespace resources {

AudioClipLoader::~AudioClipLoader() = default;

void AudioClipLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  if (paths.empty()) {
    asset.reset();
    onComplete();
    return;
  }
  LoadClip(paths.front(), StreamingLoad(), WeakCallback([this, onComplete](Clip clip) {
             if (clip) {
               asset = std::move(clip);
             } else {
               asset.reset();
             }
             onComplete();
           }));
}

void AudioClipLoader::Release() {
  asset.reset();
  _stream.reset();
}

bool AudioClipLoader::IsWebAddress(std::string_view path) {
  return path.starts_with("http://") || path.starts_with("https://");
}

bool AudioClipLoader::StartsWithMagic(std::span<const std::byte> bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    if (bytes[i] != static_cast<std::byte>(magic[i])) return false;
  }
  return true;
}

AudioFormat AudioClipLoader::DetectFormat(std::span<const std::byte> bytes) {
  if (StartsWithMagic(bytes, "OggS")) return AudioFormat::OggVorbis;
  if (StartsWithMagic(bytes, "RIFF")) return AudioFormat::Wav;
  if (StartsWithMagic(bytes, "FORM")) return AudioFormat::Aiff;
  return AudioFormat::Mp3;
}

namespace {

platform::Routine FetchClip(std::string path, AudioClipLoader::LoadedCallback onLoaded) {
  auto request = std::make_shared<platform::WebRequest>("GET", path);
  request->Send();
  co_await request->Completion();
  AudioClipLoader::Clip clip;
  if (request->Succeeded()) {
    clip = platform::AudioClip::Decode(path, request->DownloadedBytes());
  } else {
    platform::Log::Warning("resources", "audio clip download failed: " + request->Error());
  }
  onLoaded(std::move(clip));
}

}  // namespace

void AudioClipLoader::LoadWithWebRequest(std::string path, LoadedCallback onLoaded) {
  if (!platform::RoutineRunner::Run(FetchClip(std::move(path), onLoaded))) onLoaded(nullptr);
}

void AudioClipLoader::LoadClip(std::string_view name, bool streaming, LoadedCallback onLoaded) {
  std::string localPath;
  if (!name.empty() && ResourceProvider::TryGetLocalPath(name, localPath) && !localPath.empty()) {
    if (IsWebAddress(localPath)) {
      LoadWithWebRequest(std::move(localPath), std::move(onLoaded));
      return;
    }
    if (streaming) {
      _stream.reset(std::fopen(localPath.c_str(), "rb"));
      if (!_stream) {
        onLoaded(nullptr);
        return;
      }
      std::array<std::byte, 4> head{};
      const size_t got = std::fread(head.data(), 1, head.size(), _stream.get());
      if (got < head.size() || std::fseek(_stream.get(), 0, SEEK_SET) != 0) {
        _stream.reset();
        onLoaded(nullptr);
        return;
      }
      // The decoder recognises the format from the data itself; the test above only guarantees
      // that there is something to recognise.
      (void)DetectFormat(head);
      // On failure the file stays held until Release, like a clip's file would.
      onLoaded(platform::AudioClip::OpenStream(std::string(name), _stream.get()));
      return;
    }
  }
  ResourceProvider::LoadData(name, [name = std::string(name), streaming,
                                    onLoaded = std::move(onLoaded)](std::optional<Bytes> bytes) {
    if (!bytes || bytes->empty()) {
      onLoaded(nullptr);
      return;
    }
    (void)DetectFormat(*bytes);
    Clip clip = streaming ? platform::AudioClip::OpenStream(name, std::move(*bytes))
                          : platform::AudioClip::Decode(name, *bytes);
    onLoaded(std::move(clip));
  });
}

}  // namespace resources
