/*
 * Shows a clip in a texture: a VideoDecoder fills slots on its own thread, and Update, on the main
 * thread, takes the picture the clock has reached, uploads or converts it and gives the slot back.
 * Prepare must come first, since Update does nothing without a decoder. The first picture is shown
 * whether or not playback is on, and decides the output: three planes, RGBA on the GPU, or RGB24
 * on the CPU. An error stops Update until the next Prepare.
 */
#include "video/video_player_component.h"

#include <algorithm>
#include <span>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/game_object.h"
#include "platform/gles3/context.h"
#include "platform/stream_texture.h"
#include "platform/world.h"
#include "video/frame_converter.h"
#include "video/video_decoder_internal.h"

namespace video {

namespace {
// Pictures whose planes the draw can take as they are: 8-bit Y, Cb, Cr at half width and height.
bool IsPlanar420(const AVFrame& frame) {
  return (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P) && frame.data[0] &&
         frame.data[1] && frame.data[2] && frame.linesize[0] > 0 && frame.linesize[1] > 0 && frame.linesize[2] > 0;
}

// A picture further ahead than this is a leap in the clip's times: the clock follows it.
constexpr double MaxLead = 1.0;
}  // namespace

VideoPlayerComponent::VideoPlayerComponent() = default;

VideoPlayerComponent::~VideoPlayerComponent() {
  // The decoding thread holds its own share of the decoder, so dropping the pointer alone would
  // not end it. After OnDestroy the pointer is already null.
  if (_decoder) _decoder->Stop();
}

void VideoPlayerComponent::OnDestroy() {
  if (_sound) _sound->Stop();
  _sound = nullptr;
  if (_decoder) _decoder->Stop();
  _decoder.reset();
  ResetOutput();
}

void VideoPlayerComponent::Prepare() {
  if (_decoder) _decoder->Stop();
  ResetOutput();
  _errorRaised = false;
  _time = 0.0;
  platform::AudioSystem* audio = platform::AudioSystem::Current();
  // With a context, frames go as RGBA into a texture of the GPU's own layout (RGB24 would be
  // widened on the way, which costs more than the decoding); without one, they stay on the CPU
  // as RGB24 for whoever reads them.
  _gpu = platform::gles3::ContextCurrent();
  if (!_converter) _converter = std::make_unique<FrameConverter>();
  _decoder = std::make_shared<VideoDecoder>(_source, _looping, audio ? audio->Frequency() : 0);
  _soundChecked = _soundStarted = false;
  _decoder->Start();
  if (_playOnAwake) _playing = true;
}

void VideoPlayerComponent::Play() {
  _playing = true;
  if (_sound && _texture) StartSound();
}

void VideoPlayerComponent::Pause() {
  _playing = false;
  if (_sound && _soundStarted) _sound->Pause();
}

void VideoPlayerComponent::StartSound() {
  if (!_soundStarted) {
    _sound->Play();
    _soundStarted = true;
    // Playback times are not negative, so the first reading counts as a change and sets the clock,
    // even at 0.
    _lastSoundTime = -1.0;
  } else {
    _sound->UnPause();
  }
}

// Rewinds whatever value is passed. Marking the sound as not started makes the next StartSound
// play it from sample 0 instead of unpausing it.
void VideoPlayerComponent::SetTime(double seconds) {
  (void)seconds;
  _time = 0.0;
  if (_sound && _soundStarted) {
    _sound->Stop();
    _sound->SetTimeSamples(0);
    _soundStarted = false;
  }
  if (_decoder) _decoder->RequestRewind();
}

// The sound's time may stand still for several frames, so it is taken only when it changes, and
// frame time fills the gaps. When 1.00 is heard the clock is 1.00; 0.016 s later, with 1.00 still
// heard, it is 1.016; when 1.02 is heard it becomes 1.02.
double VideoPlayerComponent::ClockTime(float delta) {
  if (_clock) return _clock();
  // The frame clock carries the picture; the sound, while it plays on, sets it.
  _time += delta;
  if (_sound && _soundStarted && _sound->IsPlaying()) {
    const double heard = _sound->Time();
    if (heard != _lastSoundTime) {
      _lastSoundTime = heard;
      _time = heard;
    }
  }
  return _time;
}

double VideoPlayerComponent::Time() const { return _clock ? _clock() : _time; }

void VideoPlayerComponent::SetDirectAudioVolume(int track, float volume) {
  if (track != 0) return;
  _volume = std::clamp(volume, 0.0f, 1.0f);
  if (_sound) _sound->SetVolume(_volume);
}

int VideoPlayerComponent::AddErrorHandler(ErrorHandler handler) {
  _errorHandlers.emplace_back(_nextHandler, std::move(handler));
  return _nextHandler++;
}

void VideoPlayerComponent::RemoveErrorHandler(int id) {
  std::erase_if(_errorHandlers, [id](const auto& entry) { return entry.first == id; });
}

void VideoPlayerComponent::RaiseError(const std::string& message) {
  auto handlers = _errorHandlers;  // a handler may unsubscribe itself
  for (auto& [id, handler] : handlers) handler(message);
}

void VideoPlayerComponent::EndWithError(const std::string& message) {
  // Set before the handlers run, so that if one of them calls Prepare, its reset of the flag
  // stands.
  _errorRaised = true;
  _playing = false;
  if (_sound) _sound->Stop();
  RaiseError(message);
}

void VideoPlayerComponent::Update() {
  if (!_decoder || _errorRaised) return;
  // Asked before the heartbeat: a thread that has ended no longer beats, and would later be
  // reported as a stall instead of with its own message.
  if (_decoder->HasError()) return EndWithError(_decoder->Error());
  if (_decoder->SecondsSinceHeartbeat() > _stallSeconds) {
    // Stop could wait forever for a thread stuck in a library call; Abandon does not wait.
    _decoder->Abandon();
    return EndWithError("the video decoder stalled");
  }
  // Sound() is null until the decoder has opened, so asking earlier would take a clip with sound
  // for a silent one.
  if (!_soundChecked && _decoder->Opened()) {
    _soundChecked = true;
    if (auto stream = _decoder->Sound()) {
      _sound = Owner()->AddComponent<platform::AudioSource>();
      _sound->SetClip(platform::AudioClip::FromPushedStream(_source, std::move(stream)));
      _sound->SetVolume(_volume);
    }
  }
  // The clock does not advance until a picture exists, so a slow opening skips nothing, and the
  // sound starts together with the first picture.
  if (!_texture) {
    ShowFrameAt(0.0);
    if (_texture && _playing && _sound) StartSound();
    return;
  }
  if (!_playing) return;
  ShowFrameAt(ClockTime(GetWorld().Clock().DeltaTime()));
}

void VideoPlayerComponent::ResetOutput() {
  _texture.reset();
  _chroma[0].reset();
  _chroma[1].reset();
  _planes = PlanarFrame{};
}

bool VideoPlayerComponent::CreateOutput(const AVFrame& frame) {
  const int width = _decoder->Width();
  const int height = _decoder->Height();
  if (_gpu && _planarWanted && IsPlanar420(frame) && frame.width == width && frame.height == height) {
    using platform::StreamTexture;
    auto luma = StreamTexture::Create(width, height, StreamTexture::Channels::One);
    // Rounded up so that an odd last column or row keeps its chroma: 1919 by 1079 gives 960 by
    // 540.
    auto cb = StreamTexture::Create((width + 1) / 2, (height + 1) / 2, StreamTexture::Channels::One);
    auto cr = StreamTexture::Create((width + 1) / 2, (height + 1) / 2, StreamTexture::Channels::One);
    if (luma && cb && cr) {
      // Each chroma sample covers its two by two block, as FFmpeg's own conversion takes it;
      // blending neighbours would bleed colour across edges.
      cb->SetFilterMode(platform::FilterMode::Point);
      cr->SetFilterMode(platform::FilterMode::Point);
      // Moving the owners below leaves the textures where they are, so these pointers stay valid
      // until ResetOutput clears both.
      _planes.luma = luma.get();
      _planes.cb = cb.get();
      _planes.cr = cr.get();
      _planes.bt709 = frame.colorspace == AVCOL_SPC_BT709;
      _planes.fullRange = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
      _texture = std::move(luma);
      _chroma[0] = std::move(cb);
      _chroma[1] = std::move(cr);
      return true;
    }
  }
  if (_gpu)
    _texture = platform::StreamTexture::Create(width, height, platform::StreamTexture::Channels::Rgba);
  else
    _texture = platform::Texture2D::Create(width, height, platform::TextureFormat::RGB24);
  return _texture != nullptr;
}

bool VideoPlayerComponent::UploadPlanes(const AVFrame& frame) {
  auto* luma = static_cast<platform::StreamTexture*>(_texture.get());
  // A picture whose format or size differs from the first one's cannot go into these textures; it
  // is skipped and not counted as shown.
  if (!IsPlanar420(frame) || frame.width != luma->Width() || frame.height != luma->Height()) return false;
  auto* cb = static_cast<platform::StreamTexture*>(_chroma[0].get());
  auto* cr = static_cast<platform::StreamTexture*>(_chroma[1].get());
  return luma->Update(frame.data[0], frame.linesize[0]) && cb->Update(frame.data[1], frame.linesize[1]) &&
         cr->Update(frame.data[2], frame.linesize[2]);
}

void VideoPlayerComponent::ShowFrameAt(double time) {
  const bool first = !_texture;
  // With the clock at 2.0, an earliest picture at 2.9 is waited for, but one at 10.0 moves the
  // clock to 10.0. Started sound or an outside clock is not overruled this way.
  if (!first && !_clock && !(_sound && _soundStarted)) {
    const double earliest = _decoder->EarliestReady();
    if (earliest > time + MaxLead) _time = time = earliest;
  }
  const int index = _decoder->Take(time, first);
  if (index < 0) return;
  const VideoDecoder::Slot& slot = _decoder->SlotAt(index);
  if (first && CreateOutput(*slot.frame)) _texture->SetName(_source);
  if (_texture && _chroma[0]) {
    if (UploadPlanes(*slot.frame)) ++_framesShown;
  } else if (_texture && _gpu) {
    if (_converter->ToTexture(*slot.frame, *static_cast<platform::StreamTexture*>(_texture.get()))) ++_framesShown;
  } else if (_texture && _converter->ToRgb24(*slot.frame, _rgb)) {
    auto* texture = static_cast<platform::Texture2D*>(_texture.get());
    texture->LoadRawTextureData(std::as_bytes(std::span(_rgb)));
    texture->Apply(false);
    ++_framesShown;
  }
  // Reached on every path after a successful Take: a slot not given back would leave the decoder
  // one fewer to fill.
  _decoder->Release(index);
}

}  // namespace video
