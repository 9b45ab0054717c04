/*
 * Mixes the active voices into one interleaved stereo buffer. Mix first applies the queued
 * commands, then works through the block in chunks and lets each voice add its sound, taken from
 * memory or from a decoded stream. A voice that must change rate is interpolated from a window of
 * input, and for streams the tail of that window is kept as history for the next chunk. After each
 * chunk a voice either publishes its position or is released, and the decoder is notified at most
 * once per block.
 */
#include "platform/audio/audio_mix_core_internal.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_stream_internal.h"

namespace platform::audio {

namespace {

// Largest input window one chunk can need: the frames the head crosses plus the four taps.
constexpr int64_t ScratchFrames = int64_t{ChunkFrames} * MaxRateRatio + 8;
// 2^-32, which turns the low 32 bits of a position into a fraction from 0 to 1.
constexpr float FracScale = 1.0f / 4294967296.0f;

// Adds frames of `in` (a frame every `stride` floats, right channel at `right`) to stereo `out`.
void MixDirect(const float* in, int stride, int right, float* out, int frames, float& gain,
               int& rampLeft, float rampStep, float rampTarget) {
  int i = 0;
  float g = gain;
  // The ramp may span several calls, so gain and frames left are written back for the next one. On
  // its last frame the gain is set to the exact target, which removes the rounding error of the
  // repeated additions.
  if (rampLeft > 0) {
    int ramp = std::min(rampLeft, frames);
    for (; i < ramp; ++i) {
      g += rampStep;
      out[2 * i] += in[i * stride] * g;
      out[2 * i + 1] += in[i * stride + right] * g;
    }
    rampLeft -= ramp;
    if (rampLeft == 0) g = rampTarget;
  }
  for (; i < frames; ++i) {
    out[2 * i] += in[i * stride] * g;
    out[2 * i + 1] += in[i * stride + right] * g;
  }
  gain = g;
}

template <int Stride, int Right>
void ResampleSpan(const float* in, int stride, float* out, int from, int to, uint64_t& position, uint64_t step,
                  float g) {
  // Stride 0 selects the stride passed at run time; other values fix it at compile time.
  const int s = Stride > 0 ? Stride : stride;
  const int right = Stride > 0 ? Right : (stride > 1 ? 1 : 0);
  for (int i = from; i < to; ++i) {
    // Positions are 32.32 fixed point: the high half counts whole frames and the low half is the
    // fraction. The extra 1 skips the look-behind frame at in[0], so x[-s] is valid from the first
    // output frame on.
    const float* x = in + (1 + (position >> 32)) * static_cast<uint64_t>(s);
    float t = static_cast<float>(static_cast<uint32_t>(position)) * FracScale;
    // Catmull-Rom weights of the four taps, shared by both channels, with the gain folded in.
    float t2 = t * t;
    float t3 = t2 * t;
    // The weights add up to the gain. At t = 0 only w0 counts and the input frame passes
    // unchanged; at t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625 times the gain.
    float wm1 = g * 0.5f * (2.0f * t2 - t3 - t);
    float w0 = g * 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    float w1 = g * 0.5f * (4.0f * t2 - 3.0f * t3 + t);
    float w2 = g * 0.5f * (t3 - t2);
    out[2 * i] += wm1 * x[-s] + w0 * x[0] + w1 * x[s] + w2 * x[2 * s];
    const float* r = x + right;
    out[2 * i + 1] += wm1 * r[-s] + w0 * r[0] + w1 * r[s] + w2 * r[2 * s];
    position += step;
  }
}

template <int Stride, int Right>
void ResampleFrames(const float* in, int stride, float* out, int frames, uint32_t frac, uint64_t step,
                    float& gain, int& rampLeft, float rampStep, float rampTarget) {
  uint64_t position = frac;
  int i = 0;
  float g = gain;
  // While the gain ramps, frames go one at a time because the gain is folded into the weights; the
  // remainder runs as one span with a constant gain.
  for (; i < frames && rampLeft > 0; ++i) {
    g += rampStep;
    if (--rampLeft == 0) g = rampTarget;
    ResampleSpan<Stride, Right>(in, stride, out, i, i + 1, position, step, g);
  }
  ResampleSpan<Stride, Right>(in, stride, out, i, frames, position, step, g);
  gain = g;
}

// Resamples with four-point Hermite interpolation. `in` starts one frame before the head, which
// sits `frac` (32-bit fraction) past in[1].
void MixResampled(const float* in, int stride, int right, float* out, int frames, uint32_t frac,
                  uint64_t step, float& gain, int& rampLeft, float rampStep, float rampTarget) {
  // Picks a version with a fixed stride for stereo and mono. Other layouts take the general one,
  // which plays the first two channels.
  if (stride == 2 && right == 1) {
    ResampleFrames<2, 1>(in, stride, out, frames, frac, step, gain, rampLeft, rampStep, rampTarget);
  } else if (stride == 1) {
    ResampleFrames<1, 0>(in, stride, out, frames, frac, step, gain, rampLeft, rampStep, rampTarget);
  } else {
    ResampleFrames<0, 0>(in, stride, out, frames, frac, step, gain, rampLeft, rampStep, rampTarget);
  }
}

}  // namespace

MixCore::MixCore(int frequency) : _frequency(frequency), _scratch(static_cast<size_t>(ScratchFrames) * 2) {
  for (auto& gain : _groupGains) gain.store(1.0f, std::memory_order_relaxed);
}

void MixCore::Mix(float* out, int frames) noexcept {
  // Voices add to the buffer, so it must start silent.
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  // The queue is emptied before any sound is mixed, so a command takes effect at the start of the
  // block.
  MixCommand command;
  while (_commands.Pop(command)) Apply(command);

  for (int done = 0; done < frames;) {
    int chunk = std::min(ChunkFrames, frames - done);
    for (int i = 0; i < MaxVoices; ++i) {
      Voice& voice = _voices[static_cast<size_t>(i)];
      if (!voice.active) continue;
      // False means that the voice has finished, and its slot is given back at once. A paused or
      // starved voice returns true and keeps its slot.
      if (MixVoice(voice, out + static_cast<size_t>(done) * 2, chunk)) {
        Publish(i, voice);
      } else {
        Release(i);
      }
    }
    done += chunk;
  }
  // Clamped only after all voices are summed: 0.8 and 0.7 add up to 1.5 and come out as 1, while
  // 1.5 and -0.7 still give 0.8.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  if (_wakeDecoder && _wake) _wake->Notify();
  _wakeDecoder = false;
}

void MixCore::Apply(const MixCommand& command) {
  switch (command.type) {
    case MixCommand::Type::Start: {
      Voice& voice = _voices[command.voice];
      // Resets gain, ramp, fraction and wrap state left by the previous user of the slot.
      voice = Voice{};
      voice.active = true;
      voice.main = command.main;
      voice.source = command.source;
      voice.epoch = command.epoch;
      voice.scale = command.scale;
      voice.data = command.data;
      voice.stream = command.stream;
      voice.channels = command.channels;
      voice.length = command.length;
      voice.step = command.step;
      voice.index = std::clamp<int64_t>(command.position, 0, command.length);
      // Reads the start index, so it must follow the line above.
      RestartStream(voice);
      Publish(command.voice, voice);
      _activeVoices.fetch_add(1, std::memory_order_relaxed);
      break;
    }
    case MixCommand::Type::StopVoice:
      // Releasing an idle voice would lower the active count twice and hand its slot back twice.
      if (_voices[command.voice].active) Release(command.voice);
      break;
    case MixCommand::Type::StopSource:
      for (int i = 0; i < MaxVoices; ++i) {
        if (_voices[static_cast<size_t>(i)].active && _voices[static_cast<size_t>(i)].source == command.source) Release(i);
      }
      break;
    case MixCommand::Type::Seek: {
      Voice& voice = _voices[command.voice];
      if (!voice.active) break;
      voice.epoch = command.epoch;
      voice.index = std::clamp<int64_t>(command.position, 0, voice.length);
      voice.frac = 0;
      voice.wrapped = false;
      if (voice.stream) {
        // Asks for one frame before the new head, matching the counters that RestartStream sets: a
        // seek to 1000 makes the decoder start at 999.
        voice.stream->RequestSeek(std::max<int64_t>(0, voice.index - 1));
        RestartStream(voice);
        _wakeDecoder = true;
      }
      Publish(command.voice, voice);
      break;
    }
  }
}

void MixCore::RestartStream(Voice& voice) {
  // The decoder starts one frame before the head, for the interpolation; at the clip's start
  // that frame is silence.
  voice.history.fill(0.0f);
  voice.historyCount = voice.index > 0 ? 0 : 1;
  voice.pulled = 0;
  // pulled and consumed both count from the first frame the decoder delivers. If that is the frame
  // before the head, the head is already at 1; at the clip's start it is at 0.
  voice.consumed = voice.index > 0 ? 1 : 0;
  // Means that the end has not been seen yet.
  voice.streamEnd = INT64_MAX;
}

void MixCore::Release(int index) {
  _voices[static_cast<size_t>(index)].active = false;
  _activeVoices.fetch_sub(1, std::memory_order_relaxed);
  // Never full: it holds more slots than there are voices.
  (void)_released.Push(static_cast<uint16_t>(index));
}

void MixCore::Publish(int index, const Voice& voice) {
  // Epoch and index go out in one atomic value, so a reader cannot pair a position with the epoch
  // of another seek.
  _feedback[static_cast<size_t>(index)].store(PackFeedback(voice.epoch, voice.index), std::memory_order_release);
}

const float* MixCore::GatherMemory(const Voice& voice, int64_t start, int64_t count, bool loop) {
  float* out = _scratch.data();
  const int channels = voice.channels;
  const int right = channels > 1 ? 1 : 0;
  for (int64_t i = 0; i < count; ++i) {
    int64_t frame = start + i;
    // Before the first wrap the frame ahead of the start is silence; afterwards it is the clip's
    // last frame. With length 100, frame -1 becomes 99 and frame 101 becomes 1. The remainder of a
    // negative number is negative in C++, hence the correction.
    if (loop && voice.length > 0 && (frame >= 0 || voice.wrapped)) {
      frame %= voice.length;
      if (frame < 0) frame += voice.length;
    }
    if (frame < 0 || frame >= voice.length) {
      out[2 * i] = out[2 * i + 1] = 0.0f;
    } else {
      const float* in = voice.data + frame * channels;
      out[2 * i] = in[0];
      out[2 * i + 1] = in[right];
    }
  }
  return out;
}

bool MixCore::MixVoice(Voice& voice, float* out, int frames) {
  const SourceShared& source = _sources[voice.source];
  if (source.paused.load(std::memory_order_relaxed)) return true;
  const bool loop = voice.main && source.loop.load(std::memory_order_relaxed);
  // Only voices in memory are tested here; a stream's end is judged after its frames are mixed.
  if (voice.stream == nullptr && !loop && voice.index >= voice.length) return false;

  float target = source.volume.load(std::memory_order_relaxed) *
                 _groupGains[source.group.load(std::memory_order_relaxed) % MaxGroups].load(std::memory_order_relaxed) *
                 voice.scale;
  // The first chunk starts at the full target gain. Later changes ramp from the current gain, and
  // comparing with the ramp's target rather than the gain keeps a running ramp from being
  // restarted every chunk.
  if (!voice.started) {
    voice.gain = voice.rampTarget = target;
    voice.started = true;
  } else if (target != voice.rampTarget) {
    voice.rampTarget = target;
    voice.rampLeft = RampFrames;
    voice.rampStep = (target - voice.gain) / static_cast<float>(RampFrames);
  }

  const bool resample = voice.step != UnitStep;
  // Interpolation reads from one frame before a position to two after it. For 4 output frames at a
  // ratio of 1.5 from fraction 0, the last position is 4.5, so the window needs 4 + 4 = 8 input
  // frames.
  const int lookBehind = resample ? 1 : 0;
  // Input frames the chunk reads, from one before the head (when resampling) on.
  const int64_t count = resample ? static_cast<int64_t>((voice.frac + (static_cast<uint64_t>(frames) - 1) * voice.step) >> 32) + 4
                                 : frames;
  const float* in = nullptr;
  int stride = 2;
  int right = 1;

  if (voice.stream) {
    // The window starts `lookBehind` frames before the head. Frames before the pull cursor come
    // from the history; a head that ran past the cursor (a high rate ratio) skips frames first.
    int64_t fromHistory = voice.pulled - voice.consumed + lookBehind;
    // At unit step after a seek, pulled is 0, consumed 1 and lookBehind 0, so the one look-behind
    // frame is skipped. At a ratio of 8 the head ends up beyond the window, and 4 frames are
    // skipped.
    const int64_t skip = std::max<int64_t>(0, -fromHistory);
    fromHistory = std::max<int64_t>(0, fromHistory);
    const int64_t fresh = count - fromHistory;
    // Tested before anything is pulled or counted, so a starved voice stays silent for this chunk
    // and later resumes at the same frame.
    if (!voice.stream->Available(skip + fresh, loop)) {
      _underruns.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
    float* window = _scratch.data();
    bool released = false;
    if (skip > 0) {
      // The skipped frames land in the window only to be overwritten below.
      int64_t real = voice.stream->Pull(window, skip, loop, released);
      if (real < skip && voice.streamEnd == INT64_MAX) voice.streamEnd = voice.pulled + real;
      voice.pulled += skip;
    }
    std::memcpy(window, voice.history.data() + (voice.historyCount - fromHistory) * 2,
                static_cast<size_t>(fromHistory) * 2 * sizeof(float));
    int64_t real = voice.stream->Pull(window + fromHistory * 2, fresh, loop, released);
    _wakeDecoder |= released;
    // Only the first short pull fixes the end: if 300 of 512 frames arrive with pulled at 5000, it
    // lies at 5300. pulled still grows by the full request, so it stays aligned with the window.
    if (real < fresh && voice.streamEnd == INT64_MAX) voice.streamEnd = voice.pulled + real;
    voice.pulled += fresh;
    in = window;
  } else {
    const int64_t start = voice.index - lookBehind;
    // A window wholly inside the clip is read in place. For length 1000, start 990 and 20 frames
    // it would overrun, so the frames are gathered into scratch with wrapping or silence.
    if (start >= 0 && start + count <= voice.length) {
      in = voice.data + start * voice.channels;
      stride = voice.channels;
      right = voice.channels > 1 ? 1 : 0;
    } else {
      in = GatherMemory(voice, start, count, loop);
    }
  }

  int64_t advance = frames;
  if (resample) {
    MixResampled(in, stride, right, out, frames, voice.frac, voice.step, voice.gain, voice.rampLeft,
                 voice.rampStep, voice.rampTarget);
    // The fraction carries over, so the pitch does not drift between chunks: 3 frames at 1.5 from
    // 0 reach 4.5, which advances 4 frames and keeps a half.
    uint64_t position = voice.frac + static_cast<uint64_t>(frames) * voice.step;
    advance = static_cast<int64_t>(position >> 32);
    voice.frac = static_cast<uint32_t>(position);
  } else {
    MixDirect(in, stride, right, out, frames, voice.gain, voice.rampLeft, voice.rampStep, voice.rampTarget);
  }

  voice.index += advance;
  if (loop && voice.length > 0 && voice.index >= voice.length) {
    // A remainder rather than one subtraction, because a chunk can cross a very short loop several
    // times.
    voice.index %= voice.length;
    voice.wrapped = true;
  }
  if (voice.stream) {
    // Unlike index, this count does not wrap in a loop, so it stays comparable with pulled and
    // streamEnd.
    voice.consumed += advance;
    // Keep the frames from one before the new head to the end of the window.
    const int64_t keep = std::max<int64_t>(0, count - advance);
    // With 8 frames in the window and an advance of 6, the last 2 are kept; they begin one frame
    // before the new head.
    voice.historyCount = static_cast<int>(keep);
    std::memcpy(voice.history.data(), in + (count - keep) * 2, static_cast<size_t>(keep) * 2 * sizeof(float));
    if (voice.consumed >= voice.streamEnd) return false;
  }
  return loop || voice.index < voice.length;
}

}  // namespace platform::audio
