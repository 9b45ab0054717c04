#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_decoder_internal.h"
#include "platform/audio/pushed_audio_stream.h"

namespace platform::audio {

// Decoded audio of one streaming voice, handed from a decoder to the audio thread through a ring
// of blocks. The producer side (Produce, SetLoop) runs on the decoder thread once the reader is
// shared, on the main thread before; the consumer side (RequestSeek, Available, Pull) on the
// audio thread. Neither side ever waits for the other.
//
// A seek asked by the consumer starts a new serial: blocks of older serials are dropped unread.
// The producer loops at the end of the stream while the loop flag is on, marking the first block
// after the wrap, so that a consumer that no longer loops can end there.
class StreamReader {
 public:
  static constexpr int BlockFrames = 1024;
  static constexpr int BlockCount = 16;

  explicit StreamReader(std::shared_ptr<const ByteSource> source);
  // Frames pushed by another thread instead of decoded: no seeking, no looping.
  explicit StreamReader(std::shared_ptr<PushedAudioStream> pushed);
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  bool Open(std::string& error);
  int Channels() const { return _channels; }

  // Producer. Positions the stream before it is shared.
  bool Start(int64_t frame);
  // Decodes into free blocks, at most `maxBlocks`; true when it decoded anything.
  bool Produce(int maxBlocks = BlockCount);
  void SetLoop(bool loop) { _loop.store(loop, std::memory_order_relaxed); }

  // Consumer.
  void RequestSeek(int64_t frame);
  // True when `frames` frames can be pulled now, or when the stream ends before them.
  bool Available(int64_t frames, bool loop);
  // Writes `frames` stereo frames (left, right) to `stereo`; past the end of the stream, zeros.
  // Returns how many frames came from the stream. Sets `released` when it freed a block.
  int64_t Pull(float* stereo, int64_t frames, bool loop, bool& released);
  bool Ended() const { return _consumerEnded; }

 private:
  struct Block {
    uint32_t serial = 0;
    int32_t frames = 0;
    bool end = false;      // no frames follow unless the stream loops after all
    bool wrapped = false;  // the first block after the producer looped
    float* data = nullptr;
  };

  bool DropStale();
  bool ProducePushed(int maxBlocks);

  SoundDecoder _decoder;
  std::shared_ptr<PushedAudioStream> _pushed;
  int _channels = 0;
  std::vector<float> _storage;
  MemoryShare _storageShare{MemoryKind::AudioBuffer, false};
  std::array<Block, BlockCount> _blocks{};
  alignas(64) std::atomic<uint32_t> _written{0};
  alignas(64) std::atomic<uint32_t> _read{0};
  std::atomic<uint32_t> _requestSerial{0};
  std::atomic<int64_t> _requestFrame{0};
  std::atomic<bool> _loop{false};

  // Producer state.
  uint32_t _producerSerial = 0;
  bool _producerEnded = false;
  bool _producerFailed = false;
  bool _wrapNext = false;

  // Consumer state.
  uint32_t _consumerSerial = 0;
  int32_t _consumerOffset = 0;  // frames already taken from the front block
  bool _consumerEnded = false;
};

}  // namespace platform::audio
