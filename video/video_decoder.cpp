/*
 * Decodes a video on a thread of its own and hands pictures to the main thread through a fixed set
 * of slots. A slot goes from Free to Writing, Ready, Reading and back to Free; states change under
 * the mutex, while the picture in a Writing slot is replaced outside it. Sound is resampled, waits
 * in a pending buffer and is pushed to an audio stream as room appears. Rewinds and stops are
 * flags that the thread looks for between steps, and an epoch number tells pictures from before a
 * rewind from later ones. Errors are kept as a text and a flag for the main thread to poll.
 */
#include "video/video_decoder_internal.h"

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <thread>

#include "platform/audio/pushed_audio_stream.h"

#include "video/video_player_component.h"

namespace video {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Cuts the host out of the address and compares it whole: `localhost:8080/a.mp4` after the scheme
// gives `localhost`, while a longer name that merely begins so does not match.
bool IsLoopbackAddress(const std::string& address) {
  const size_t start = address.find("://");
  if (start == std::string::npos) return false;
  std::string host = address.substr(start + 3);
  // The path and query go first, so that an '@' or ':' in them is not taken for part of the host.
  host = host.substr(0, host.find_first_of("/?#"));
  const size_t at = host.rfind('@');
  if (at != std::string::npos) return false;  // credentials in an address: not ours
  // An IPv6 host holds colons itself, so it is cut after its bracket and not at the first colon.
  if (host.starts_with("[")) host = host.substr(0, host.find(']') + 1);
  else host = host.substr(0, host.find(':'));
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The steady clock does not jump when the system time is set, which would look like a stalled
// thread.
int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Microseconds a network read or connection may wait before it fails (the decoder's watchdog
// allows longer, so that a slow server is reported as the transport's error).
constexpr const char* NetworkTimeoutMicroseconds = "10000000";

std::atomic<VideoDecoder::TestFault> testFault{VideoDecoder::TestFault::None};
std::atomic<int> testFaultPictures{0};

}  // namespace

void VideoDecoder::SetTestFault(TestFault fault, int pictures) {
  // The count is stored before the fault: Decode loads them in the opposite order, so a thread
  // that sees a new fault also sees its count.
  testFaultPictures.store(pictures);
  testFault.store(fault);
}

// Gives Open the lists of what FFmpeg may use for this source. An empty protocol list means that
// the source is refused.
InputPolicy InputPolicy::For(const std::string& source) {
  InputPolicy policy;
  policy.formats = "mov,mp4,m4a,3gp,3g2,mj2";
  // FFmpeg checks the layers beneath https against the same list, so tls and tcp have to be named
  // too.
  if (source.starts_with("https://")) policy.protocols = "https,tls,tcp";
  else if (source.starts_with("http://")) policy.protocols = IsLoopbackAddress(source) ? "http,tcp" : "";
  else policy.protocols = "file";
  return policy;
}

// Open creates this on the decoding thread, which alone works with it; the decoder's destructor
// deletes it once that thread no longer needs it.
struct VideoDecoder::Codec {
  AVFormatContext* format = nullptr;
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  double timeBase = 0.0;
  // Stands when the stream reports no average frame rate.
  double frameDuration = 1.0 / 30.0;
  // Negative means that no picture has come since the start or the last rewind.
  double lastPts = -1.0;
  int soundStream = -1;
  AVCodecContext* sound = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* soundFrame = nullptr;
  std::vector<float> converted;
  // Added to the file's time stamps, so that times keep rising when the video loops.
  double loopOffset = 0.0;
  int64_t decoded = 0;

  ~Codec() {
    av_frame_free(&soundFrame);
    swr_free(&resampler);
    avcodec_free_context(&sound);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
  }
};

VideoDecoder::VideoDecoder(std::string source, bool loop, int frequency)
    : _source(std::move(source)), _loop(loop), _frequency(frequency) {}

// The running thread holds a share of the decoder, so Stop or Abandon has to be called before the
// owner lets go. After Abandon this may run on the decoding thread itself; the thread is detached
// by then, so Stop does not try to join it.
VideoDecoder::~VideoDecoder() {
  Stop();
  for (Slot& slot : _slots) av_frame_free(&slot.frame);
  delete _codec;
}

void VideoDecoder::Start() {
  // Our own log line says what went wrong; FFmpeg's chatter would repeat it on stderr.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
  // Done before the thread exists, so both threads find the frames in place. The decoder must be
  // owned by a shared_ptr, as shared_from_this below requires it.
  for (Slot& slot : _slots)
    if (!slot.frame) slot.frame = av_frame_alloc();
  // The first beat is given here, so that time spent opening the source already counts.
  Beat();
  // The thread keeps a share: a decoder given up on stays valid until its thread returns.
  _thread = std::thread([self = shared_from_this()] { self->Run(); });
}

void VideoDecoder::Beat() { _heartbeat.store(SteadyNanoseconds()); }

double VideoDecoder::SecondsSinceHeartbeat() const {
  const int64_t last = _heartbeat.load();
  // Before the first beat, and after a failure that has its own message, no stall is reported.
  if (last == 0 || _failed.load()) return 0.0;
  return static_cast<double>(SteadyNanoseconds() - last) * 1e-9;
}

// The flag is set under the mutex, so the thread cannot miss it between testing its condition and
// going to sleep. The join lasts until a running FFmpeg call returns.
void VideoDecoder::Stop() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

// Signals like Stop but does not wait, for a thread that may be stuck in a call.
void VideoDecoder::Abandon() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.detach();
}

// Ready pictures are freed at once. One being read stays with its reader, and one being written
// still gets the old epoch, by which Take recognises and drops it.
void VideoDecoder::RequestRewind() {
  {
    std::lock_guard lock(_mutex);
    _rewind = true;
    ++_epoch;
    for (Slot& slot : _slots)
      if (slot.state == Slot::State::Ready) slot.state = Slot::State::Free;
    CountReady();
  }
  _wake.notify_all();
}

std::string VideoDecoder::Error() {
  std::lock_guard lock(_mutex);
  return _error;
}

void VideoDecoder::Fail(const std::string& message) {
  {
    std::lock_guard lock(_mutex);
    // The text is stored before the flag, so whoever sees the failure also finds its message.
    _error = message;
  }
  _failed.store(true);
}

// Call with the mutex held. The count lets Take and EarliestReady return without the lock when
// nothing is ready.
void VideoDecoder::CountReady() {
  _readyCount.store(static_cast<int>(std::count_if(_slots.begin(), _slots.end(),
                                                   [](const Slot& s) { return s.state == Slot::State::Ready; })),
                    std::memory_order_release);
}

// With `first` the oldest picture is taken whatever its time, else the newest one that is due.
// With 0.00, 0.03 and 0.07 ready and a time of 0.05, it takes 0.03, frees 0.00 and keeps 0.07. The
// slot stays with the caller until Release; -1 means there is none.
int VideoDecoder::Take(double time, bool first) {
  // Polled every frame, and in a tight loop by a caller that waits: while nothing is ready the
  // decoding thread is not made to wait for the lock.
  if (_readyCount.load(std::memory_order_acquire) == 0) return -1;
  std::lock_guard lock(_mutex);
  // Pictures decoded before a rewind that the decoder has only now made are not shown.
  for (Slot& slot : _slots)
    if (slot.state == Slot::State::Ready && slot.epoch != _epoch) slot.state = Slot::State::Free;
  int best = -1;
  for (int i = 0; i < static_cast<int>(_slots.size()); ++i) {
    const Slot& slot = _slots[static_cast<size_t>(i)];
    if (slot.state != Slot::State::Ready) continue;
    if (first) {
      if (best < 0 || slot.sequence < _slots[static_cast<size_t>(best)].sequence) best = i;
    } else if (slot.pts <= time && (best < 0 || slot.sequence > _slots[static_cast<size_t>(best)].sequence)) {
      best = i;
    }
  }
  if (best < 0) {
    CountReady();
    return -1;
  }
  const uint64_t chosen = _slots[static_cast<size_t>(best)].sequence;
  for (Slot& slot : _slots)
    if (slot.state == Slot::State::Ready && slot.sequence < chosen) slot.state = Slot::State::Free;
  _slots[static_cast<size_t>(best)].state = Slot::State::Reading;
  CountReady();
  _wake.notify_all();
  return best;
}

// For an index that Take returned, once its picture is no longer read. The ready count needs no
// update, as a slot being read is not in it.
void VideoDecoder::Release(int index) {
  {
    std::lock_guard lock(_mutex);
    _slots[static_cast<size_t>(index)].state = Slot::State::Free;
  }
  _wake.notify_all();
}

// Gives the time of the picture that Take would choose with `first`, without taking it, or -1 when
// there is none.
double VideoDecoder::EarliestReady() {
  if (_readyCount.load(std::memory_order_acquire) == 0) return -1.0;
  std::lock_guard lock(_mutex);
  double earliest = -1.0;
  uint64_t sequence = UINT64_MAX;
  for (const Slot& slot : _slots) {
    if (slot.state == Slot::State::Ready && slot.epoch == _epoch && slot.sequence < sequence) {
      sequence = slot.sequence;
      earliest = slot.pts;
    }
  }
  return earliest;
}

// On failure, what was set up so far stays in _codec and is released by the destructor.
bool VideoDecoder::Open(std::string& error) {
  _codec = new Codec();
  Codec& c = *_codec;
  const InputPolicy policy = InputPolicy::For(_source);
  if (policy.protocols.empty()) {
    error = "plain http is only allowed on this machine";
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", policy.protocols.c_str(), 0);
  if (policy.protocols != "file") av_dict_set(&options, "rw_timeout", NetworkTimeoutMicroseconds, 0);
  av_dict_set(&options, "format_whitelist", policy.formats.c_str(), 0);
  // The prefix keeps a colon in a plain path from being read as the end of a protocol name.
  const std::string url = _source.find("://") == std::string::npos ? "file:" + _source : _source;
  int result = avformat_open_input(&c.format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    error = "cannot open the video: " + AvError(result);
    return false;
  }
  if ((result = avformat_find_stream_info(c.format, nullptr)) < 0) {
    error = "cannot read the video's streams: " + AvError(result);
    return false;
  }
  const AVCodec* decoder = nullptr;
  c.stream = av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (c.stream < 0 || !decoder) {
    error = "the file holds no video stream";
    return false;
  }
  AVStream* stream = c.format->streams[c.stream];
  const AVCodecParameters* parameters = stream->codecpar;
  // Checked before the decoder is set up, so a size out of range costs no picture memory.
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > VideoPlayerComponent::MaxSide ||
      parameters->height > VideoPlayerComponent::MaxSide) {
    error = "unsupported picture size " + std::to_string(parameters->width) + "x" + std::to_string(parameters->height);
    return false;
  }
  c.context = avcodec_alloc_context3(decoder);
  if (!c.context || avcodec_parameters_to_context(c.context, parameters) < 0) {
    error = "cannot set up the decoder";
    return false;
  }
  c.context->thread_count = 2;
  if ((result = avcodec_open2(c.context, decoder, nullptr)) < 0) {
    error = "cannot open the decoder: " + AvError(result);
    return false;
  }
  c.timeBase = av_q2d(stream->time_base);
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    c.frameDuration = 1.0 / av_q2d(stream->avg_frame_rate);
  c.packet = av_packet_alloc();
  c.frame = av_frame_alloc();
  if (!c.packet || !c.frame) {
    error = "out of memory";
    return false;
  }
  // Stored before Run sets _opened, so the size is there once the video counts as open. Decode
  // drops pictures of another size.
  _width.store(parameters->width);
  _height.store(parameters->height);
  // A track that cannot be decoded leaves the picture playing on the frame clock.
  if (_frequency <= 0 || !OpenSound()) c.soundStream = -1;
  return true;
}

bool VideoDecoder::OpenSound() {
  Codec& c = *_codec;
  const AVCodec* decoder = nullptr;
  c.soundStream = av_find_best_stream(c.format, AVMEDIA_TYPE_AUDIO, -1, c.stream, &decoder, 0);
  if (c.soundStream < 0 || !decoder) return false;
  const AVCodecParameters* parameters = c.format->streams[c.soundStream]->codecpar;
  c.sound = avcodec_alloc_context3(decoder);
  if (!c.sound || avcodec_parameters_to_context(c.sound, parameters) < 0 || avcodec_open2(c.sound, decoder, nullptr) < 0)
    return false;
  // Some streams name no channel layout, but the resampler needs one.
  if (c.sound->ch_layout.nb_channels <= 0) av_channel_layout_default(&c.sound->ch_layout, 2);
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  const int result = swr_alloc_set_opts2(&c.resampler, &stereo, AV_SAMPLE_FMT_FLT, _frequency, &c.sound->ch_layout,
                                         c.sound->sample_fmt, c.sound->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&stereo);
  if (result < 0 || swr_init(c.resampler) < 0) return false;
  c.soundFrame = av_frame_alloc();
  if (!c.soundFrame) return false;
  const int half = static_cast<int>(_frequency * HeldSoundSeconds / 2.0);
  _sound = std::make_shared<platform::audio::PushedAudioStream>(2, _frequency, half);
  return true;
}

// The stream may take fewer frames than offered; the rest moves to the front. Of 1000 waiting
// floats, 500 stereo frames, a push that takes 300 leaves 400 floats. Returns true when nothing
// waits.
bool VideoDecoder::FlushSound() {
  if (_pendingSound.empty()) return true;
  const int64_t frames = static_cast<int64_t>(_pendingSound.size() / 2);
  const int64_t taken = _sound->Push(_pendingSound.data(), frames);
  _pendingSound.erase(_pendingSound.begin(), _pendingSound.begin() + taken * 2);
  return _pendingSound.empty();
}

void VideoDecoder::DecodeSound(bool flush) {
  Codec& c = *_codec;
  // Calling this again after the end does no harm: the decoder refuses a second null packet and
  // has no more frames to give.
  if (flush) avcodec_send_packet(c.sound, nullptr);
  while (avcodec_receive_frame(c.sound, c.soundFrame) == 0) {
    // This is an upper bound that includes samples held in the resampler, so only the `got` frames
    // really written are kept.
    const int out = swr_get_out_samples(c.resampler, c.soundFrame->nb_samples);
    if (out > 0) {
      c.converted.resize(static_cast<size_t>(out) * 2);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(c.converted.data())};
      const int got = swr_convert(c.resampler, planes, out, const_cast<const uint8_t**>(c.soundFrame->extended_data),
                                  c.soundFrame->nb_samples);
      if (got > 0) _pendingSound.insert(_pendingSound.end(), c.converted.begin(), c.converted.begin() + got * 2);
    }
    av_frame_unref(c.soundFrame);
  }
  FlushSound();
}

void VideoDecoder::RestartSound() {
  Codec& c = *_codec;
  if (!_sound) return;
  avcodec_flush_buffers(c.sound);
  // Sound from before the rewind must not be heard after it, so what waits here is thrown away
  // along with the decoder's state.
  _pendingSound.clear();
  _sound->Reopen();
}

void VideoDecoder::Run() {
  // Whatever ends the thread, the main thread hears of it: it would otherwise wait for pictures
  // that never come.
  try {
    std::string error;
    if (!Open(error)) return Fail(error);
    _opened.store(true);
    Decode();
  } catch (const std::exception& e) {
    return Fail(std::string("the video decoder failed: ") + e.what());
  } catch (...) {
    return Fail("the video decoder failed");
  }
  // Catches a Decode that returned without being stopped and without an error. A message already
  // set by Fail is kept.
  std::lock_guard lock(_mutex);
  if (!_stop && _error.empty()) {
    _error = "the video decoder stopped";
    _failed.store(true);
  }
}

// Each turn does one small step: wait for room, then fetch a picture or feed one packet. Stops,
// rewinds and the heartbeat therefore get their turn between FFmpeg calls.
void VideoDecoder::Decode() {
  Codec& c = *_codec;
  const int width = _width.load();
  const int height = _height.load();
  bool draining = false;
  bool ended = false;
  uint64_t epoch = 0;  // pictures decoded after a rewind was asked for, but before it was made, are dropped
  {
    std::lock_guard lock(_mutex);
    epoch = _epoch;
  }
  int soundWaits = 0;
  const TestFault fault = testFault.load();
  const int faultPictures = testFaultPictures.load();
  while (true) {
    Beat();
    if (fault != TestFault::None && c.decoded >= faultPictures) {
      if (fault == TestFault::Die) return;
      std::unique_lock lock(_mutex);
      // Stays silent like a stuck call, yet still ends when asked to stop.
      _wake.wait(lock, [&] { return _stop; });  // no heartbeat meanwhile
      return;
    }
    {
      std::unique_lock lock(_mutex);
      // Only this thread turns Free slots into Writing ones, so a free slot found here is still
      // free when the picture arrives. After the end, only a stop or a rewind wakes the thread.
      const bool ready = _wake.wait_for(lock, std::chrono::milliseconds(5), [&] {
        if (_stop || _rewind) return true;
        if (ended) return false;
        return std::any_of(_slots.begin(), _slots.end(), [](const Slot& s) { return s.state == Slot::State::Free; });
      });
      if (_stop) return;
      if (!ready) {
        // Waiting for the clock: keep the sound topped up meanwhile.
        lock.unlock();
        // Runs without the lock, so that the main thread can take pictures meanwhile.
        if (c.sound) FlushSound();
        continue;
      }
      if (_rewind) {
        _rewind = false;
        // Read under the same lock as the flag, so pictures decoded from here on carry the epoch
        // of this rewind.
        epoch = _epoch;
        lock.unlock();
        av_seek_frame(c.format, c.stream, 0, AVSEEK_FLAG_BACKWARD);
        // After the seek the decoder must forget its old input, or it would still give pictures
        // from before it. This also ends draining, so it takes packets again.
        avcodec_flush_buffers(c.context);
        RestartSound();
        c.lastPts = -1.0;
        c.loopOffset = 0.0;
        draining = ended = false;
        continue;
      }
    }
    // Receive first: one packet can hold several pictures.
    int result = avcodec_receive_frame(c.context, c.frame);
    if (result == 0) {
      const int64_t stamp = c.frame->best_effort_timestamp;
      double pts = stamp == AV_NOPTS_VALUE ? -1.0 : stamp * c.timeBase + c.loopOffset;
      // Pictures without a time, or whose time runs backwards or leaps ahead, follow the last one.
      if (c.lastPts >= 0.0 && (pts <= c.lastPts || pts > c.lastPts + 10.0)) pts = c.lastPts + c.frameDuration;
      // At 25 pictures a second, a picture without a time after one at 2.00 gets 2.04; the very
      // first one gets 0.
      if (pts < 0.0) pts = c.lastPts < 0.0 ? 0.0 : c.lastPts + c.frameDuration;
      c.lastPts = pts;
      if (c.frame->width != width || c.frame->height != height) {
        av_frame_unref(c.frame);
        continue;
      }
      Slot* slot = nullptr;
      {
        std::lock_guard lock(_mutex);
        for (Slot& s : _slots)
          if (s.state == Slot::State::Free) {
            slot = &s;
            break;
          }
        // Writing reserves the slot, as Take looks only at Ready ones; the frame can then be
        // replaced without the lock.
        if (slot) slot->state = Slot::State::Writing;
      }
      if (slot) {
        // Handed over by reference; the main thread converts only what it shows.
        if (slot->frame) {
          // av_frame_move_ref overwrites its target without releasing it, so the old picture has
          // to go first.
          av_frame_unref(slot->frame);
          av_frame_move_ref(slot->frame, c.frame);
        }
        std::lock_guard lock(_mutex);
        if (slot->frame) {
          slot->pts = pts;
          slot->sequence = _nextSequence++;
          // The loop's own epoch, not _epoch: if a rewind was requested meanwhile, this picture
          // predates it and has to be recognisable as such.
          slot->epoch = epoch;
          slot->state = Slot::State::Ready;
          CountReady();
          ++c.decoded;
        } else {
          slot->state = Slot::State::Free;
        }
      }
      av_frame_unref(c.frame);
      continue;
    }
    if (result == AVERROR_EOF) {
      // Also keeps a looping file without pictures from wrapping round for ever.
      if (c.decoded == 0) return Fail("the video holds no picture");
      if (_loop) {
        // With the last picture at 1.96 and 25 a second, the next pass starts at 2.00. As lastPts
        // already includes the offset, the pass after that starts at 4.00.
        c.loopOffset = c.lastPts + c.frameDuration;
        c.lastPts = -1.0;
        av_seek_frame(c.format, c.stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(c.context);
        // Unlike a rewind, a wrap keeps the waiting sound and the stream, so sound already decoded
        // plays on.
        if (c.sound) avcodec_flush_buffers(c.sound);
        draining = false;
        // Keep the times going up across the wrap.
        const double offset = c.loopOffset;
        // One picture before the new start, so that a first picture stamped 0 passes the check for
        // rising times unchanged.
        c.lastPts = offset - c.frameDuration;
        continue;
      }
      if (c.sound && !ended) {
        DecodeSound(true);
        // While sound still waits for room the turn starts over, and the decoder reports its end
        // again and leads back here.
        if (!FlushSound()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        _sound->Finish();
      }
      ended = true;
      continue;
    }
    if (result != AVERROR(EAGAIN)) {
      // An error after some pictures counts as the end, so those already decoded can still be
      // shown.
      if (c.decoded == 0) return Fail("cannot decode the video: " + AvError(result));
      ended = true;
      continue;
    }
    if (draining) continue;
    // Sound that found no room yet holds the reading back, so that no more than the held
    // seconds of it wait here.
    if (c.sound && !FlushSound()) {
      // Nobody takes the sound (no voice for it): after a while it is dropped, not waited for.
      if (++soundWaits > 100) {
        _pendingSound.clear();
      } else {
        std::unique_lock lock(_mutex);
        _wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return _stop || _rewind; });
        continue;
      }
    }
    soundWaits = 0;
    result = av_read_frame(c.format, c.packet);
    if (result < 0) {
      // The end, or a cut file: hand over what the decoder still holds.
      draining = true;
      // A null packet makes the decoder give out its remaining pictures and then report its end,
      // which is handled above.
      avcodec_send_packet(c.context, nullptr);
      continue;
    }
    if (c.packet->stream_index == c.stream) {
      avcodec_send_packet(c.context, c.packet);  // a broken packet is skipped
    } else if (c.sound && c.packet->stream_index == c.soundStream) {
      if (avcodec_send_packet(c.sound, c.packet) == 0) DecodeSound(false);
    }
    // Each packet read holds a reference, also one from a stream that is not used here.
    av_packet_unref(c.packet);
  }
}

}  // namespace video
