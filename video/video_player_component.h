#pragma once

// The engine's own video player: decodes a clip with FFmpeg on a thread of its own, keeps at most
// three converted frames ahead, and shows the one that the playback clock has reached in a
// texture; frames the clock has passed are dropped without being uploaded. Control calls, the
// error event and the texture are the main thread's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/texture.h"
#include "video/planar_frame.h"

struct AVFrame;

namespace platform {
class AudioSource;
}

namespace video {

class FrameConverter;
class VideoDecoder;

class VideoPlayerComponent final : public platform::Component {
 public:
  using ErrorHandler = std::function<void(const std::string& message)>;
  // Seconds of playback; replaces the frame clock (tests, or a clock from the sound).
  using Clock = std::function<double()>;

  static constexpr int MaxSide = 4096;
  static constexpr int FramesAhead = 3;

  VideoPlayerComponent();
  ~VideoPlayerComponent() override;

  void Update() override;
  void OnDestroy() override;

  void SetPlayOnAwake(bool play) { _playOnAwake = play; }
  void SetSource(std::string source) { _source = std::move(source); }
  const std::string& Source() const { return _source; }
  void SetLooping(bool loop) { _looping = loop; }
  // Asks for the picture as its planes (before Prepare), for a draw that converts them itself.
  // Taken only with a context and for 8-bit 4:2:0 pictures; otherwise the output stays RGBA.
  void SetPlanarOutput(bool planar) { _planarWanted = planar; }
  void Prepare();
  bool IsPrepared() const { return _texture != nullptr; }
  // A StreamTexture (RGBA) with a GL context; without one a Texture2D (RGB24) that keeps its CPU copy.
  // With planes: the luma plane, a StreamTexture of one channel.
  platform::Texture* OutputTexture() const { return _texture.get(); }
  // The planes, when the picture is shown as planes; else null.
  const PlanarFrame* Planes() const { return _chroma[0] ? &_planes : nullptr; }

  void Play();
  void Pause();
  bool IsPlaying() const { return _playing; }
  // Only 0 (a rewind) is supported: the clips are played, not scrubbed.
  void SetTime(double seconds);
  double Time() const;
  void SetDirectAudioVolume(int track, float volume);
  float DirectAudioVolume(int track) const { return track == 0 ? _volume : 0.0f; }

  // An error ends the playback (no more pictures, the sound stopped) and is raised once: the
  // source cannot be played, the decoding thread ended, or it has not come round its loop for
  // StallSeconds (stuck in a library call; it is then given up on).
  static constexpr double DefaultStallSeconds = 15.0;
  void SetStallSeconds(double seconds) { _stallSeconds = seconds; }
  bool HasFailed() const { return _errorRaised; }
  int AddErrorHandler(ErrorHandler handler);
  void RemoveErrorHandler(int id);
  void SetClock(Clock clock) { _clock = std::move(clock); }

  // Frames shown so far (a new picture each).
  int64_t FramesShown() const { return _framesShown; }

 private:
  void ShowFrameAt(double time);
  void ResetOutput();
  bool CreateOutput(const AVFrame& frame);
  bool UploadPlanes(const AVFrame& frame);
  void StartSound();
  double ClockTime(float delta);
  void RaiseError(const std::string& message);
  void EndWithError(const std::string& message);

  std::string _source;
  bool _playOnAwake = false;
  bool _looping = false;
  bool _playing = false;
  float _volume = 1.0f;
  double _time = 0.0;
  Clock _clock;
  std::shared_ptr<VideoDecoder> _decoder;
  std::unique_ptr<platform::Texture> _texture;
  bool _gpu = false;  // frames go to the GPU as they are shown, with no CPU copy
  bool _planarWanted = false;
  std::unique_ptr<platform::Texture> _chroma[2];  // Cb and Cr, while shown as planes
  PlanarFrame _planes;
  std::unique_ptr<FrameConverter> _converter;
  std::vector<uint8_t> _rgb;  // without a context: the frame shown
  std::vector<std::pair<int, ErrorHandler>> _errorHandlers;
  int _nextHandler = 0;
  bool _errorRaised = false;
  double _stallSeconds = DefaultStallSeconds;
  int64_t _framesShown = 0;
  platform::AudioSource* _sound = nullptr;  // on this component's object
  bool _soundChecked = false;
  bool _soundStarted = false;
  double _lastSoundTime = -1.0;
};

}  // namespace video
