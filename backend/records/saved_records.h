#pragma once

// The records the app keeps on the device or sends as JSON, outside the wire formatters: the
// analytics entries that wait for upload, the backup of the device identifiers, the cached text
// table and the variables of old saved games. The stored ones use the binary object format.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/record.h"

namespace backend::data {

// Registers these records with the binary object format, so that a stored queue finds its kinds
// by name. Safe to call repeatedly.
void RegisterSavedRecords();

// A fresh id of an analytics entry: 8 characters of a-z and 0-9, from one generator for the
// whole process seeded once from the system's entropy (time seeds give two quick entries one id,
// and acknowledging that id would drop the one not yet sent). Safe from any thread.
std::string NewAnalyticsId();

// An entry of the analytics queue. Each kind gives its own `Type`; the base is only ever made by
// the binary object format, which needs a type it can construct, and has no kind.
struct AnalyticsData {
  std::string id = NewAnalyticsId();

  virtual ~AnalyticsData() = default;
  virtual std::string_view Type() const { return {}; }
};

struct MetricsAnalyticsData : AnalyticsData {
  int32_t episode_id = 0;  // 1-based positions of the current episode and chapter
  int32_t chapter_id = 0;
  std::optional<std::string> key;
  std::optional<std::string> value;  // the event's values joined by ";"
  std::string_view Type() const override { return "metrics"; }
};

struct AssetDownloadAnalyticsData : AnalyticsData {
  int32_t episode_id = 0;
  int32_t chapter_id = 0;
  int32_t asset_num = 0;
  int32_t ms = 0;
  std::string_view Type() const override { return "asset_download"; }
};

struct ReviewAnalyticsData : AnalyticsData {
  int32_t star = 0;
  std::string_view Type() const override { return "review"; }
};

// One JSON object of the entry's members by name, "type" included.
std::string ToJson(const AnalyticsData& entry);

// The upload text of a queue and what became of its entries.
struct AnalyticsUpload {
  static constexpr size_t Limit = 10000;  // characters of the whole text

  std::string text;                      // {"list":[...]}
  std::vector<std::string> sentIds;      // the entries the text holds
  // Entries whose JSON alone can never fit (or is empty): the queue should drop them, or they
  // would block every upload after them.
  std::vector<std::string> unfitIds;
};
// The entries in order while they fit; the first that does not fit (but could on its own) ends
// the list, and it and the later ones wait.
AnalyticsUpload BuildAnalyticsUpload(const std::vector<std::unique_ptr<AnalyticsData>>& queue);

// The backup of the device's "uuid" and "guid" identifiers.
struct UG {
  std::optional<std::string> u;
  std::optional<std::string> g;
};

// The cached text table of one language.
struct I18NData {
  int32_t languageId = 0;
  std::optional<std::string> version;
  std::optional<std::map<std::string, std::string>> data;  // text key -> text
};

// The variables of a saved game of an older format, read from JSON.
struct LegacyVarsData {
  std::optional<std::map<std::string, float>> fvar;
  std::optional<std::map<std::string, std::string>> svar;

  // None for text that is not a JSON object or nests deeper than 16; members of the wrong kind
  // are left out.
  static std::optional<LegacyVarsData> FromJson(std::string_view text);
};

}  // namespace backend::data

template <>
struct storage::RecordInfo<backend::data::AnalyticsData> {
  using T = backend::data::AnalyticsData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.AnalyticsData";
  static constexpr auto members = std::tuple{Member<&T::id>("id")};
};
template <>
struct storage::RecordInfo<backend::data::MetricsAnalyticsData> {
  using T = backend::data::MetricsAnalyticsData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.MetricsAnalyticsData";
  using Base = backend::data::AnalyticsData;
  static constexpr auto members = std::tuple{Member<&T::episode_id>("episode_id"), Member<&T::chapter_id>("chapter_id"),
                                             Member<&T::key>("key"), Member<&T::value>("value")};
};
template <>
struct storage::RecordInfo<backend::data::AssetDownloadAnalyticsData> {
  using T = backend::data::AssetDownloadAnalyticsData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.AssetDownloadAnalyticsData";
  using Base = backend::data::AnalyticsData;
  static constexpr auto members = std::tuple{Member<&T::episode_id>("episode_id"), Member<&T::chapter_id>("chapter_id"),
                                             Member<&T::asset_num>("asset_num"), Member<&T::ms>("ms")};
};
template <>
struct storage::RecordInfo<backend::data::ReviewAnalyticsData> {
  using T = backend::data::ReviewAnalyticsData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.ReviewAnalyticsData";
  using Base = backend::data::AnalyticsData;
  static constexpr auto members = std::tuple{Member<&T::star>("star")};
};
template <>
struct storage::RecordInfo<backend::data::UG> {
  using T = backend::data::UG;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.UG";
  static constexpr auto members = std::tuple{Member<&T::u>("u"), Member<&T::g>("g")};
};
template <>
struct storage::RecordInfo<backend::data::I18NData> {
  using T = backend::data::I18NData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.I18NData";
  static constexpr auto members =
      std::tuple{Member<&T::languageId>("languageId"), Member<&T::version>("version"), Member<&T::data>("data")};
};
template <>
struct storage::RecordInfo<backend::data::LegacyVarsData> {
  using T = backend::data::LegacyVarsData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.LegacyVarsData";
  static constexpr auto members = std::tuple{Member<&T::fvar>("fvar"), Member<&T::svar>("svar")};
};
