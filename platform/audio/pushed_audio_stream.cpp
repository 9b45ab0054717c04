/*
 * Carries interleaved float frames from one producer thread to one consumer through a fixed ring,
 * without locks. Push advances only `_written` and Pop only `_read`; both count frames past the
 * capacity, and the remainder gives the slot.
 */
#include "platform/audio/pushed_audio_stream.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

// Sizes below 1 become 1, so the remainder by `_capacity` never divides by zero.
PushedAudioStream::PushedAudioStream(int channels, int frequency, int capacityFrames)
    : _channels(std::max(1, channels)),
      _frequency(std::max(1, frequency)),
      _capacity(std::max(1, capacityFrames)),
      _ring(static_cast<size_t>(_capacity) * static_cast<size_t>(_channels)) {}

// For the producer. The acquire pairs with Pop's release, so a slot counts as free only after its
// samples were copied out. Capacity 1000, written 2300, read 1500: 200 free.
int64_t PushedAudioStream::FreeFrames() const {
  return _capacity - static_cast<int64_t>(_written.load(std::memory_order_relaxed) -
                                          _read.load(std::memory_order_acquire));
}

int64_t PushedAudioStream::Push(const float* interleaved, int64_t frames) {
  const uint64_t written = _written.load(std::memory_order_relaxed);
  const int64_t take = std::min(frames, FreeFrames());
  for (int64_t i = 0; i < take; ++i) {
    const size_t slot = static_cast<size_t>((written + static_cast<uint64_t>(i)) % static_cast<uint64_t>(_capacity));
    std::memcpy(&_ring[slot * static_cast<size_t>(_channels)], interleaved + i * _channels,
                sizeof(float) * static_cast<size_t>(_channels));
  }
  // Published after the copying, so the consumer never sees a count that covers unwritten samples.
  _written.store(written + static_cast<uint64_t>(take), std::memory_order_release);
  return take;
}

// Skipped frames still occupy the ring until the next Pop, so FreeFrames does not grow at once.
void PushedAudioStream::Reopen() {
  // The consumer skips everything written so far; the producer never moves the read side.
  _dropBefore.store(_written.load(std::memory_order_relaxed), std::memory_order_release);
  _finished.store(false, std::memory_order_release);
}

int64_t PushedAudioStream::Pop(float* interleaved, int64_t frames) {
  uint64_t read = _read.load(std::memory_order_relaxed);
  const uint64_t drop = _dropBefore.load(std::memory_order_acquire);
  if (read < drop) read = drop;
  // Loaded after `drop`, so it is at least as large and the difference cannot go negative.
  const uint64_t written = _written.load(std::memory_order_acquire);
  const int64_t take = std::min<int64_t>(frames, static_cast<int64_t>(written - read));
  for (int64_t i = 0; i < take; ++i) {
    const size_t slot = static_cast<size_t>((read + static_cast<uint64_t>(i)) % static_cast<uint64_t>(_capacity));
    std::memcpy(interleaved + i * _channels, &_ring[slot * static_cast<size_t>(_channels)],
                sizeof(float) * static_cast<size_t>(_channels));
  }
  // Stored even when nothing was taken, since a skip must reach the producer too.
  _read.store(read + static_cast<uint64_t>(take), std::memory_order_release);
  return take;
}

// The finished flag is read first: once it is seen, the frames pushed before Finish are counted in
// `_written`.
bool PushedAudioStream::Drained() const {
  return _finished.load(std::memory_order_acquire) &&
         _read.load(std::memory_order_acquire) >= _written.load(std::memory_order_acquire);
}

}  // namespace platform::audio
