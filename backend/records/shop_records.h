#pragma once

// The shop's two lists, product offers (060001) and exchange offers (060002), as the login
// carries them: their params records and their content records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_codes.h"
#include "storage/record.h"

namespace backend {

// The backend's currencies; any value outside 2 to 4 is no currency to the client.
enum class AssetGroup : int32_t { None = 1, Ruby = 2, Ticket = 3, Point = 4 };

struct ShopProductListParams {
  std::string id = std::string(ApiCodes::ShopProductList);
};
struct ExchangeListParams {
  std::string id = std::string(ApiCodes::ExchangeList);
};

// One product of the store, array-shaped.
struct ShopProductRecord {
  int32_t shopProductId = 0;
  AssetGroup assetGroup{};
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> storeProductId;  // what the platform's store sells it as
  std::optional<std::string> price;
  int32_t amount = 0;
  int32_t bonus = 0;
  bool hotDeal = false;
};

// One exchange offer; the list names its cost ex_*, the exchange call exchange_*.
struct ExchangeRecord {
  int32_t asset_id = 0;
  AssetGroup asset_group_id{};
  int32_t asset_num = 0;
  AssetGroup ex_asset_group_id{};
  int32_t ex_asset_num = 0;
  std::optional<std::string> title;
  std::optional<std::string> desc;
};

}  // namespace backend

template <>
struct storage::EnumInfo<backend::AssetGroup> {
  using E = backend::AssetGroup;
  static constexpr std::string_view fullName = "Narrio.Backend.AssetGroup";
  static constexpr bool flags = false;
  static constexpr std::array names = {EnumName<E>{"None", E::None}, EnumName<E>{"Ruby", E::Ruby},
                                       EnumName<E>{"Ticket", E::Ticket}, EnumName<E>{"Point", E::Point}};
};
template <>
struct storage::RecordInfo<backend::ShopProductListParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductListParams";
  static constexpr auto members = std::tuple{Member<&backend::ShopProductListParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::ExchangeListParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeListParams";
  static constexpr auto members = std::tuple{Member<&backend::ExchangeListParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::ShopProductRecord> {
  using T = backend::ShopProductRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.ShopProductRecord";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{
      Member<&T::shopProductId>("shopProductId").Key(0), Member<&T::assetGroup>("assetGroup").Key(1),
      Member<&T::title>("title").Key(2),                 Member<&T::description>("description").Key(3),
      Member<&T::storeProductId>("storeProductId").Key(4), Member<&T::price>("price").Key(5),
      Member<&T::amount>("amount").Key(6),               Member<&T::bonus>("bonus").Key(7),
      Member<&T::hotDeal>("hotDeal").Key(8)};
};
template <>
struct storage::RecordInfo<backend::ExchangeRecord> {
  using T = backend::ExchangeRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.ExchangeRecord";
  static constexpr auto members = std::tuple{
      Member<&T::asset_id>("asset_id"),       Member<&T::asset_group_id>("asset_group_id"),
      Member<&T::asset_num>("asset_num"),     Member<&T::ex_asset_group_id>("ex_asset_group_id"),
      Member<&T::ex_asset_num>("ex_asset_num"), Member<&T::title>("title"),
      Member<&T::desc>("desc")};
};
