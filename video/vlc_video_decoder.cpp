/*
 * Plays a local file through libvlc, which is looked up at run time, so its absence is an ordinary
 * failure of LoadLocal. LoadLocal builds the player and starts it; libvlc then calls back on its
 * own threads, through FormatSetup to size one shared RGB buffer, and through LockFrame and
 * UnlockFrame around each picture. Tick copies the newest picture into a texture. _frameLock
 * guards the buffer and its size, and _frameReady tells Tick that there is something new.
 */
#include "video/vlc_video_decoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include <vlc/vlc.h>

#include "platform/log.h"

namespace video {

namespace {

constexpr std::string_view Tag = "video";

// decltype takes the pointer types from the libvlc header without linking to the library. In the
// table that Library returns, create is set only when every function was found, so testing it
// alone is enough.
struct Vlc {
  decltype(&libvlc_new) create = nullptr;
  decltype(&libvlc_media_new_path) mediaNewPath = nullptr;
  decltype(&libvlc_media_player_new_from_media) playerNew = nullptr;
  decltype(&libvlc_media_release) mediaRelease = nullptr;
  decltype(&libvlc_video_set_callbacks) setCallbacks = nullptr;
  decltype(&libvlc_video_set_format_callbacks) setFormatCallbacks = nullptr;
  decltype(&libvlc_audio_set_volume) setVolume = nullptr;
  decltype(&libvlc_media_player_play) play = nullptr;
  decltype(&libvlc_media_player_pause) pause = nullptr;
  decltype(&libvlc_media_player_stop) stop = nullptr;
  decltype(&libvlc_media_player_release) playerRelease = nullptr;
  decltype(&libvlc_release) release = nullptr;
  decltype(&libvlc_video_get_size) getSize = nullptr;
  std::string error;
};

template <class F>
bool Resolve(void* library, const char* name, F& target, std::string& error) {
  target = reinterpret_cast<F>(dlsym(library, name));
  if (!target && error.empty()) error = std::string("required function not found: ") + name;
  return target != nullptr;
}

// Loaded once per process: the system's soname only, never a name searched for elsewhere.
const Vlc& Library() {
  static const Vlc vlc = [] {
    Vlc v;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of playback. The
    // handle is never closed, so the pointers stay good until the process ends.
    void* library = dlopen("libvlc.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      v.error = std::string("libvlc not found: ") + (why ? why : "");
      return v;
    }
    bool ok = Resolve(library, "libvlc_new", v.create, v.error);
    ok &= Resolve(library, "libvlc_media_new_path", v.mediaNewPath, v.error);
    ok &= Resolve(library, "libvlc_media_player_new_from_media", v.playerNew, v.error);
    ok &= Resolve(library, "libvlc_media_release", v.mediaRelease, v.error);
    ok &= Resolve(library, "libvlc_video_set_callbacks", v.setCallbacks, v.error);
    ok &= Resolve(library, "libvlc_video_set_format_callbacks", v.setFormatCallbacks, v.error);
    ok &= Resolve(library, "libvlc_audio_set_volume", v.setVolume, v.error);
    ok &= Resolve(library, "libvlc_media_player_play", v.play, v.error);
    ok &= Resolve(library, "libvlc_media_player_pause", v.pause, v.error);
    ok &= Resolve(library, "libvlc_media_player_stop", v.stop, v.error);
    ok &= Resolve(library, "libvlc_media_player_release", v.playerRelease, v.error);
    ok &= Resolve(library, "libvlc_release", v.release, v.error);
    ok &= Resolve(library, "libvlc_video_get_size", v.getSize, v.error);
    if (!ok) v.create = nullptr;
    return v;
  }();
  return vlc;
}

// The format callback gets the address of the opaque pointer, while the others get the pointer
// itself, hence the extra dereference. It is the decoder that LoadLocal gave to setCallbacks.
unsigned Setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches, unsigned* lines) {
  return static_cast<VlcVideoDecoder*>(*opaque)->FormatSetup(chroma, width, height, pitches, lines);
}
void Cleanup(void*) {}
void* Lock(void* opaque, void** planes) { return static_cast<VlcVideoDecoder*>(opaque)->LockFrame(planes); }
void Unlock(void* opaque, void*, void* const*) { static_cast<VlcVideoDecoder*>(opaque)->UnlockFrame(); }
void Display(void*, void*) {}

}  // namespace

std::vector<std::string> VlcVideoDecoder::Options(bool loop) {
  std::vector<std::string> options = {"--no-xlib",           "--no-video-title-show",
                                      "--video-filter=transform{type=vflip}",
                                      "--demux=mp4",         "--no-lua",
                                      "--no-sub-autodetect-file", "--no-playlist-autostart"};
  if (loop) options.push_back("--input-repeat=65545");
  return options;
}

bool VlcVideoDecoder::IsAvailable() { return Library().create != nullptr; }

VlcVideoDecoder::~VlcVideoDecoder() { Destroy(); }

bool VlcVideoDecoder::LoadLocal(const std::string& path, bool loop) {
  const Vlc& vlc = Library();
  if (!vlc.create) {
    platform::Log::Warning(Tag, "video: " + vlc.error);
    return false;
  }
  const std::vector<std::string> options = Options(loop);
  std::vector<const char*> arguments;
  // These point into the strings of options, which must neither change nor go away before create
  // returns.
  for (const auto& option : options) arguments.push_back(option.c_str());
  _instance = vlc.create(static_cast<int>(arguments.size()), arguments.data());
  if (!_instance) return false;
  libvlc_media_t* media = vlc.mediaNewPath(_instance, path.c_str());
  if (!media) return false;
  _player = vlc.playerNew(media);
  // The player keeps its own reference to the media, so ours is given up whether or not the player
  // was made.
  vlc.mediaRelease(media);
  if (!_player) {
    vlc.release(_instance);
    _instance = nullptr;
    return false;
  }
  vlc.setCallbacks(_player, Lock, Unlock, Display, this);
  vlc.setFormatCallbacks(_player, Setup, Cleanup);
  SetVolume(_volume);
  // Decoding starts at once so that the first frame arrives; Tick pauses it there.
  vlc.play(_player);
  return true;
}

// Settles the layout libvlc will write. RV24 packs three bytes a pixel, so 1920 by 1080 gives a
// pitch of 5760 and a buffer of 6220800 bytes. The result is the number of picture buffers: 1, or
// 0 to refuse the format.
unsigned VlcVideoDecoder::FormatSetup(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                      unsigned* lines) {
  const unsigned w = *width, h = *height;
  // Resizing may move the buffer, so Tick must not be reading it. Clearing the flag keeps Tick
  // away until a picture of the new size has been written.
  std::lock_guard lock(_frameLock);
  _frameReady = false;
  // A zero side or a side beyond what we show would hand libvlc no usable plane: refuse.
  if (w == 0 || h == 0 || w > 4096 || h > 4096 + 64) {
    _frameWidth = _frameHeight = 0;
    _frameBuffer.clear();
    return 0;
  }
  try {
    // A renegotiation reuses the one buffer at its new size.
    _frameBuffer.resize(static_cast<size_t>(w) * h * 3);
  } catch (const std::bad_alloc&) {
    _frameWidth = _frameHeight = 0;
    _frameBuffer.clear();
    return 0;
  }
  _frameWidth = static_cast<int>(w);
  _frameHeight = static_cast<int>(h);
  std::memcpy(chroma, "RV24", 4);
  pitches[0] = w * 3;
  lines[0] = h;
  return 1;
}

// The lock stays held from here until UnlockFrame, while libvlc writes the picture, so Tick cannot
// copy a half-written one. The null result is the picture's identifier, which a single buffer does
// not need.
void* VlcVideoDecoder::LockFrame(void** planes) {
  _frameLock.lock();
  planes[0] = _frameBuffer.empty() ? nullptr : _frameBuffer.data();
  return nullptr;
}

void VlcVideoDecoder::UnlockFrame() {
  _frameReady = true;
  _frameLock.unlock();
}

int VlcVideoDecoder::FrameWidth() {
  std::lock_guard lock(_frameLock);
  return _frameWidth;
}

int VlcVideoDecoder::FrameHeight() {
  std::lock_guard lock(_frameLock);
  return _frameHeight;
}

void VlcVideoDecoder::Tick() {
  if (!_frameReady.load() || !_player) return;
  const Vlc& vlc = Library();
  // The negotiated size can carry the decoder's padding; the picture's own size is the player's.
  unsigned shownWidth = 0, shownHeight = 0;
  // On failure both sides are 0, and the check below then leaves the texture as it was until
  // another picture arrives.
  if (vlc.getSize(_player, 0, &shownWidth, &shownHeight) != 0) shownWidth = shownHeight = 0;
  bool first = false;
  {
    std::lock_guard lock(_frameLock);
    _frameReady = false;
    const int width = std::min<int>(static_cast<int>(shownWidth), _frameWidth);
    const int height = std::min<int>(static_cast<int>(shownHeight), _frameHeight);
    if (width <= 0 || height <= 0) return;
    // After a size change the texture is made anew at the new size.
    if (_texture && (_texture->Width() != width || _texture->Height() != height)) _texture.reset();
    if (!_texture) {
      _texture = platform::Texture2D::Create(width, height, platform::TextureFormat::RGB24);
      if (!_texture) return;
      first = true;
    }
    _upload.resize(static_cast<size_t>(width) * height * 3);
    // Rows are copied one by one because those in the buffer may be longer: with 1920 negotiated
    // and 1918 shown, row 1 is read at byte 5760 and written at 5754. A buffer 1088 high that
    // shows 1080 loses its last 8 rows.
    const size_t pitch = static_cast<size_t>(_frameWidth) * 3;
    for (int row = 0; row < height; ++row)
      std::memcpy(_upload.data() + static_cast<size_t>(row) * width * 3, _frameBuffer.data() + row * pitch,
                  static_cast<size_t>(width) * 3);
  }
  // Uploading from the copy, after the lock is released, keeps libvlc from waiting on the texture.
  _texture->LoadRawTextureData(_upload);
  _texture->Apply(false);
  if (first) vlc.pause(_player);
}

void VlcVideoDecoder::SetVolume(float volume) {
  _volume = std::clamp(volume, 0.0f, 1.0f);
  // libvlc counts volume in percent: 0.5 becomes 50.
  if (_player) Library().setVolume(_player, static_cast<int>(_volume * 100.0f));
}

// Until Tick has made the texture, Play, Pause and Stop do nothing, because the playback begun by
// LoadLocal must run on until the first picture arrives.
void VlcVideoDecoder::Play() {
  if (_player && _texture) Library().play(_player);
}

void VlcVideoDecoder::Pause() {
  if (_player && _texture) Library().pause(_player);
}

void VlcVideoDecoder::Stop() {
  if (_player && _texture) Library().stop(_player);
}

void VlcVideoDecoder::Destroy() {
  const Vlc& vlc = Library();
  // The player goes first, so that no callback runs once the buffer is freed.
  if (_player) vlc.playerRelease(_player);
  _player = nullptr;
  if (_instance) vlc.release(_instance);
  _instance = nullptr;
  {
    // Taken only now: held during the release, it could block a callback that the release is
    // waiting for.
    std::lock_guard lock(_frameLock);
    _frameWidth = _frameHeight = 0;
    _frameReady = false;
    _frameBuffer = {};
  }
  _texture.reset();
}

}  // namespace video
