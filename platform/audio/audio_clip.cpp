/*
 * Builds clips in three forms: samples decoded whole, encoded bytes to be decoded during playback,
 * and a live stream that another part feeds. Both encoded forms go through a SoundDecoder, which
 * validates the data before a clip is made, and the encoding found must match what the caller
 * expects. A factory that refuses its input returns null, so a clip that is handed out has its
 * channels, rate and length set. GetData reads back from the first two forms and gives nothing for
 * the third.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstring>

#include <sndfile.h>

#include "platform/audio/audio_decoder_internal.h"
#include "platform/audio/pushed_audio_stream.h"
#include "platform/log.h"

namespace platform {

namespace {

constexpr std::string_view Tag = "audio";
// A clip decoded whole beyond this (about half an hour of stereo at 48 kHz) should stream.
constexpr int64_t MaxDecodedSamples = int64_t{1} << 28;

void LogRefused(const std::string& name, const std::string& why) {
  Log::Warning(Tag, "cannot decode audio clip \"" + name + "\": " + why);
}

// Whether the decoder found what the caller expects.
bool IsExpected(AudioEncoding expected, int format) {
  // The format packs container and encoding into one integer, so each is masked out before
  // comparing. Ogg needs both tests, because the same container can also carry Opus or FLAC.
  const int container = format & SF_FORMAT_TYPEMASK;
  switch (expected) {
    case AudioEncoding::Any: return true;
    case AudioEncoding::OggVorbis: return container == SF_FORMAT_OGG && (format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    // WAVEX and RF64 are variants of WAV that libsndfile reports as containers of their own.
    case AudioEncoding::Wav: return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
    case AudioEncoding::Aiff: return container == SF_FORMAT_AIFF;
    case AudioEncoding::Mpeg: return container == SF_FORMAT_MPEG;
  }
  return false;
}

const char* NameOf(AudioEncoding encoding) {
  switch (encoding) {
    case AudioEncoding::Any: return "audio";
    case AudioEncoding::OggVorbis: return "Ogg Vorbis";
    case AudioEncoding::Wav: return "WAV";
    case AudioEncoding::Aiff: return "AIFF";
    case AudioEncoding::Mpeg: return "MPEG audio";
  }
  return "audio";
}

}  // namespace

AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::span<const std::byte> bytes,
                                             AudioEncoding expected) {
  // The view only borrows the bytes, which is enough because the decoder ends with this call and
  // the clip keeps decoded samples alone.
  audio::SoundDecoder decoder(audio::ByteSource::View(bytes));
  std::string error;
  if (!decoder.Open(error)) {
    LogRefused(name, error);
    return nullptr;
  }
  const audio::SoundInfo& info = decoder.Info();
  if (!IsExpected(expected, info.format)) {
    LogRefused(name, std::string("the data is not ") + NameOf(expected));
    return nullptr;
  }
  // Checked before the buffer is allocated. The limit counts single samples, not frames: stereo
  // reaches it at 134,217,728 frames, which is 1 GiB of floats.
  if (info.frames * info.channels > MaxDecodedSamples) {
    LogRefused(name, "too long to decode whole (" + std::to_string(info.frames) + " frames)");
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->_name = std::move(name);
  clip->_channels = info.channels;
  clip->_frequency = info.frequency;
  clip->_data.resize(static_cast<size_t>(info.frames * info.channels));
  int64_t got = decoder.Read(clip->_data.data(), info.frames);
  if (got < 0) {
    // The name has already been moved into the clip, so the message must take it from there.
    LogRefused(clip->_name, "the data is corrupt");
    return nullptr;
  }
  // The header may promise more than the data holds. If it says 1000 stereo frames and 900 arrive,
  // the buffer shrinks to 1800 floats and the length below becomes 900.
  if (got < info.frames) clip->_data.resize(static_cast<size_t>(got * info.channels));
  // Counts capacity rather than size, because shrinking a vector with resize keeps its memory.
  clip->_dataShare.Set(clip->_data.capacity() * sizeof(float));
  clip->_samples = got;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::OpenStream(std::string name, std::vector<std::byte> bytes,
                                                 AudioEncoding expected) {
  return OpenStreamOver(std::move(name), audio::ByteSource::Own(std::move(bytes)), expected);
}

std::shared_ptr<AudioClip> AudioClip::OpenStream(std::string name, std::FILE* file, AudioEncoding expected) {
  if (!file) {
    LogRefused(name, "no file");
    return nullptr;
  }
  // ftell gives the logical position of the FILE; the descriptor's own offset may already be
  // further on because stdio reads ahead. When the position cannot be told, the clip starts at the
  // beginning of the file.
  long start = std::ftell(file);
  std::string error;
  auto source = audio::ByteSource::File(fileno(file), start < 0 ? 0 : start, error);
  if (!source) {
    LogRefused(name, error);
    return nullptr;
  }
  return OpenStreamOver(std::move(name), std::move(source), expected);
}

std::shared_ptr<AudioClip> AudioClip::OpenStreamOver(std::string name, std::shared_ptr<const audio::ByteSource> source,
                                                     AudioEncoding expected) {
  // This decoder only probes the header and is dropped on return. It gets a copy of the pointer
  // because the clip takes over the source further down.
  audio::SoundDecoder decoder(source);
  std::string error;
  if (!decoder.Open(error)) {
    LogRefused(name, error);
    return nullptr;
  }
  if (!IsExpected(expected, decoder.Info().format)) {
    LogRefused(name, std::string("the data is not ") + NameOf(expected));
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->_name = std::move(name);
  clip->_channels = decoder.Info().channels;
  clip->_frequency = decoder.Info().frequency;
  // The length comes from the header and is not verified by decoding, unlike in Decode.
  clip->_samples = decoder.Info().frames;
  clip->_source = std::move(source);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromPushedStream(std::string name,
                                                      std::shared_ptr<audio::PushedAudioStream> stream) {
  if (!stream) return nullptr;
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->_name = std::move(name);
  clip->_channels = stream->Channels();
  clip->_frequency = stream->Frequency();
  // Open-ended: about three years of sound at 48 kHz.
  clip->_samples = int64_t{1} << 42;
  clip->_pushed = std::move(stream);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> samples) {
  // An empty sample vector passes, since 0 is a multiple of any channel count, and makes a clip of
  // zero frames. The channel test must come first, as it keeps the remainder from dividing by
  // zero.
  if (channels < 1 || channels > 8 || frequency < 1 || frequency > 384000 ||
      samples.size() % static_cast<size_t>(channels) != 0) {
    Log::Warning(Tag, "cannot make audio clip \"" + name + "\": " + std::to_string(samples.size()) +
                          " samples in " + std::to_string(channels) + " channels at " +
                          std::to_string(frequency) + " Hz");
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->_name = std::move(name);
  clip->_channels = channels;
  clip->_frequency = frequency;
  // Must be computed before the vector is moved away: 96,000 samples in 2 channels are 48,000
  // frames.
  clip->_samples = static_cast<int64_t>(samples.size()) / channels;
  clip->_data = std::move(samples);
  clip->_dataShare.Set(clip->_data.capacity() * sizeof(float));
  return clip;
}

int64_t AudioClip::GetData(std::span<float> destination, int64_t offsetFrames) const {
  if (_channels == 0 || offsetFrames < 0 || offsetFrames >= _samples || _pushed) return 0;
  // Limited by both the room and the remaining sound: 1000 floats of stereo hold 500 frames, but
  // from frame 900 of 1200 only 300 are left.
  int64_t frames = std::min<int64_t>(static_cast<int64_t>(destination.size()) / _channels, _samples - offsetFrames);
  if (!_source) {
    std::memcpy(destination.data(), _data.data() + offsetFrames * _channels,
                static_cast<size_t>(frames * _channels) * sizeof(float));
    return frames;
  }
  // Each call opens its own decoder, so it does not move the position of one that is playing the
  // same source. Repeated small reads of a stream therefore pay for opening and seeking every
  // time.
  audio::SoundDecoder decoder(_source);
  std::string error;
  if (!decoder.Open(error) || !decoder.Seek(offsetFrames)) return -1;
  int64_t done = 0;
  while (done < frames) {
    int64_t got = decoder.Read(destination.data() + done * _channels, frames - done);
    if (got < 0) return -1;
    // The data ended before the length in the header; the frames copied so far still count.
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace platform
