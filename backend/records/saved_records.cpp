/*
 * Registers the saved record types, makes ids for analytics entries, packs queued entries into a
 * size-limited JSON upload and reads legacy variables from JSON. BuildAnalyticsUpload runs each
 * entry through ToJson and reports which ids went in and which can never fit, so the caller can
 * tell both from those still waiting. Only the id generator and the registration flag are shared
 * state.
 */
#include "backend/records/saved_records.h"

#include "backend/json_depth.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "storage/record_codec.h"

namespace backend::data {

using Json = nlohmann::json;

// The local static runs the registration once, on the first call, even when threads call at the
// same time; later calls do nothing.
void RegisterSavedRecords() {
  static const bool registered = [] {
    storage::RegisterRecords<AnalyticsData, MetricsAnalyticsData, AssetDownloadAnalyticsData, ReviewAnalyticsData, UG,
                             I18NData, LegacyVarsData>();
    return true;
  }();
  (void)registered;
}

std::string NewAnalyticsId() {
  static constexpr std::string_view Alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex mutex;
  static std::mt19937_64 generator = [] {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(seed);
  }();
  // Both bounds are inclusive, hence the minus one: 36 characters give indexes 0 to 35.
  std::uniform_int_distribution<size_t> pick(0, Alphabet.size() - 1);
  std::string id(8, ' ');
  // Drawing changes the generator's state, so threads must take turns. Its seeding above needs no
  // lock, as the language initialises a local static only once.
  std::lock_guard lock(mutex);
  for (char& c : id) c = Alphabet[pick(generator)];
  return id;
}

namespace {

// A missing text becomes JSON null, so the key is still present and differs from an empty text.
Json Text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// Writes the common fields, then those of the first matching kind. An entry of no known kind gives
// an empty string, which BuildAnalyticsUpload counts as unfit.
std::string ToJson(const AnalyticsData& entry) {
  Json object{{"id", entry.id}, {"type", std::string(entry.Type())}};
  if (const auto* metrics = dynamic_cast<const MetricsAnalyticsData*>(&entry)) {
    object["episode_id"] = metrics->episode_id;
    object["chapter_id"] = metrics->chapter_id;
    object["key"] = Text(metrics->key);
    object["value"] = Text(metrics->value);
  } else if (const auto* download = dynamic_cast<const AssetDownloadAnalyticsData*>(&entry)) {
    object["episode_id"] = download->episode_id;
    object["chapter_id"] = download->chapter_id;
    object["asset_num"] = download->asset_num;
    object["ms"] = download->ms;
  } else if (const auto* review = dynamic_cast<const ReviewAnalyticsData*>(&entry)) {
    object["star"] = review->star;
  } else {
    return {};  // no kind: nothing to send
  }
  // Texts from the app may hold broken UTF-8; they go out with replacement characters.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

AnalyticsUpload BuildAnalyticsUpload(const std::vector<std::unique_ptr<AnalyticsData>>& queue) {
  static constexpr std::string_view Opening = "{\"list\":[";
  static constexpr std::string_view Closing = "]}";
  // Room for the entries once the closing is counted.
  constexpr size_t Room = AnalyticsUpload::Limit - Closing.size();
  AnalyticsUpload upload;
  upload.text = Opening;
  bool full = false;
  for (const auto& entry : queue) {
    if (!entry) continue;
    const std::string json = ToJson(*entry);
    // Measures the entry as if it were alone: 9 bytes of opening plus its own must leave 2 for the
    // closing. This comes before the check for a full upload, so unfit entries further back are
    // still reported.
    if (json.empty() || Opening.size() + json.size() > Room) {
      upload.unfitIds.push_back(entry->id);
      continue;
    }
    // Once one entry had to wait, later ones wait too, even if they are small enough, which keeps
    // the queue order.
    if (full) continue;
    const bool first = upload.sentIds.empty();
    // Counts a comma for every entry but the first. The first has already passed the same bound
    // above, so an upload never stays empty while a fitting entry is queued.
    if (upload.text.size() + json.size() + (first ? 0 : 1) > Room) {
      full = true;  // it and the later ones wait for the next request
      continue;
    }
    if (!first) upload.text += ',';
    upload.text += json;
    upload.sentIds.push_back(entry->id);
  }
  upload.text += Closing;
  return upload;
}

std::optional<LegacyVarsData> LegacyVarsData::FromJson(std::string_view text) {
  // Two levels make a legacy save; text from the backend nested far deeper is none.
  if (!JsonDepthWithin(text, 16)) return std::nullopt;
  // With exceptions turned off, broken text gives a discarded value, which is not an object and so
  // ends as no result.
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  LegacyVarsData vars;
  if (const auto fvar = json.find("fvar"); fvar != json.end() && fvar->is_object()) {
    vars.fvar.emplace();
    for (const auto& [name, value] : fvar->items()) {
      // Entries of another type are skipped one by one: {"a":1,"b":"x"} keeps only a, as 1.0.
      if (value.is_number()) (*vars.fvar)[name] = value.get<float>();
    }
  }
  // Independent of fvar: a missing or mistyped map stays unset, an empty object gives an empty
  // map, and "{}" still yields a result with both unset.
  if (const auto svar = json.find("svar"); svar != json.end() && svar->is_object()) {
    vars.svar.emplace();
    for (const auto& [name, value] : svar->items()) {
      if (value.is_string()) (*vars.svar)[name] = value.get<std::string>();
    }
  }
  return vars;
}

}  // namespace backend::data
