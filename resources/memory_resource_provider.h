#pragma once

#include <map>
#include <string>
#include <string_view>

#include "resources/resource_provider.h"

namespace resources {

// Resources kept in memory by name: for tests and for small built-in data. It can answer a frame
// later (from a routine, as a download would) and lend one reused buffer longer than the resource,
// so that receivers of both kinds of answer can be exercised. Make it with std::make_shared.
class MemoryResourceProvider final : public ResourceProvider {
 public:
  void Add(std::string name, Bytes bytes);
  void AddText(std::string name, std::string_view text);
  void Remove(std::string_view name);
  // What TryGetLocalPath gives for the name (only names added here).
  void SetLocalPath(std::string name, std::string localPath);

  // Answers in the next frame from a routine of platform::RoutineRunner instead of inside the
  // call; with no world to run routines in it answers at once.
  void SetDeferred(bool deferred) { _deferred = deferred; }
  // Answers the sized form from one reused buffer, longer than the resource and lent with a
  // release action; the buffer is scribbled over when the callback returns.
  void SetLendsBuffer(bool lends) { _lendsBuffer = lends; }

  int LoadCount() const { return _loadCount; }
  int ReleaseCount() const { return _releaseCount; }

 protected:
  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  void LoadDataImplementation(std::string_view name, SizedCallback onLoaded) override;
  // Names under "subPath/", relative to it; none when there are none.
  bool ListImplementation(std::string_view subPath, ListCallback onReady) override;
  bool TryGetLocalPathImplementation(std::string_view name, std::string& localPath) override;

 private:
  void Answer(const std::string& name, const SizedCallback& onLoaded);

  std::map<std::string, Bytes, std::less<>> _resources;
  std::map<std::string, std::string, std::less<>> _localPaths;
  Bytes _buffer;
  bool _deferred = false;
  bool _lendsBuffer = false;
  int _loadCount = 0;
  int _releaseCount = 0;
};

}  // namespace resources
