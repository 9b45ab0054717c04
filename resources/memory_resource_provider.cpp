#include "resources/memory_resource_provider.h"

#include "platform/routine.h"
#include "platform/routine_runner.h"
#include "platform/world.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace resources {
namespace {

constexpr size_t LentSlack = 16;
constexpr std::byte Scribble{0xA5};

platform::Routine AnswerNextFrame(std::function<void()> answer) {
  co_await platform::NextFrame{};
  answer();
}

}  // namespace

void MemoryResourceProvider::Add(std::string name, Bytes bytes) { _resources[std::move(name)] = std::move(bytes); }

void MemoryResourceProvider::AddText(std::string name, std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  Add(std::move(name), Bytes(begin, begin + text.size()));
}

void MemoryResourceProvider::Remove(std::string_view name) {
  if (auto it = _resources.find(name); it != _resources.end()) _resources.erase(it);
}

void MemoryResourceProvider::SetLocalPath(std::string name, std::string localPath) {
  _localPaths[std::move(name)] = std::move(localPath);
}

void MemoryResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  LoadDataImplementation(name, SizedCallback([onLoaded = std::move(onLoaded)](Bytes* bytes, int32_t size,
                                                                             const std::function<void()>&) {
                           if (!bytes) {
                             onLoaded(std::nullopt);
                             return;
                           }
                           const auto length = static_cast<std::ptrdiff_t>(std::min(bytes->size(), static_cast<size_t>(size)));
                           onLoaded(Bytes(bytes->begin(), bytes->begin() + length));
                         }));
}

void MemoryResourceProvider::LoadDataImplementation(std::string_view name, SizedCallback onLoaded) {
  ++_loadCount;
  if (_deferred && platform::World::Current()) {
    // Holding ourselves keeps the provider alive until the answer, like a download would.
    auto self = std::static_pointer_cast<MemoryResourceProvider>(shared_from_this());
    platform::RoutineRunner::Run(AnswerNextFrame(
        [self, name = std::string(name), onLoaded = std::move(onLoaded)] { self->Answer(name, onLoaded); }));
    return;
  }
  Answer(std::string(name), onLoaded);
}

void MemoryResourceProvider::Answer(const std::string& name, const SizedCallback& onLoaded) {
  const auto it = _resources.find(name);
  if (it == _resources.end()) {
    onLoaded(nullptr, 0, nullptr);
    return;
  }
  const Bytes& stored = it->second;
  const auto size = static_cast<int32_t>(stored.size());
  if (!_lendsBuffer) {
    Bytes copy = stored;
    onLoaded(&copy, size, nullptr);
    return;
  }
  _buffer.assign(stored.size() + LentSlack, Scribble);
  std::copy(stored.begin(), stored.end(), _buffer.begin());
  auto self = std::static_pointer_cast<MemoryResourceProvider>(shared_from_this());
  onLoaded(&_buffer, size, [self] { ++self->_releaseCount; });
  std::fill(_buffer.begin(), _buffer.end(), Scribble);
}

bool MemoryResourceProvider::ListImplementation(std::string_view subPath, ListCallback onReady) {
  std::string prefix(subPath);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  for (const auto& [name, bytes] : _resources) {
    if (name.size() > prefix.size() && name.starts_with(prefix)) names.push_back(name.substr(prefix.size()));
  }
  if (names.empty()) {
    onReady(std::nullopt);
    return false;
  }
  onReady(std::move(names));
  return true;
}

bool MemoryResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& localPath) {
  const auto it = _localPaths.find(name);
  if (it == _localPaths.end()) {
    localPath.clear();
    return false;
  }
  localPath = it->second;
  return true;
}

}  // namespace resources
