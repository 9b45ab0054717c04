#pragma once

// Byte helpers and small records for the backend tests.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/record_resolver.h"
#include "storage/record.h"

namespace backend_test {

// "92 82 a2" or "92-82-a2" to bytes.
std::vector<std::byte> Hex(std::string_view text);
std::string ToHex(const std::vector<std::byte>& bytes);
std::vector<std::byte> Concat(std::initializer_list<std::vector<std::byte>> parts);
// A MessagePack string of the given text, written by hand.
std::vector<std::byte> Str(std::string_view text);

enum class Mood : int32_t { Calm = 0, Angry = 2 };

struct Inner {
  int32_t level = 0;
  std::optional<std::string> label;
};

// A map-shaped record with every member kind and constructor values that differ from zero.
struct Sample {
  std::string id = "000001";  // read-only
  int32_t count = 7;
  bool flag = true;
  std::optional<std::string> name = "made";
  std::optional<std::vector<std::string>> tags;
  std::optional<std::map<std::string, int32_t>> scores;
  std::optional<Inner> inner;
  Mood mood = Mood::Angry;
};

// An array-shaped record with a gap at index 1.
struct Triple {
  int32_t first = 5;
  std::optional<std::string> third;
  std::optional<Inner> fourth;
};

struct Empty {};

// A record the test resolver does not know.
struct Unlisted {
  int32_t value = 0;
};

// The test records and the standard types.
backend::IRecordResolver& TestResolver();

}  // namespace backend_test

template <>
struct storage::RecordInfo<backend_test::Inner> {
  using T = backend_test::Inner;
  static constexpr std::string_view fullName = "Test.Inner";
  static constexpr auto members = std::tuple{Member<&T::level>("level"), Member<&T::label>("label")};
};
template <>
struct storage::RecordInfo<backend_test::Sample> {
  using T = backend_test::Sample;
  static constexpr std::string_view fullName = "Test.Sample";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::count>("count"),   Member<&T::flag>("flag"),
                 Member<&T::name>("name"),        Member<&T::tags>("tags"),     Member<&T::scores>("scores"),
                 Member<&T::inner>("inner"),      Member<&T::mood>("mood")};
};
template <>
struct storage::RecordInfo<backend_test::Triple> {
  using T = backend_test::Triple;
  static constexpr std::string_view fullName = "Test.Triple";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::first>("first").Key(0), Member<&T::third>("third").Key(2),
                                             Member<&T::fourth>("fourth").Key(3)};
};
template <>
struct storage::RecordInfo<backend_test::Empty> {
  static constexpr std::string_view fullName = "Test.Empty";
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<backend_test::Unlisted> {
  static constexpr std::string_view fullName = "Test.Unlisted";
  static constexpr auto members = std::tuple{Member<&backend_test::Unlisted::value>("value")};
};
