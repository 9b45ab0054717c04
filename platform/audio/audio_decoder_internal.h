#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/memory_tally.h"

namespace platform::audio {

// Encoded bytes a decoder reads: a buffer in memory or an open file. Immutable once made, so any
// number of decoders on any threads read it at once, each with its own cursor.
class ByteSource {
 public:
  // A view of bytes that someone else keeps alive for the life of every decoder on it.
  static std::shared_ptr<const ByteSource> View(std::span<const std::byte> bytes);
  static std::shared_ptr<const ByteSource> Own(std::vector<std::byte> bytes);
  // Takes its own descriptor for `fd`, reading from `start` to the end of the file.
  static std::shared_ptr<const ByteSource> File(int fd, int64_t start, std::string& error);

  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  int64_t Size() const { return _size; }
  // Reads up to `count` bytes at `offset`; returns how many arrived (0 at the end or on error).
  int64_t ReadAt(int64_t offset, void* destination, int64_t count) const;

 private:
  ByteSource() = default;

  std::vector<std::byte> _owned;
  MemoryShare _share{MemoryKind::AudioStream, false};  // of _owned
  const std::byte* _data = nullptr;
  int _fd = -1;
  int64_t _start = 0;
  int64_t _size = 0;
};

// Where one decoder reads in its ByteSource.
struct ByteCursor {
  const ByteSource* source = nullptr;
  int64_t offset = 0;
};

struct SoundInfo {
  int channels = 0;
  int frequency = 0;
  int64_t frames = 0;
  bool vorbis = false;  // libsndfile's Vorbis seek is not sample-exact: seek by decoding instead
  int format = 0;       // libsndfile's container and encoding (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)
};

// One libsndfile decoder over a ByteSource. Not thread-safe: one thread at a time.
class SoundDecoder {
 public:
  explicit SoundDecoder(std::shared_ptr<const ByteSource> source);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Opens and checks the stream. On failure `error` says why.
  bool Open(std::string& error);
  const SoundInfo& Info() const { return _info; }

  // Reads up to `frames` interleaved frames; fewer at the end. -1 on a decoding error.
  int64_t Read(float* destination, int64_t frames);
  // Moves to `frame` exactly; false when the decoder cannot get there.
  bool Seek(int64_t frame);
  int64_t Position() const { return _position; }

 private:
  std::shared_ptr<const ByteSource> _source;
  ByteCursor _cursor;
  void* _file = nullptr;  // SNDFILE*
  SoundInfo _info;
  int64_t _position = 0;
  std::vector<float> _discard;
};

}  // namespace platform::audio
