/*
 * Describes the asset grant call to the record serializer: a two-element request array, with the
 * call's own params and the common header record, and a response read for the user status alone.
 * The setters take integers although the params hold text. The RecordInfo specialisations at the
 * end fix the keys and indexes of the records on the wire.
 */
#pragma once

// Granting the user a number of one asset (012003); the app never sends it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "storage/record.h"

namespace backend {

struct AssetGrantEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct AssetGrantParams {
  std::string id = std::string(ApiCodes::AssetGrant);
  std::optional<std::string> asset_id;   // decimal text
  std::optional<std::string> asset_num;  // decimal text
};
struct AssetGrantRequest {
  // Both elements start filled, so a new request already carries its API code and the header,
  // while the asset fields are null until set. Resetting an optional writes nil in its place.
  std::optional<AssetGrantParams> params = AssetGrantParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};

  void SetAssetId(int32_t assetId);
  void SetAssetNum(int32_t assetNum);
};
struct AssetGrantResponse {
  // Nothing under the grant's own code is kept; the balances in the user status are all this
  // record takes from the answer.
  std::optional<UserStatus> userStatus;  // "050001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::AssetGrantParams> {
  using T = backend::AssetGrantParams;
  static constexpr std::string_view fullName = "Narrio.Backend.AssetGrantParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::asset_id>("asset_id"), Member<&T::asset_num>("asset_num")};
};
template <>
struct storage::RecordInfo<backend::AssetGrantRequest> {
  using T = backend::AssetGrantRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.AssetGrantRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::AssetGrantResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.AssetGrantResponse";
  static constexpr auto members = std::tuple{Member<&backend::AssetGrantResponse::userStatus>("050001")};
};
