/*
 * Lets libsndfile read encoded sound from memory or from a file through one interface. A
 * ByteSource holds the bytes and has no read position; each SoundDecoder keeps its own cursor,
 * which the callbacks below advance as the library asks for data. Open must succeed before frames
 * can be read, and it turns down streams whose shape or length the rest of the code cannot handle.
 * Read and Seek keep the position in frames up to date between them.
 */
#include "platform/audio/audio_decoder_internal.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

namespace {

constexpr int MaxChannels = 8;
constexpr int MaxFrequency = 384000;
constexpr int64_t DiscardFrames = 4096;

}  // namespace

std::shared_ptr<const ByteSource> ByteSource::View(std::span<const std::byte> bytes) {
  std::shared_ptr<ByteSource> source(new ByteSource());
  source->_data = bytes.data();
  source->_size = static_cast<int64_t>(bytes.size());
  return source;
}

std::shared_ptr<const ByteSource> ByteSource::Own(std::vector<std::byte> bytes) {
  std::shared_ptr<ByteSource> source(new ByteSource());
  source->_owned = std::move(bytes);
  // Taken after the move, so that it points into the vector this object owns.
  source->_data = source->_owned.data();
  source->_size = static_cast<int64_t>(source->_owned.size());
  source->_share.Set(source->_owned.capacity());
  return source;
}

std::shared_ptr<const ByteSource> ByteSource::File(int fd, int64_t start, std::string& error) {
  // The duplicate shares its file offset with the caller's descriptor, which does no harm because
  // reading uses pread and never touches that offset.
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error = std::string("cannot duplicate the file descriptor: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (fstat(own, &status) != 0) {
    error = std::string("cannot read the file's size: ") + std::strerror(errno);
    close(own);
    return nullptr;
  }
  std::shared_ptr<ByteSource> source(new ByteSource());
  source->_fd = own;
  // A start beyond the end is pulled back to the end, giving an empty source instead of a negative
  // size.
  source->_start = std::clamp<int64_t>(start, 0, status.st_size);
  source->_size = status.st_size - source->_start;
  return source;
}

ByteSource::~ByteSource() {
  if (_fd >= 0) close(_fd);
}

int64_t ByteSource::ReadAt(int64_t offset, void* destination, int64_t count) const {
  // An empty buffer may have a null data pointer; its size of 0 makes the call return here, so it
  // does not fall through to the file branch.
  if (offset < 0 || offset >= _size || count <= 0) return 0;
  count = std::min(count, _size - offset);
  if (_data) {
    std::memcpy(destination, _data + offset, static_cast<size_t>(count));
    return count;
  }
  int64_t done = 0;
  auto* out = static_cast<char*>(destination);
  while (done < count) {
    // pread may deliver less than asked, so the loop continues until the count is met, the file
    // ends or an error occurs. An interrupted call is simply repeated.
    ssize_t got = pread(_fd, out + done, static_cast<size_t>(count - done), _start + offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

namespace {

ByteCursor& CursorOf(void* user) { return *static_cast<ByteCursor*>(user); }

sf_count_t Length(void* user) { return CursorOf(user).source->Size(); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  ByteCursor& cursor = CursorOf(user);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cursor.offset : cursor.source->Size();
  // A target past the end is accepted, and reads from there return 0. Only a negative one fails,
  // which leaves the cursor where it was.
  int64_t target = base + offset;
  if (target < 0) return -1;
  cursor.offset = target;
  return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
  ByteCursor& cursor = CursorOf(user);
  int64_t got = cursor.source->ReadAt(cursor.offset, destination, count);
  cursor.offset += got;
  return got;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return CursorOf(user).offset; }

// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell. Files are opened for
// reading only, so Write accepts nothing.
SF_VIRTUAL_IO VirtualIo{Length, Seek, Read, Write, Tell};

}  // namespace

// The cursor is initialised from the _source member, which must therefore stay declared before it.
// libsndfile later keeps the cursor's address, so the decoder has to stay in place while it is
// open.
SoundDecoder::SoundDecoder(std::shared_ptr<const ByteSource> source)
    : _source(std::move(source)), _cursor{_source.get(), 0} {}

SoundDecoder::~SoundDecoder() {
  if (_file) sf_close(static_cast<SNDFILE*>(_file));
}

bool SoundDecoder::Open(std::string& error) {
  SF_INFO info{};
  auto* file = sf_open_virtual(&VirtualIo, SFM_READ, &info, &_cursor);
  if (!file) {
    error = sf_strerror(nullptr);
    return false;
  }
  // Stored before the checks, so that the destructor also closes a file that one of them rejects.
  _file = file;
  if (info.channels < 1 || info.channels > MaxChannels) {
    error = "unsupported channel count " + std::to_string(info.channels);
    return false;
  }
  if (info.samplerate < 1 || info.samplerate > MaxFrequency) {
    error = "unsupported sample rate " + std::to_string(info.samplerate);
    return false;
  }
  if (info.frames < 0 || info.frames >= SF_COUNT_MAX / 2) {
    error = "the stream does not tell its length";
    return false;
  }
  _info.channels = info.channels;
  _info.frequency = info.samplerate;
  _info.frames = info.frames;
  _info.vorbis = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
  _info.format = info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK);
  // Seeking allocates nothing later, on the decoder thread.
  if (_info.vorbis) _discard.resize(static_cast<size_t>(DiscardFrames * _info.channels));
  return true;
}

int64_t SoundDecoder::Read(float* destination, int64_t frames) {
  if (!_file || frames <= 0) return 0;
  auto* file = static_cast<SNDFILE*>(_file);
  sf_count_t got = sf_readf_float(file, destination, frames);
  // A short read is normal at the end of the sound and counts as a failure only if the library
  // reports an error; the position then stays unchanged.
  if (got < 0 || (got < frames && sf_error(file) != SF_ERR_NO_ERROR)) return -1;
  _position += got;
  return got;
}

bool SoundDecoder::Seek(int64_t frame) {
  if (!_file) return false;
  frame = std::clamp<int64_t>(frame, 0, _info.frames);
  if (frame == _position) return true;
  auto* file = static_cast<SNDFILE*>(_file);
  if (!_info.vorbis) {
    if (sf_seek(file, frame, SEEK_SET) != frame) return false;
    _position = frame;
    return true;
  }
  // Vorbis: rewind (exact) and decode up to the frame.
  if (frame < _position) {
    // Decoding only goes forward, so an earlier frame needs a restart from 0. From 10,000 to 3,000
    // this rewinds and then discards 3,000 frames.
    if (sf_seek(file, 0, SEEK_SET) != 0) return false;
    _position = 0;
  }
  while (_position < frame) {
    // Read advances the position, which drives the loop: going from 10,000 to 20,000 discards
    // 4096, 4096 and 1808 frames. If the sound ends before the target, the seek fails.
    int64_t got = Read(_discard.data(), std::min(DiscardFrames, frame - _position));
    if (got <= 0) return false;
  }
  return true;
}

}  // namespace platform::audio
