/*
 * Carries sound from a decoder or a pushed stream to a reader through a ring of fixed-size blocks.
 * One side fills blocks in Produce, and the other empties them with Pull after checking Available.
 * The counters _written and _read run on without being reduced, so their difference is the number
 * of filled blocks, and each side stores just its own counter. A seek raises a serial number, and
 * blocks stamped with another serial are thrown away unheard. Open must succeed before anything is
 * produced, since it sizes the storage.
 */
#include "platform/audio/audio_stream_internal.h"

#include <algorithm>

namespace platform::audio {

StreamReader::StreamReader(std::shared_ptr<const ByteSource> source) : _decoder(std::move(source)) {}

StreamReader::StreamReader(std::shared_ptr<PushedAudioStream> pushed)
    : _decoder(nullptr), _pushed(std::move(pushed)) {}

bool StreamReader::Open(std::string& error) {
  if (_pushed) {
    _channels = _pushed->Channels();
  } else {
    if (!_decoder.Open(error)) return false;
    _channels = _decoder.Info().channels;
  }
  _storage.assign(static_cast<size_t>(BlockFrames) * BlockCount * _channels, 0.0f);
  _storageShare.Set(_storage.capacity() * sizeof(float));
  // The blocks point into _storage, so it must not be resized after this.
  for (int i = 0; i < BlockCount; ++i) _blocks[i].data = _storage.data() + static_cast<size_t>(i) * BlockFrames * _channels;
  return true;
}

bool StreamReader::Start(int64_t frame) {
  _producerEnded = false;
  if (_pushed) return true;
  // A failed seek is remembered, and Produce then sends one empty block marked as the end, so the
  // reader finishes instead of waiting.
  _producerFailed = !_decoder.Seek(frame);
  return !_producerFailed;
}

bool StreamReader::ProducePushed(int maxBlocks) {
  bool produced = false;
  // A seek cannot move pushed sound: it goes on from where the producer is.
  _producerSerial = _requestSerial.load(std::memory_order_acquire);
  while (maxBlocks > 0 && !_producerEnded) {
    const uint32_t written = _written.load(std::memory_order_relaxed);
    if (written - _read.load(std::memory_order_acquire) >= static_cast<uint32_t>(BlockCount)) break;
    Block& block = _blocks[written % BlockCount];
    // Drained is asked before Pop, so a stream that drains only through this Pop has its end
    // marked on a later pass. That last block may hold no frames and exist just to carry the mark.
    const bool drained = _pushed->Drained();
    const int64_t got = _pushed->Pop(block.data, BlockFrames);
    // Partial blocks would cut the sound into slivers: wait for a whole one unless it ends.
    if (got == 0 && !drained) break;
    block.serial = _producerSerial;
    block.frames = static_cast<int32_t>(got);
    block.wrapped = false;
    block.end = drained && got < BlockFrames;
    if (block.end) _producerEnded = true;
    _written.store(written + 1, std::memory_order_release);
    produced = true;
    --maxBlocks;
  }
  return produced;
}

bool StreamReader::Produce(int maxBlocks) {
  if (_pushed) return ProducePushed(maxBlocks);
  bool decoded = false;
  while (maxBlocks > 0) {
    uint32_t serial = _requestSerial.load(std::memory_order_acquire);
    // The acquire load pairs with the release store in RequestSeek, so the frame read below is at
    // least as new as this serial. If a further seek slips in between, the next pass sees its
    // serial and seeks again.
    if (serial != _producerSerial) {
      _producerSerial = serial;
      _producerFailed = !_decoder.Seek(_requestFrame.load(std::memory_order_relaxed));
      _producerEnded = false;
      _wrapNext = false;
    }
    bool loop = _loop.load(std::memory_order_relaxed);
    if (_producerEnded) {
      // Looping was turned on after the end went out: go on from the start.
      if (!loop || _producerFailed || _decoder.Info().frames == 0 || !_decoder.Seek(0)) return decoded;
      _producerEnded = false;
      _wrapNext = true;
    }
    uint32_t written = _written.load(std::memory_order_relaxed);
    if (written - _read.load(std::memory_order_acquire) >= static_cast<uint32_t>(BlockCount)) return decoded;

    Block& block = _blocks[written % BlockCount];
    int64_t got = _producerFailed ? -1 : _decoder.Read(block.data, BlockFrames);
    if (got < 0) {
      _producerFailed = true;
      got = 0;
    }
    block.serial = _producerSerial;
    block.frames = static_cast<int32_t>(got);
    block.wrapped = _wrapNext;
    block.end = false;
    if (got < BlockFrames) {
      // A wrap that yields nothing would spin: end there.
      bool emptyWrap = _wrapNext && got == 0;
      // A short read means the clip's end. When looping, the block goes out unmarked and the next
      // one is flagged as wrapped: a clip of 2.5 blocks gives two full blocks, a half one, then a
      // wrapped full one. A clip of exactly two blocks sends an empty third block before the wrap.
      if (loop && !_producerFailed && !emptyWrap && _decoder.Info().frames > 0 && _decoder.Seek(0)) {
        _wrapNext = true;
      } else {
        block.end = true;
        _producerEnded = true;
        _wrapNext = false;
      }
    } else {
      _wrapNext = false;
    }
    // The release store hands the block over, so its samples and fields must all be written before
    // it.
    _written.store(written + 1, std::memory_order_release);
    decoded = true;
    --maxBlocks;
  }
  return decoded;
}

void StreamReader::RequestSeek(int64_t frame) {
  _requestFrame.store(frame, std::memory_order_relaxed);
  // The frame is stored before the serial that announces it. Raising _consumerSerial also makes
  // all queued blocks stale, and DropStale below frees their room for the producer.
  _requestSerial.store(++_consumerSerial, std::memory_order_release);
  _consumerOffset = 0;
  _consumerEnded = false;
  DropStale();
}

bool StreamReader::DropStale() {
  bool released = false;
  uint32_t read = _read.load(std::memory_order_relaxed);
  uint32_t written = _written.load(std::memory_order_acquire);
  while (read != written && _blocks[read % BlockCount].serial != _consumerSerial) {
    ++read;
    _consumerOffset = 0;
    released = true;
  }
  if (released) _read.store(read, std::memory_order_release);
  return released;
}

// True when Pull can deliver the frames without running dry, or when the sound ends within what is
// queued. Waiting for more would be pointless in the second case.
bool StreamReader::Available(int64_t frames, bool loop) {
  if (_consumerEnded) return true;
  DropStale();
  uint32_t read = _read.load(std::memory_order_relaxed);
  uint32_t written = _written.load(std::memory_order_acquire);
  int64_t sum = 0;
  for (uint32_t i = read; i != written; ++i) {
    const Block& block = _blocks[i % BlockCount];
    if (block.serial != _consumerSerial) continue;
    int32_t offset = i == read ? _consumerOffset : 0;
    // Looping was turned off after the wrap was decoded, so the sound ends before this block. A
    // wrapped block already begun has a nonzero offset and plays on.
    if (block.wrapped && offset == 0 && !loop) return true;
    sum += block.frames - offset;
    if (sum >= frames) return true;
    if (block.end && !loop) return true;
  }
  return false;
}

// Returns the number of real frames and fills the rest with silence: asked for 1000 with 600
// queued, it returns 600 and zeroes 400. It sets released when a block is freed and never clears
// it, so a caller can gather it over several calls.
int64_t StreamReader::Pull(float* stereo, int64_t frames, bool loop, bool& released) {
  int64_t done = 0;
  released |= DropStale();
  while (done < frames && !_consumerEnded) {
    uint32_t read = _read.load(std::memory_order_relaxed);
    if (read == _written.load(std::memory_order_acquire)) break;
    Block& block = _blocks[read % BlockCount];
    if (block.serial != _consumerSerial) {
      released |= DropStale();
      continue;
    }
    if (block.wrapped && _consumerOffset == 0 && !loop) {
      _consumerEnded = true;
      break;
    }
    int64_t take = std::min<int64_t>(block.frames - _consumerOffset, frames - done);
    const float* in = block.data + static_cast<size_t>(_consumerOffset) * _channels;
    float* out = stereo + done * 2;
    if (_channels == 1) {
      for (int64_t i = 0; i < take; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
      for (int64_t i = 0; i < take; ++i) {
        // With more than two channels, the first two are used and the others are skipped.
        out[2 * i] = in[i * _channels];
        out[2 * i + 1] = in[i * _channels + 1];
      }
    }
    done += take;
    _consumerOffset += static_cast<int32_t>(take);
    if (_consumerOffset == block.frames) {
      // The end mark is copied before _read moves on, because the producer may overwrite the block
      // from that moment.
      bool end = block.end;
      _consumerOffset = 0;
      _read.store(read + 1, std::memory_order_release);
      released = true;
      if (end && !loop) _consumerEnded = true;
    }
  }
  if (done < frames) std::fill(stereo + done * 2, stereo + frames * 2, 0.0f);
  return done;
}

}  // namespace platform::audio
