#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/memory_tally.h"

namespace platform {

namespace audio {
class ByteSource;
class PushedAudioStream;
}

// Sound for audio sources. An in-memory clip is decoded whole when it is made; a streaming clip
// keeps its encoded bytes (an open file, or a buffer it owns) and is decoded while it plays, on
// the audio system's decoder thread. Both know their length up front. Made and dropped on the
// main thread; shared (std::shared_ptr) by whoever loaded it and the sources playing it.
//
// Decoding goes through libsndfile: WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3, recognised from the
// data itself. Data that it cannot read gives no clip and a warning in the log.
// The encoding a caller expects; data of another gives no clip. Any: whatever the data is.
enum class AudioEncoding : uint8_t { Any, OggVorbis, Wav, Aiff, Mpeg };

class AudioClip {
 public:
  // Decodes `bytes` whole; the bytes are not kept.
  static std::shared_ptr<AudioClip> Decode(std::string name, std::span<const std::byte> bytes,
                                           AudioEncoding expected = AudioEncoding::Any);
  // A streaming clip over a buffer that it keeps.
  static std::shared_ptr<AudioClip> OpenStream(std::string name, std::vector<std::byte> bytes,
                                               AudioEncoding expected = AudioEncoding::Any);
  // A streaming clip over an open file, from its current position to its end. The clip takes its
  // own descriptor for the file: the caller may close `file` whenever it likes.
  static std::shared_ptr<AudioClip> OpenStream(std::string name, std::FILE* file,
                                               AudioEncoding expected = AudioEncoding::Any);
  // A streaming clip over frames that another thread pushes while it plays; its length is
  // open-ended, and it ends once the stream is finished and drained. Not seekable.
  static std::shared_ptr<AudioClip> FromPushedStream(std::string name,
                                                     std::shared_ptr<audio::PushedAudioStream> stream);
  // An in-memory clip of interleaved samples (generated sounds). None when the shape is wrong.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                std::vector<float> samples);

  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // Loaders name a clip after the resource path it came from.
  const std::string& Name() const { return _name; }
  int Channels() const { return _channels; }
  int Frequency() const { return _frequency; }
  // Length in sample frames (one sample per channel).
  int64_t Samples() const { return _samples; }
  double Length() const { return _frequency > 0 ? static_cast<double>(_samples) / _frequency : 0.0; }
  bool Streaming() const { return _source != nullptr || _pushed != nullptr; }

  // Copies interleaved frames from `offsetFrames` on into `destination` (its size a multiple of
  // Channels()); returns the frames copied, fewer at the end, -1 when a stream fails to decode.
  // A streaming clip decodes them on the calling thread.
  int64_t GetData(std::span<float> destination, int64_t offsetFrames) const;

  // In-memory clips: the decoded interleaved samples. Empty for streaming clips.
  std::span<const float> Data() const { return _data; }
  // Streaming clips: the encoded bytes. Null for in-memory clips.
  const std::shared_ptr<const audio::ByteSource>& Source() const { return _source; }
  // Pushed clips: the stream. Null for the others.
  const std::shared_ptr<audio::PushedAudioStream>& Pushed() const { return _pushed; }

 private:
  AudioClip() = default;
  static std::shared_ptr<AudioClip> OpenStreamOver(std::string name, std::shared_ptr<const audio::ByteSource> source,
                                                   AudioEncoding expected);

  std::string _name;
  int _channels = 0;
  int _frequency = 0;
  int64_t _samples = 0;
  std::vector<float> _data;
  MemoryShare _dataShare{MemoryKind::AudioDecoded, false};  // of _data
  std::shared_ptr<const audio::ByteSource> _source;
  std::shared_ptr<audio::PushedAudioStream> _pushed;
};

}  // namespace platform
