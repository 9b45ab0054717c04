#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// What the player holds, by kind. The figures move where memory is taken and given back, so
// reading them is free and never walks anything. Any thread.
enum class MemoryKind : uint8_t {
  Texture,         // program textures; bytes: their CPU copies
  TextureGpu,      // textures with pixels given to GL; bytes: what GL holds for them
  RenderTarget,    // render and stream textures with GL storage; bytes: that storage
  FontFace,        // loaded faces; bytes: their font files (mapped, not copied)
  AudioDecoded,    // in-memory clips; bytes: their decoded samples
  AudioStream,     // streaming clips; bytes: the encoded data they keep in memory
  AudioBuffer,     // sources' play-out buffers of decoded frames
  UiObject,        // rect transforms: views and their parts
  WorldObject,     // objects of the world, UI or not
  SceneNode,       // nodes of the story's scene
  Count
};

struct MemoryFigure {
  int64_t count = 0;
  int64_t bytes = 0;
};

class MemoryTally {
 public:
  static void Add(MemoryKind kind, int64_t count, int64_t bytes) {
    Slot& slot = Slots()[static_cast<size_t>(kind)];
    if (count != 0) slot.count.fetch_add(count, std::memory_order_relaxed);
    if (bytes != 0) slot.bytes.fetch_add(bytes, std::memory_order_relaxed);
  }
  static MemoryFigure Read(MemoryKind kind) {
    const Slot& slot = Slots()[static_cast<size_t>(kind)];
    return {slot.count.load(std::memory_order_relaxed), slot.bytes.load(std::memory_order_relaxed)};
  }

 private:
  struct Slot {
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> bytes{0};
  };
  static std::array<Slot, static_cast<size_t>(MemoryKind::Count)>& Slots() {
    static std::array<Slot, static_cast<size_t>(MemoryKind::Count)> slots;
    return slots;
  }
};

// One holder's share of a kind. Counted for as long as it lives (`always`), or only while it
// holds bytes; Set moves its bytes. Not copyable: a share belongs to one holder.
class MemoryShare {
 public:
  explicit MemoryShare(MemoryKind kind, bool always = true) : _kind(kind), _always(always) {
    if (_always) MemoryTally::Add(_kind, 1, 0);
  }
  ~MemoryShare() {
    Set(0);
    if (_always) MemoryTally::Add(_kind, -1, 0);
  }
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;

  void Set(size_t bytes) {
    if (bytes == _bytes) return;
    const int64_t counted = _always ? 0 : (bytes > 0 ? 1 : 0) - (_bytes > 0 ? 1 : 0);
    MemoryTally::Add(_kind, counted, static_cast<int64_t>(bytes) - static_cast<int64_t>(_bytes));
    _bytes = bytes;
  }
  size_t Bytes() const { return _bytes; }

 private:
  MemoryKind _kind;
  bool _always;
  size_t _bytes = 0;
};

}  // namespace platform
