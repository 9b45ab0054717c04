#pragma once

// The local product list (080001): the paid choices of a drama's episode with their prices and
// how often the user bought each. The progress load asks for it with the episode "0".

#include <cstdint>
#include <optional>
#include <string>

#include "backend/api_codes.h"
#include "storage/record.h"

namespace backend {

struct LocalProductListParams {
  std::string id = std::string(ApiCodes::LocalProductList);
  std::optional<std::string> drama_id;    // decimal text
  std::optional<std::string> episode_id;  // decimal text
};

// Array-shaped; elements 0 and 2 mean nothing to the client.
struct LocalProductRecord {
  int32_t entryId = 0;
  std::optional<std::string> productKey;
  int32_t unused = 0;
  int32_t dramaId = 0;
  int32_t episodeId = 0;
  int32_t chapterId = 0;
  int32_t rubyPrice = 0;
  int32_t ticketPrice = 0;
  int32_t purchaseCount = 0;  // 1 or more: owned
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::LocalProductListParams> {
  using T = backend::LocalProductListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.LocalProductListParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"),
                                             Member<&T::episode_id>("episode_id")};
};
template <>
struct storage::RecordInfo<backend::LocalProductRecord> {
  using T = backend::LocalProductRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.LocalProductRecord";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{
      Member<&T::entryId>("entryId").Key(0),     Member<&T::productKey>("productKey").Key(1),
      Member<&T::unused>("unused").Key(2),       Member<&T::dramaId>("dramaId").Key(3),
      Member<&T::episodeId>("episodeId").Key(4), Member<&T::chapterId>("chapterId").Key(5),
      Member<&T::rubyPrice>("rubyPrice").Key(6), Member<&T::ticketPrice>("ticketPrice").Key(7),
      Member<&T::purchaseCount>("purchaseCount").Key(8)};
};
