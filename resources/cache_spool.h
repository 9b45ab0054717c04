#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "resources/digest.h"

namespace resources {

// A downloaded body on its way into the cache folder. The main thread hashes each piece as it
// comes; one worker thread, shared by every spool, writes the pieces to "<target>.tmp", a small
// body only once it is committed, so that the next request need not wait for the disk. Only
// after the caller has checked the digest does Commit hand the file over; the worker then
// writes the rest, flushes it when asked and renames it to the target: nothing unverified or
// partial is ever visible under the target's name. Until it has landed a committed target
// counts as cached: WaitFor it before reading it. Main thread only, but for the worker.
class CacheSpool {
 public:
  // The worker makes the temporary file with the first piece; one that cannot be made shows as
  // a failed write.
  static std::shared_ptr<CacheSpool> Create(std::string target);
  // An uncommitted file is removed.
  ~CacheSpool();
  CacheSpool(const CacheSpool&) = delete;
  CacheSpool& operator=(const CacheSpool&) = delete;

  // Hashes the piece and copies it for the worker, waiting while too much is unwritten. False
  // once a write has failed: the file can then never be committed.
  bool Add(std::span<const std::byte> piece);
  // The MD5 of the bytes added since the last StartOver.
  Md5Digest Digest();
  // Drops every byte. False when the file could not be emptied.
  bool StartOver();
  // True once a write has failed.
  bool WriteFailed();
  // Waits until every piece is written: false when a write failed.
  bool Written();
  // Hands the file over; returns at once. The spool must not be used afterwards.
  void Commit(bool flush);

  // True while a committed file for `target` has not landed yet.
  static bool IsLanding(const std::string& target);
  // Waits until a committed file for `target` (if any) has landed; true when it is in place.
  static bool WaitFor(const std::string& target);
  static void WaitForAll();

  struct State;

 private:
  explicit CacheSpool(std::shared_ptr<State> state) : _state(std::move(state)) {}
  std::shared_ptr<State> _state;
};

}  // namespace resources
