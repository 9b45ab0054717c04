/*
 * Connects game-side sound to the mixer: the main thread books voices and source slots, and sends
 * commands that the mixer carries out. StartVoice takes a free voice index and Poll gives it back
 * once the mixer releases it; until then the voice record keeps the clip and stream alive.
 * Streaming voices are also listed under `streamsMutex`, where the decoder thread, or ProduceAll
 * when offline, finds the readers to fill. Living systems form a chain through `_previous`, with
 * `current` at its head.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <SDL.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system_internal.h"
#include "platform/log.h"

namespace platform {

namespace {

constexpr std::string_view Tag = "audio";
AudioSystem* current = nullptr;

// `length` is in bytes and a stereo float frame takes 8, so 4096 bytes ask for 512 frames.
void Callback(void* user, Uint8* stream, int length) noexcept {
  static_cast<audio::MixCore*>(user)->Mix(reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

// The free lists are filled downwards because slots are taken from the back: index 0 goes out
// first.
AudioSystem::Impl::Impl(int frequency)
    : core(std::make_unique<audio::MixCore>(frequency)), mixer(&core->GroupGain(0)) {
  for (int i = audio::MaxVoices - 1; i >= 0; --i) freeVoices.push_back(static_cast<uint16_t>(i));
  for (int i = audio::MaxSources - 1; i >= 0; --i) freeSources.push_back(static_cast<uint16_t>(i));
  streams.reserve(audio::MaxVoices);
}

// The device closes first, which ends the callback that reads `core`; the decoder thread is joined
// before the members it uses are destroyed.
AudioSystem::Impl::~Impl() {
  if (device != 0) SDL_CloseAudioDevice(device);
  StopDecoderThread();
  if (sdlSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (sdlDirect) SDL_AudioQuit();
}

void AudioSystem::Impl::Poll() {
  uint16_t index = 0;
  while (core->TakeReleased(index)) {
    VoiceRecord& record = voices[index];
    if (record.stream) {
      // Unlisting stops further decoding. A decoder pass already under way holds its own
      // reference, so the reader lives until that pass ends.
      std::lock_guard lock(streamsMutex);
      std::erase(streams, record.stream);
    }
    record.stream.reset();
    record.clip.reset();
    int slot = record.source;
    record.source = -1;
    freeVoices.push_back(index);
    // The record is cleared and the index freed before the source hears of it, so a voice started
    // from that call would find the books in order.
    if (slot >= 0 && sources[static_cast<size_t>(slot)]) sources[static_cast<size_t>(slot)]->VoiceEnded(index);
  }
}

int AudioSystem::Impl::AddSource(AudioSource* source) {
  if (freeSources.empty()) {
    Log::Warning(Tag, "too many audio sources: this one stays silent");
    return -1;
  }
  int slot = freeSources.back();
  freeSources.pop_back();
  sources[static_cast<size_t>(slot)] = source;
  return slot;
}

void AudioSystem::Impl::RemoveSource(int slot) {
  audio::MixCommand command;
  command.type = audio::MixCommand::Type::StopSource;
  command.source = static_cast<uint16_t>(slot);
  (void)Send(command);
  sources[static_cast<size_t>(slot)] = nullptr;
  freeSources.push_back(static_cast<uint16_t>(slot));
}

// Offline, nothing drains the queue while this thread waits, so there is no retry. On false the
// mixer never gets the command, and StartVoice undoes its bookkeeping.
bool AudioSystem::Impl::Send(const audio::MixCommand& command) {
  if (core->Send(command)) return true;
  // The callback drains the queue every few milliseconds; wait a little for room.
  if (!offline) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (core->Send(command)) return true;
    }
  }
  Log::Error(Tag, "the mixer's command queue is full: a sound command was dropped");
  return false;
}

// The index is only looked at until Send succeeds, so an early return leaves the free list as it
// was. Poll runs first so that finished voices count as free.
int AudioSystem::Impl::StartVoice(int slot, const std::shared_ptr<AudioClip>& clip, bool main,
                                  int64_t position, float scale, bool loop, uint32_t voiceEpoch) {
  Poll();
  if (clip->Frequency() > core->Frequency() * audio::MaxRateRatio) {
    Log::Warning(Tag, "audio clip \"" + clip->Name() + "\" is at " + std::to_string(clip->Frequency()) +
                          " Hz, too high a rate to play at " + std::to_string(core->Frequency()) + " Hz");
    return -1;
  }
  if (freeVoices.empty()) {
    Log::Warning(Tag, "too many sounds at once: \"" + clip->Name() + "\" is not played");
    return -1;
  }
  int index = freeVoices.back();
  VoiceRecord& record = voices[static_cast<size_t>(index)];

  audio::MixCommand command;
  command.type = audio::MixCommand::Type::Start;
  command.main = main;
  command.voice = static_cast<uint16_t>(index);
  command.source = static_cast<uint16_t>(slot);
  command.epoch = voiceEpoch;
  command.scale = scale;
  command.position = std::clamp<int64_t>(position, 0, clip->Samples());
  command.channels = clip->Channels();
  command.length = clip->Samples();
  // Source frames per output frame in fixed point, with UnitStep as 1.0: a 24000 Hz clip in a
  // 48000 Hz mix steps by half of UnitStep.
  command.step = static_cast<uint64_t>(std::llround(static_cast<double>(clip->Frequency()) / core->Frequency() *
                                                    static_cast<double>(audio::UnitStep)));
  if (clip->Streaming()) {
    auto stream = clip->Pushed() ? std::make_shared<audio::StreamReader>(clip->Pushed())
                                 : std::make_shared<audio::StreamReader>(clip->Source());
    std::string error;
    // The stream starts a frame early, for the resampler (see MixCore::RestartStream).
    if (!stream->Open(error) || !stream->Start(std::max<int64_t>(0, command.position - 1))) {
      Log::Warning(Tag, "cannot stream audio clip \"" + clip->Name() + "\": " + (error.empty() ? "cannot seek" : error));
      return -1;
    }
    // The flag comes before the first decoding, so a clip that ends within those four blocks (at
    // most 4096 frames) already wraps.
    stream->SetLoop(loop);
    // Decoded a little ahead here, so that the first callback has sound.
    stream->Produce(4);
    // The mixer gets a bare pointer; `record.stream` owns the reader until Poll. Listing it comes
    // after the decoding above, because from then on the decoder thread is its producer.
    command.stream = stream.get();
    record.stream = stream;
    std::lock_guard lock(streamsMutex);
    streams.push_back(std::move(stream));
  } else {
    command.data = clip->Data().data();
  }
  if (!Send(command)) {
    if (record.stream) {
      std::lock_guard lock(streamsMutex);
      std::erase(streams, record.stream);
    }
    record.stream.reset();
    return -1;
  }
  freeVoices.pop_back();
  // The mixer may be playing already, with the caller's reference holding the clip. Poll runs on
  // this same thread, so it cannot see the record half filled.
  record.clip = clip;
  record.source = slot;
  // Lets the decoder fill the remaining blocks without sitting out its 10 ms wait.
  if (record.stream) wake.Notify();
  return index;
}

// Accepts the -1 of a failed StartVoice. Voices played from memory have no stream and are left
// alone.
void AudioSystem::Impl::SetStreamLoop(int voice, bool loop) {
  if (voice < 0) return;
  auto& stream = voices[static_cast<size_t>(voice)].stream;
  if (stream) {
    stream->SetLoop(loop);
    wake.Notify();
  }
}

// Copies the list under the lock and decodes outside it, so the lock is held briefly and the
// readers stay alive meanwhile.
void AudioSystem::Impl::ProduceAll() {
  std::vector<std::shared_ptr<audio::StreamReader>> work;
  {
    std::lock_guard lock(streamsMutex);
    work = streams;
  }
  for (auto& stream : work) stream->Produce();
}

void AudioSystem::Impl::DecoderLoop() {
  std::vector<std::shared_ptr<audio::StreamReader>> work;
  work.reserve(audio::MaxVoices);
  while (!stopDecoder.load(std::memory_order_acquire)) {
    wake.Wait(std::chrono::milliseconds(10));
    {
      std::lock_guard lock(streamsMutex);
      work.assign(streams.begin(), streams.end());
    }
    for (auto& stream : work) stream->Produce();
    // Drops the references before the next wait, so that a reader whose voice has ended is not
    // kept alive by this list. The reserved capacity stays.
    work.clear();
  }
}

bool AudioSystem::Impl::StartDecoderThread() {
  stopDecoder.store(false);
  try {
    decoder = std::thread([this] { DecoderLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Does nothing when the thread never started, as in an offline system. The flag is set before the
// wake-up, so the woken loop sees it.
void AudioSystem::Impl::StopDecoderThread() {
  if (!decoder.joinable()) return;
  stopDecoder.store(true, std::memory_order_release);
  wake.Notify();
  decoder.join();
}

AudioSystem::AudioSystem(std::unique_ptr<Impl> impl) : _impl(std::move(impl)), _previous(current) {
  current = this;
}

AudioSystem::~AudioSystem() {
  // Sources outlive no system: they go silent and find the next one when they play again.
  for (AudioSource* source : _impl->sources) {
    if (source) source->Detach();
  }
  _impl.reset();
  if (current == this) {
    current = _previous;
  } else {
    // Unlinks a system from the middle of the chain: with A, B, C made in that order, destroying B
    // leaves C pointing to A.
    for (AudioSystem* system = current; system; system = system->_previous) {
      if (system->_previous == this) {
        system->_previous = _previous;
        break;
      }
    }
  }
}

AudioSystem* AudioSystem::Current() { return current; }

std::unique_ptr<AudioSystem> AudioSystem::CreateOffline(int frequency) {
  return std::unique_ptr<AudioSystem>(new AudioSystem(std::make_unique<Impl>(std::clamp(frequency, 8000, 384000))));
}

std::unique_ptr<AudioSystem> AudioSystem::Open(const Options& options) {
  auto impl = std::make_unique<Impl>(std::clamp(options.frequency, 8000, 384000));
  impl->offline = false;

  // A driver asked for by the caller wins over SDL_AUDIODRIVER.
  if (!options.driver.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, options.driver.c_str(), SDL_HINT_OVERRIDE);
  impl->sdlSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // The override is needed only while SDL picks its driver; resetting it keeps it from affecting
  // later initialisations.
  if (!options.driver.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);

  SDL_AudioSpec wanted{};
  wanted.freq = impl->core->Frequency();
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = static_cast<Uint16>(std::clamp(options.bufferFrames, 64, 8192));
  wanted.callback = Callback;
  wanted.userdata = impl->core.get();
  SDL_AudioSpec obtained{};

  // With no changes allowed (the last 0), SDL converts to the hardware's format itself, so
  // Callback gets stereo float at the mixer's rate and `obtained` need not be read.
  if (impl->sdlSubsystem) impl->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (impl->device == 0) {
    // Copied at once, since later SDL calls can replace the error text.
    std::string why = SDL_GetError();
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Warning(Tag, "cannot open the audio device (" + std::string(driver ? driver : "no driver") + ": " + why +
                          "); playing into the dummy driver");
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0) {
      // If the subsystem was initialised, its count is still held and ~Impl releases it; only
      // otherwise does SDL_AudioQuit fall to ~Impl.
      impl->sdlDirect = !impl->sdlSubsystem;
      impl->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (impl->device == 0) {
      Log::Error(Tag, std::string("no audio output at all: ") + SDL_GetError());
      if (impl->sdlDirect) SDL_AudioQuit();
      // Keeps ~Impl, which runs on this return, from shutting audio down a second time.
      impl->sdlDirect = false;
      return nullptr;
    }
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  impl->driverName = driver ? driver : "unknown";
  impl->core->SetWake(&impl->wake);
  if (!impl->StartDecoderThread()) {
    Log::Error(Tag, "cannot start the audio decoder thread");
    return nullptr;
  }
  auto system = std::unique_ptr<AudioSystem>(new AudioSystem(std::move(impl)));
  // SDL opens devices paused, so the callback first runs here, once the wake and the decoder
  // thread are in place.
  SDL_PauseAudioDevice(system->_impl->device, 0);
  Log::Info(Tag, "audio output through " + system->_impl->driverName + " at " +
                     std::to_string(system->Frequency()) + " Hz");
  return system;
}

AudioMixer& AudioSystem::Mixer() { return _impl->mixer; }
int AudioSystem::Frequency() const { return _impl->core->Frequency(); }
const std::string& AudioSystem::DriverName() const { return _impl->driverName; }
bool AudioSystem::Offline() const { return _impl->offline; }

void AudioSystem::Render(std::span<float> stereo) {
  DecodeAhead();
  Mix(stereo);
}

void AudioSystem::DecodeAhead() {
  if (!_impl->offline) return;
  _impl->Poll();
  _impl->ProduceAll();
}

// 1024 floats make 512 frames. With a device this leaves the span untouched, as the callback does
// the mixing.
void AudioSystem::Mix(std::span<float> stereo) {
  if (!_impl->offline) return;
  _impl->core->Mix(stereo.data(), static_cast<int>(stereo.size() / 2));
  _impl->Poll();
}

AudioSystem::Stats AudioSystem::GetStats() const {
  return Stats{_impl->core->ActiveVoices(), _impl->core->Underruns()};
}

}  // namespace platform
