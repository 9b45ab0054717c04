#pragma once

// The language calls: the languages the backend offers (070001), one language's text table
// (070002) and the user's choice (050007). The language list also rides along with the login.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "storage/record.h"

namespace backend {

struct LanguageListEndpoint {
  static constexpr std::array<std::string_view, 5> OptionalHeaders = {
      HeaderNames::VersionCheck, HeaderNames::AppType, HeaderNames::PackageName, HeaderNames::Adid,
      HeaderNames::Analytics};
};
struct I18nEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct SetLanguageEndpoint {
  static constexpr std::array<std::string_view, 3> OptionalHeaders = {HeaderNames::AppType, HeaderNames::Adid,
                                                                      HeaderNames::Analytics};
};

struct LanguageListParams {
  std::string id = std::string(ApiCodes::LanguageList);
  std::optional<std::string> app_type_id;  // decimal text, as "X-appType" sends it
};
struct LanguageListRequest {
  std::optional<LanguageListParams> params = LanguageListParams{};
  void SetAppTypeId(int32_t appTypeId);
};

// One language: the app names it by `title` (exact), the backend by `id`, which, unlike the
// `id` of params records, is an ordinary member.
struct LanguageRecord {
  int32_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> version;  // of its text table
  std::optional<std::string> iso;
};
struct LanguageListResponse {
  std::optional<std::vector<LanguageRecord>> languages;  // "070001"
};

struct I18nParams {
  std::string id = std::string(ApiCodes::I18n);
  std::optional<std::string> language_id;
};
struct I18nRequest {
  std::optional<I18nParams> params = I18nParams{};
  void SetLanguageId(int32_t languageId);
};

// One text, array-shaped.
struct I18nEntry {
  std::optional<std::string> key;
  std::optional<std::string> text;
};
struct I18nTableRecord {
  int32_t languageId = 0;
  std::optional<std::string> version;
  std::optional<std::vector<I18nEntry>> entries;
};
struct I18nResponse {
  std::optional<I18nTableRecord> table;  // "070002"
};

struct SetLanguageParams {
  std::string id = std::string(ApiCodes::SetLanguage);
  std::optional<std::string> language_id;
};
struct SetLanguageRequest {
  std::optional<SetLanguageParams> params = SetLanguageParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
  void SetLanguageId(int32_t languageId);
};
struct SetLanguageResponse {
  std::optional<UserStatus> userStatus;  // "050001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::LanguageListParams> {
  using T = backend::LanguageListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.LanguageListParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::app_type_id>("app_type_id")};
};
template <>
struct storage::RecordInfo<backend::LanguageListRequest> {
  using T = backend::LanguageListRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.LanguageListRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::LanguageRecord> {
  using T = backend::LanguageRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.LanguageRecord";
  static constexpr auto members = std::tuple{Member<&T::id>("id"), Member<&T::title>("title"),
                                             Member<&T::version>("version"), Member<&T::iso>("iso")};
};
template <>
struct storage::RecordInfo<backend::LanguageListResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.LanguageListResponse";
  static constexpr auto members = std::tuple{Member<&backend::LanguageListResponse::languages>("070001")};
};
template <>
struct storage::RecordInfo<backend::I18nParams> {
  using T = backend::I18nParams;
  static constexpr std::string_view fullName = "Narrio.Backend.I18nParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::language_id>("language_id")};
};
template <>
struct storage::RecordInfo<backend::I18nRequest> {
  using T = backend::I18nRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.I18nRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::I18nEntry> {
  using T = backend::I18nEntry;
  static constexpr std::string_view fullName = "Narrio.Backend.I18nEntry";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::key>("key").Key(0), Member<&T::text>("text").Key(1)};
};
template <>
struct storage::RecordInfo<backend::I18nTableRecord> {
  using T = backend::I18nTableRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.I18nTableRecord";
  static constexpr auto members = std::tuple{Member<&T::languageId>("language_id"), Member<&T::version>("version"),
                                             Member<&T::entries>("i18n")};
};
template <>
struct storage::RecordInfo<backend::I18nResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.I18nResponse";
  static constexpr auto members = std::tuple{Member<&backend::I18nResponse::table>("070002")};
};
template <>
struct storage::RecordInfo<backend::SetLanguageParams> {
  using T = backend::SetLanguageParams;
  static constexpr std::string_view fullName = "Narrio.Backend.SetLanguageParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::language_id>("language_id")};
};
template <>
struct storage::RecordInfo<backend::SetLanguageRequest> {
  using T = backend::SetLanguageRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.SetLanguageRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::SetLanguageResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.SetLanguageResponse";
  static constexpr auto members = std::tuple{Member<&backend::SetLanguageResponse::userStatus>("050001")};
};
