/*
 * Loads one audio clip, for the first of the given paths, and keeps it as the loader's asset.
 * LoadClip picks the road: a local path that is a web address is fetched by a routine, a local
 * file wanted for streaming is opened through _stream, and everything else comes as bytes from
 * ResourceProvider. The format is read from the leading bytes, except on the web road, which goes
 * by the extension. Failure on these roads is reported as a null clip through the same callback.
 */
#include "resources/audio_clip_loader.h"

#include <array>
#include <cctype>
#include <string>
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
  LoadClip(paths.front(), StreamingLoad(), WeakCallback<AudioClipLoader>([onComplete](AudioClipLoader& self, Clip clip) {
             if (clip) {
               // The asset is settled before onComplete runs, so whoever is told of completion can
               // already read it.
               self.asset = std::move(clip);
             } else {
               self.asset.reset();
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
  // The fallback for all other content, including fewer than four bytes; no MP3 signature is
  // checked.
  return AudioFormat::Mp3;
}

namespace {

platform::AudioEncoding EncodingOf(AudioFormat format) {
  switch (format) {
    case AudioFormat::OggVorbis: return platform::AudioEncoding::OggVorbis;
    case AudioFormat::Wav: return platform::AudioEncoding::Wav;
    case AudioFormat::Aiff: return platform::AudioEncoding::Aiff;
    case AudioFormat::Mp3: return platform::AudioEncoding::Mpeg;
  }
  return platform::AudioEncoding::Any;
}

// The web road goes by the address's extension, in lower case; none or another is Ogg Vorbis.
AudioFormat FormatOfExtension(std::string_view path) {
  // The last segment is cut out first so that a dot in a folder name does not count:
  // "/a.b/Song.WAV" gives "Song.WAV", then ".wav".
  const size_t slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  std::string extension(dot == std::string_view::npos ? std::string_view() : file.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".wav") return AudioFormat::Wav;
  if (extension == ".aiff") return AudioFormat::Aiff;
  if (extension == ".mp3") return AudioFormat::Mp3;
  return AudioFormat::OggVorbis;
}

// Parameters are taken by value because the coroutine lives on past the call; the copies sit in
// its frame across the wait.
platform::Routine FetchClip(std::string path, AudioFormat format, AudioClipLoader::LoadedCallback onLoaded) {
  auto request = std::make_shared<platform::WebRequest>("GET", path);
  request->Send();
  co_await request->Completion();
  AudioClipLoader::Clip clip;
  if (request->Succeeded()) clip = platform::AudioClip::Decode(path, request->DownloadedBytes(), EncodingOf(format));
  onLoaded(std::move(clip));
}

}  // namespace

void AudioClipLoader::LoadWithWebRequest(std::string path, LoadedCallback onLoaded) {
  if (!IsWebAddress(path) && !path.starts_with("file://")) path = "file://" + path;
  const AudioFormat format = FormatOfExtension(path);
  // onLoaded is copied into the routine, not moved, so it can still report null here when Run
  // returns false.
  if (!platform::RoutineRunner::Run(FetchClip(std::move(path), format, onLoaded))) onLoaded(nullptr);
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
      // Reading the head moved the position to byte 4; without the rewind the stream would begin
      // there. A file of under four bytes fails.
      if (got < head.size() || std::fseek(_stream.get(), 0, SEEK_SET) != 0) {
        _stream.reset();
        onLoaded(nullptr);
        return;
      }
      // On failure the file stays held until Release, like a clip's file would.
      onLoaded(platform::AudioClip::OpenStream(std::string(name), _stream.get(), EncodingOf(DetectFormat(head))));
      return;
    }
  }
  // Also reached for a local file that is not streamed. The name is copied because the view may
  // not outlive this call.
  ResourceProvider::LoadData(name, [name = std::string(name), streaming,
                                    onLoaded = std::move(onLoaded)](std::optional<Bytes> bytes) {
    if (!bytes || bytes->empty()) {
      onLoaded(nullptr);
      return;
    }
    // Worked out before the next statement, which moves the bytes away when streaming.
    const platform::AudioEncoding encoding = EncodingOf(DetectFormat(*bytes));
    Clip clip = streaming ? platform::AudioClip::OpenStream(name, std::move(*bytes), encoding)
                          : platform::AudioClip::Decode(name, *bytes, encoding);
    onLoaded(std::move(clip));
  });
}

}  // namespace resources
