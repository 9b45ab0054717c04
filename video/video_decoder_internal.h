#pragma once

#include <array>
#include <memory>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;

namespace platform::audio {
class PushedAudioStream;
}

namespace video {

// Which inputs a source may open: files only for a path, encrypted transports for an address
// (plain http on this machine only), and the MP4 family of containers in both cases, so that a
// downloaded playlist or script cannot make the demuxer open other files or addresses.
struct InputPolicy {
  std::string protocols;
  std::string formats;
  static InputPolicy For(const std::string& source);
};

// Decodes one source on its own thread into a ring of three pictures, each held by reference
// in the decoder's own layout: nothing is converted or copied until the main thread shows it, so
// pictures that the clock has passed cost only their decoding. The thread fills free slots; the
// main thread takes ready ones and frees them.
class VideoDecoder : public std::enable_shared_from_this<VideoDecoder> {
 public:
  struct Slot {
    enum class State : uint8_t { Free, Writing, Ready, Reading };
    State state = State::Free;
    uint64_t sequence = 0;
    uint64_t epoch = 0;  // a rewind drops what an earlier epoch decoded
    double pts = 0.0;
    AVFrame* frame = nullptr;  // the picture while Ready or Reading
  };

  // Sound is converted to stereo float at `frequency` (0: no sound) and pushed into Sound(). At most this much
  // of it is held: half in the pushed ring, half waiting for room there.
  static constexpr double HeldSoundSeconds = 0.5;

  VideoDecoder(std::string source, bool loop, int frequency = 0);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Made with std::make_shared: its thread holds a share of it.
  void Start();
  void Stop();
  // Stops without waiting for the thread, which may be stuck in a library call: it lets go of
  // the decoder whenever it comes back.
  void Abandon();
  void RequestRewind();

  // Main thread. The ready slot to show at `time` (older ready slots are freed), or -1. With
  // `first`, the earliest ready slot whatever its time.
  int Take(double time, bool first);
  const Slot& SlotAt(int index) const { return _slots[static_cast<size_t>(index)]; }
  void Release(int index);
  // The earliest ready picture's time, or a negative value.
  double EarliestReady();

  // Once opened (Width() above 0): the sound of the clip, or null when it has none.
  std::shared_ptr<platform::audio::PushedAudioStream> Sound() const {
    return _opened.load() ? _sound : nullptr;
  }
  bool Opened() const { return _opened.load(); }
  int Width() const { return _width.load(); }
  int Height() const { return _height.load(); }
  // Set once, when the source cannot be played, or when the decoding thread ended without being
  // stopped (whatever ended it); read after HasError.
  bool HasError() const { return _failed.load(); }
  std::string Error();
  // Seconds since the decoding thread last came round its loop (it does every few milliseconds,
  // waiting or not): a long time means it is stuck inside the demuxer or the codec. 0 before Start.
  double SecondsSinceHeartbeat() const;

  // For tests: the next decoders started make `pictures` pictures, then their thread ends without
  // a word (Die) or hangs in place until stopped (Hang), as a broken library would.
  enum class TestFault : uint8_t { None, Die, Hang };
  static void SetTestFault(TestFault fault, int pictures);

 private:
  void Run();
  bool Open(std::string& error);
  void Decode();
  void Beat();
  void Fail(const std::string& message);
  bool OpenSound();
  void DecodeSound(bool flush);
  // Pushes what waits for room; true when nothing waits any more.
  bool FlushSound();
  void RestartSound();
  // Under the lock, after slots changed state.
  void CountReady();

  std::string _source;
  bool _loop;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::array<Slot, 3> _slots;
  uint64_t _nextSequence = 1;
  uint64_t _epoch = 0;
  bool _stop = false;
  bool _rewind = false;
  std::atomic<int> _readyCount{0};  // slots in Ready, read without the lock
  std::atomic<int> _width{0};
  std::atomic<int> _height{0};
  std::atomic<bool> _failed{false};
  std::atomic<bool> _opened{false};
  std::atomic<int64_t> _heartbeat{0};  // steady clock, nanoseconds
  int _frequency;
  std::shared_ptr<platform::audio::PushedAudioStream> _sound;
  std::vector<float> _pendingSound;  // stereo frames waiting for room in the ring
  std::string _error;

  struct Codec;
  Codec* _codec = nullptr;
};

}  // namespace video
