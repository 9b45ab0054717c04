// Budgets: the mixer's callback for a 10 ms block of 32 playing sources (two of them streaming
// Ogg) costs a small fraction of real time on one core; decoding an Ogg Vorbis clip whole takes at
// most 1.1x libsndfile's own read loop over the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <sndfile.h>

#include "bench/common/process_cpu.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/world.h"

namespace {

using platform::AudioClip;
using platform::AudioSource;
using platform::AudioSystem;

struct Memory {
  std::vector<std::byte> bytes;
  sf_count_t offset = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->offset : Length(user);
  m->offset = base + offset;
  return m->offset;
}
sf_count_t Read(void* destination, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  count = std::max<sf_count_t>(0, std::min<sf_count_t>(count, Length(user) - m->offset));
  std::memcpy(destination, m->bytes.data() + m->offset, static_cast<size_t>(count));
  m->offset += count;
  return count;
}
sf_count_t Write(const void* source, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->offset + count > Length(user)) m->bytes.resize(static_cast<size_t>(m->offset + count));
  std::memcpy(m->bytes.data() + m->offset, source, static_cast<size_t>(count));
  m->offset += count;
  return count;
}
sf_count_t Tell(void* user) { return static_cast<Memory*>(user)->offset; }
SF_VIRTUAL_IO VirtualIo{Length, Seek, Read, Write, Tell};

// Ten seconds of a chord with a little noise, 44.1 kHz stereo, encoded as Ogg Vorbis.
const std::vector<std::byte>& OggBytes() {
  static const std::vector<std::byte> bytes = [] {
    Memory memory;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open_virtual(&VirtualIo, SFM_WRITE, &info, &memory);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    std::vector<float> samples(44100 * 2);
    for (int second = 0; second < 10; ++second) {
      for (int i = 0; i < 44100; ++i) {
        double t = second + i / 44100.0;
        float chord = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277 * t) +
                                         0.1 * std::sin(2 * M_PI * 330 * t));
        samples[2 * static_cast<size_t>(i)] = chord + noise(random);
        samples[2 * static_cast<size_t>(i) + 1] = chord + noise(random);
      }
      sf_writef_float(file, samples.data(), 44100);
    }
    sf_close(file);
    return memory.bytes;
  }();
  return bytes;
}

void BM_Mix32Sources(benchmark::State& state) {
  auto system = AudioSystem::CreateOffline(48000);
  platform::World world;
  std::vector<std::shared_ptr<AudioClip>> clips;
  for (int i = 0; i < 30; ++i) {
    // Half at the device rate, half resampled from 44.1 kHz; mono and stereo; a second or two each.
    int rate = i % 2 ? 44100 : 48000;
    int channels = i % 3 ? 2 : 1;
    std::vector<float> samples(static_cast<size_t>(rate) * static_cast<size_t>(channels) * (1 + i % 2));
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = 0.01f * static_cast<float>(std::sin(0.01 * static_cast<double>(k) * (i + 1)));
    clips.push_back(AudioClip::FromSamples("clip", channels, rate, std::move(samples)));
  }
  for (int i = 0; i < 2; ++i) clips.push_back(AudioClip::OpenStream("music", OggBytes()));
  for (auto& clip : clips) {
    auto* source = world.CreateObject("source")->AddComponent<AudioSource>();
    source->SetClip(clip);
    source->SetLoop(true);
    source->SetVolume(0.5f);
    source->Play();
  }
  std::vector<float> block(480 * 2);  // 10 ms
  system->Render(block);
  int64_t blocks = 0;
  double mixing = 0;
  for (auto _ : state) {
    // The decoder thread's share, kept out of the callback's time.
    if (blocks++ % 8 == 0) system->DecodeAhead();
    auto start = std::chrono::steady_clock::now();
    system->Mix(block);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(block.data());
    state.SetIterationTime(seconds);
    mixing += seconds;
  }
  state.counters["voices"] = system->GetStats().activeVoices;
  state.counters["underruns"] = static_cast<double>(system->GetStats().underruns);
  // Per cent of one core that the callback takes while it plays in real time.
  state.counters["percent_of_real_time"] = 100.0 * mixing / (static_cast<double>(state.iterations()) * 0.010);
}
BENCHMARK(BM_Mix32Sources)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DecodeOggClip(benchmark::State& state) {
  const auto& bytes = OggBytes();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    auto clip = AudioClip::Decode("music", bytes);
    benchmark::DoNotOptimize(clip->Data().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeOggClip)->Unit(benchmark::kMillisecond);

// libsndfile's own read loop over the same bytes, for comparison.
size_t SndfileReadLoop(const std::vector<std::byte>& bytes) {
  Memory memory{bytes, 0};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&VirtualIo, SFM_READ, &info, &memory);
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  sf_count_t done = 0;
  while (done < info.frames) {
    sf_count_t got = sf_readf_float(file, samples.data() + done * info.channels, std::min<sf_count_t>(4096, info.frames - done));
    if (got <= 0) break;
    done += got;
  }
  sf_close(file);
  benchmark::DoNotOptimize(samples.data());
  return samples.size();
}

void BM_SndfileReadLoop(benchmark::State& state) {
  const auto& bytes = OggBytes();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(SndfileReadLoop(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SndfileReadLoop)->Unit(benchmark::kMillisecond);

// Both in turn, so that a busy machine weighs on them alike; `ratio` is the decode's time over
// the read loop's (budget: 1.1).
void BM_DecodeOggClipVersusReadLoop(benchmark::State& state) {
  const auto& bytes = OggBytes();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto clip = AudioClip::Decode("music", bytes);
    benchmark::DoNotOptimize(clip->Data().data());
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SndfileReadLoop(bytes));
    auto end = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_DecodeOggClipVersusReadLoop)->Unit(benchmark::kMillisecond);

}  // namespace
