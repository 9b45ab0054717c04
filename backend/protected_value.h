#pragma once

// A value kept masked in memory with a check word beside it, so that a memory editor looking
// for a price or a product key does not find it, and one that changes the bytes is noticed.
// A failed check is logged once per holder; the value read back is then whatever the bytes say.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace backend {

namespace detail {
uint64_t NewProtectionMask();
uint64_t CheckWord(const void* bytes, size_t size, uint64_t mask);
void ReportTamperedValue();
}  // namespace detail

template <class T>
class ProtectedValue {
  static_assert(std::is_same_v<T, std::string> || std::is_integral_v<T>, "a text or an integer");

 public:
  explicit ProtectedValue(T value = T{}) : _mask(detail::NewProtectionMask()) { Store(value); }

  T Value() const {
    T value = Unmask();
    if (Check(value) != _check && !_reported) {
      _reported = true;
      detail::ReportTamperedValue();
    }
    return value;
  }

  bool Equals(const ProtectedValue* other) const { return other && other->Value() == Value(); }
  bool Equals(const std::shared_ptr<ProtectedValue>& other) const { return Equals(other.get()); }

 private:
  void Store(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      _masked = value;
      for (size_t i = 0; i < _masked.size(); ++i) _masked[i] = static_cast<char>(_masked[i] ^ MaskByte(i));
    } else {
      _masked = static_cast<T>(static_cast<uint64_t>(value) ^ _mask);
    }
    _check = Check(value);
  }
  T Unmask() const {
    if constexpr (std::is_same_v<T, std::string>) {
      std::string value = _masked;
      for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(value[i] ^ MaskByte(i));
      return value;
    } else {
      return static_cast<T>(static_cast<uint64_t>(_masked) ^ _mask);
    }
  }
  char MaskByte(size_t i) const { return static_cast<char>(_mask >> ((i % 8) * 8)); }
  uint64_t Check(const T& value) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return detail::CheckWord(value.data(), value.size(), _mask);
    } else {
      return detail::CheckWord(&value, sizeof value, _mask);
    }
  }

  uint64_t _mask;
  T _masked{};
  uint64_t _check = 0;
  mutable bool _reported = false;
};

}  // namespace backend
