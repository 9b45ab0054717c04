/*
 * Describes the purchase of a local product as a three-slot array and its answer as a map keyed by
 * endpoint code. The setters write the purchase, and the drama and episode also go into the list
 * query. The answer then brings the user status and the product list together, so both can be
 * updated from one reply.
 */
#pragma once

// A chapter's paid choices: the episode's local products (080001) and the purchase of one of them
// (080002), which travels with the list query of the same episode so the answer refreshes it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "backend/records/local_product_records.h"
#include "storage/record.h"

namespace backend {

struct LocalPurchaseEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

// The drama, episode, chapter and count are held as text, so a count of 2 is "2". Fields without a
// value stay empty until their setter runs.
struct LocalPurchaseParams {
  std::string id = std::string(ApiCodes::LocalPurchase);
  std::optional<std::string> product_key;
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
  std::optional<std::string> product_num;
};

// All three parts exist from construction. The header part has no setter here and keeps its
// defaults unless the caller changes it.
struct LocalPurchaseRequest {
  std::optional<LocalPurchaseParams> purchase = LocalPurchaseParams{};
  std::optional<LocalProductListParams> list = LocalProductListParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};

  void SetProductKey(std::string key);
  void SetProductNum(int32_t count);
  // The drama and episode go into both params records, so purchase and list name one episode.
  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
};

// Either part may be absent, so test each one; an empty product list is not the same as a missing
// one.
struct LocalPurchaseResponse {
  std::optional<UserStatus> userStatus;                       // "050001"
  std::optional<std::vector<LocalProductRecord>> products;    // "080001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::LocalPurchaseParams> {
  using T = backend::LocalPurchaseParams;
  static constexpr std::string_view fullName = "Narrio.Backend.LocalPurchaseParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::product_key>("product_key"),
                 Member<&T::drama_id>("drama_id"),  Member<&T::episode_id>("episode_id"),
                 Member<&T::chapter_id>("chapter_id"), Member<&T::product_num>("product_num")};
};
// The slots are purchase 0, list 1 and header 2, and the numbers must stay with their parts.
template <>
struct storage::RecordInfo<backend::LocalPurchaseRequest> {
  using T = backend::LocalPurchaseRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.LocalPurchaseRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::purchase>("purchase").Key(0), Member<&T::list>("list").Key(1),
                                             Member<&T::header>("header").Key(2)};
};
// Looks parts up by code, so the products come from "080001", the list query's code, and not from
// the purchase's.
template <>
struct storage::RecordInfo<backend::LocalPurchaseResponse> {
  using T = backend::LocalPurchaseResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.LocalPurchaseResponse";
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001"), Member<&T::products>("080001")};
};
