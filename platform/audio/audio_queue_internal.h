#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace platform::audio {

// Single-producer single-consumer queue of trivially copyable items, wait-free on both ends.
// The audio thread is one end of every queue the mixer has, so it must never wait.
template <class T, size_t Capacity>
class SpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  bool Push(const T& item) {
    size_t tail = _tail.load(std::memory_order_relaxed);
    if (tail - _head.load(std::memory_order_acquire) == Capacity) return false;
    _items[tail & (Capacity - 1)] = item;
    _tail.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool Pop(T& item) {
    size_t head = _head.load(std::memory_order_relaxed);
    if (head == _tail.load(std::memory_order_acquire)) return false;
    item = _items[head & (Capacity - 1)];
    _head.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, Capacity> _items{};
  alignas(64) std::atomic<size_t> _head{0};
  alignas(64) std::atomic<size_t> _tail{0};
};

}  // namespace platform::audio
