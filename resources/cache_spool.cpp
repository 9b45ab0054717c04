#include "resources/cache_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace resources {

namespace {

// Bytes received and not yet written, over all spools: past it the main thread waits, so that
// a disk slower than the network cannot fill memory.
constexpr size_t MaxUnwrittenBytes = 4u << 20;
// Committed files that have not landed, each holding a descriptor: past it Commit waits.
constexpr size_t MaxLanding = 16;
// Committed files that wake the worker.
constexpr size_t LandingBatch = 8;
// Unwritten bytes of one spool past which the worker writes them before the commit.
constexpr size_t StreamingBytes = 1u << 20;
// Pieces are gathered into buffers of this size: one allocation and one write for a small body
// instead of one per piece the network brings.
constexpr size_t GatherBytes = 128u << 10;

bool WriteAll(int fd, int64_t offset, std::span<const std::byte> data) {
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote =
        ::pwrite(fd, bytes + done, data.size() - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

int Open(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

}  // namespace

struct CacheSpool::State {
  std::string target;
  std::string temporary;
  int fd = -1;  // made by the worker with the first piece
  std::deque<std::vector<std::byte>> unwritten;
  size_t unwrittenBytes = 0;
  bool writing = false;  // the worker holds a piece or the file outside the lock
  int64_t fileSize = 0;
  bool writeFailed = false;
  bool committed = false;
  bool flush = false;
  bool landed = false;
  bool landedWell = false;
  Md5Stream md5;  // main thread only

  bool HasWork() const { return !unwritten.empty() || (committed && !landed); }
};

namespace {

using State = CacheSpool::State;

class Worker {
 public:
  // Never destroyed: spools may be released during static destruction. A process that ends
  // while a file lands leaves its temporary file, never a partial one under the target's name.
  static Worker& Get() {
    static Worker* const worker = [] {
      auto* made = new Worker;
      // The thread looks the worker up when it runs (it waits here until the worker is made).
      std::thread([] { Get().Run(); }).detach();
      return made;
    }();
    return *worker;
  }

  std::mutex mutex;
  std::condition_variable progress;  // the worker finished a step
  size_t unwrittenBytes = 0;
  size_t landing = 0;

  // Under the lock. The worker is woken only when it is needed: a wake-up per piece, or even
  // per file, costs the main thread more than the write it saves.
  void Enlist(const std::shared_ptr<State>& state) {
    if (std::find(_active.begin(), _active.end(), state) == _active.end()) _active.push_back(state);
  }
  void Kick() {
    if (_sleeping) _work.notify_one();
  }
  void Wake(const std::shared_ptr<State>& state) {
    Enlist(state);
    Kick();
  }

 private:
  Worker() = default;

  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      std::erase_if(_active, [](const std::shared_ptr<State>& s) { return !s->HasWork() && !s->writing; });
      _sleeping = true;
      _work.wait(lock, [&] {
        return std::any_of(_active.begin(), _active.end(), [](const auto& s) { return s->HasWork(); });
      });
      _sleeping = false;
      // The oldest spool first: its writes, then its landing.
      const std::shared_ptr<State> s =
          *std::find_if(_active.begin(), _active.end(), [](const auto& spool) { return spool->HasWork(); });
      s->writing = true;
      if (!s->unwritten.empty()) {
        std::vector<std::byte> piece = std::move(s->unwritten.front());
        s->unwritten.pop_front();
        s->unwrittenBytes -= piece.size();
        unwrittenBytes -= piece.size();
        const bool skip = s->writeFailed;
        int fd = s->fd;
        const int64_t offset = s->fileSize;
        lock.unlock();
        if (!skip && fd < 0) fd = Open(s->temporary);
        const bool wrote = !skip && fd >= 0 && WriteAll(fd, offset, piece);
        lock.lock();
        s->fd = fd;
        if (wrote) {
          s->fileSize += static_cast<int64_t>(piece.size());
        } else {
          s->writeFailed = true;
        }
      } else {
        const bool failed = s->writeFailed;
        int fd = s->fd;
        const bool flush = s->flush;
        s->fd = -1;
        lock.unlock();
        if (!failed && fd < 0) fd = Open(s->temporary);  // an empty body
        bool ok = !failed && fd >= 0 && (!flush || ::fsync(fd) == 0);
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(s->temporary.c_str(), s->target.c_str()) == 0;
        if (!ok) ::unlink(s->temporary.c_str());
        if (ok && flush) platform::SyncDirectory(std::filesystem::path(s->target).parent_path());
        lock.lock();
        s->landed = true;
        s->landedWell = ok;
        --landing;
      }
      s->writing = false;
      progress.notify_all();
    }
  }

  std::condition_variable _work;
  bool _sleeping = false;
  std::vector<std::shared_ptr<State>> _active;  // in the order they came
};

// Committed targets by name; main thread only.
std::unordered_map<std::string, std::shared_ptr<State>>& Landing() {
  static auto* landing = new std::unordered_map<std::string, std::shared_ptr<State>>;
  return *landing;
}

// Drops the pieces not yet written and waits for the one being written. Under the lock.
void Settle(Worker& worker, std::unique_lock<std::mutex>& lock, State& state) {
  worker.unwrittenBytes -= state.unwrittenBytes;
  state.unwrittenBytes = 0;
  state.unwritten.clear();
  worker.progress.wait(lock, [&] { return !state.writing; });
}

}  // namespace

std::shared_ptr<CacheSpool> CacheSpool::Create(std::string target) {
  WaitFor(target);  // its temporary file is that one's
  auto state = std::make_shared<State>();
  state->temporary = target + ".tmp";
  state->target = std::move(target);
  // The worker makes the file with the first piece: creating it costs the main thread more
  // than the piece does.
  return std::shared_ptr<CacheSpool>(new CacheSpool(std::move(state)));
}

CacheSpool::~CacheSpool() {
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  if (_state->committed) return;
  Settle(worker, lock, *_state);
  if (_state->fd >= 0) {
    ::close(_state->fd);
    _state->fd = -1;
    ::unlink(_state->temporary.c_str());
  }
}

bool CacheSpool::Add(std::span<const std::byte> piece) {
  _state->md5.Add(piece);
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  if (_state->writeFailed) return false;
  if (worker.unwrittenBytes > 0 && worker.unwrittenBytes + piece.size() > MaxUnwrittenBytes) {
    worker.Wake(_state);
    worker.progress.wait(lock, [&] {
      return _state->writeFailed || worker.unwrittenBytes == 0 || worker.unwrittenBytes + piece.size() <= MaxUnwrittenBytes;
    });
    if (_state->writeFailed) return false;
  }
  // The worker takes pieces only under the lock, so the last one is ours to fill while it has room.
  auto& pieces = _state->unwritten;
  if (pieces.empty() || pieces.back().capacity() - pieces.back().size() < piece.size()) {
    pieces.emplace_back().reserve(std::max(piece.size(), GatherBytes));
  }
  pieces.back().insert(pieces.back().end(), piece.begin(), piece.end());
  worker.unwrittenBytes += piece.size();
  _state->unwrittenBytes += piece.size();
  // A large body streams to disk as it comes; a small one waits for its commit.
  if (_state->unwrittenBytes >= StreamingBytes) worker.Wake(_state);
  return true;
}

Md5Digest CacheSpool::Digest() { return _state->md5.Digest(); }

bool CacheSpool::StartOver() {
  _state->md5.Reset();
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  Settle(worker, lock, *_state);
  if (_state->writeFailed) return false;
  if (_state->fileSize > 0 && ::ftruncate(_state->fd, 0) != 0) {
    _state->writeFailed = true;
    return false;
  }
  _state->fileSize = 0;
  return true;
}

bool CacheSpool::WriteFailed() {
  Worker& worker = Worker::Get();
  std::lock_guard lock(worker.mutex);
  return _state->writeFailed;
}

bool CacheSpool::Written() {
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  worker.Wake(_state);
  worker.progress.wait(lock, [&] { return _state->unwritten.empty() && !_state->writing; });
  return !_state->writeFailed;
}

void CacheSpool::Commit(bool flush) {
  Worker& worker = Worker::Get();
  {
    std::unique_lock lock(worker.mutex);
    if (worker.landing >= MaxLanding) {
      worker.Kick();
      worker.progress.wait(lock, [&] { return worker.landing < MaxLanding; });
    }
    _state->committed = true;
    _state->flush = flush;
    ++worker.landing;
    // Small files land in batches; a reader of one wakes the worker itself.
    worker.Enlist(_state);
    if (worker.landing >= LandingBatch) worker.Kick();
  }
  Landing()[_state->target] = _state;
}

bool CacheSpool::IsLanding(const std::string& target) {
  auto& landing = Landing();
  const auto it = landing.find(target);
  if (it == landing.end()) return false;
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  if (!it->second->landed) return true;
  lock.unlock();
  landing.erase(it);
  return false;
}

bool CacheSpool::WaitFor(const std::string& target) {
  auto& landing = Landing();
  const auto it = landing.find(target);
  if (it == landing.end()) return true;
  const std::shared_ptr<State> state = it->second;
  landing.erase(it);
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  worker.Kick();
  worker.progress.wait(lock, [&] { return state->landed; });
  return state->landedWell;
}

void CacheSpool::WaitForAll() {
  auto& landing = Landing();
  std::vector<std::shared_ptr<State>> states;
  for (auto& [target, state] : landing) states.push_back(std::move(state));
  landing.clear();
  Worker& worker = Worker::Get();
  std::unique_lock lock(worker.mutex);
  worker.Kick();
  for (const auto& state : states) worker.progress.wait(lock, [&] { return state->landed; });
}

}  // namespace resources
