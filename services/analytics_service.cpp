/*
 * Queues the app's own records in memory until the backend acknowledges them or room runs out, and
 * passes sales and progress events to outside kits. A record goes through Add, which renders its
 * JSON once, trims the queue and schedules a delayed save; the upload text is then assembled from
 * those ready strings, and acknowledged ids shrink the queue and schedule another save. _records
 * and _json run in parallel, index by index, and _queuedJson is the sum of the lengths in _json,
 * so the three must change together. Kit callbacks and the save routine can outlast the object, so
 * they hold a weak pointer to _self and do nothing once it is gone.
 */
#include "services/analytics_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>

#include "platform/log.h"
#include "platform/routine_runner.h"
#include "platform/world.h"
#include "services/obscured_constants.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"

namespace services {
namespace {

using backend::data::AnalyticsData;
using Json = nlohmann::json;
constexpr const char* Tag = "services";
// Opening takes 9 characters and Closing 2, so with a limit of 10000 a single record may have at
// most 9989. Add and BuildJson both count with these sizes, which keeps a record that Add accepts
// small enough to be sent alone.
constexpr std::string_view Opening = "{\"list\":[";
constexpr std::string_view Closing = "]}";

// Clock for the delayed save. The due time and the later check both come from here, so they can be
// compared; without a world it stands at 0.
double Now() {
  platform::World* world = platform::World::Current();
  return world ? world->Clock().UnscaledTime() : 0.0;
}

// Outside text in a log line: control characters would forge lines of their own.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
    // count as control characters, which would spoil UTF-8 text.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Value 0 to 15 of a hexadecimal digit in either case, or -1 for another character, which lets
// PercentDecode keep a malformed escape as plain text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; anything else, a lone "%" included, stays as it is. "+" is no blank.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the percent sign: "%41" gives "A", while "%4" at the end is
    // copied unchanged. The decoded byte is not looked at again, so "%2541" becomes "%41" and not
    // "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Only ASCII letters may open a scheme; digits, "+", "-" and "." may follow. "a1:" passes and
// "1a:" does not, whatever the locale.
bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool HasControlCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// With exceptions switched off the parser returns a discarded value for malformed text, which
// becomes none here, as does valid JSON that is not an object, such as "[1]".
std::optional<Json> ParseObject(std::string_view text) {
  Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

}  // namespace

// Restores the queue before the kits start. _self holds a pointer to this object in a shared cell;
// locking a weak copy shows that the destructor has not yet released the cell, but does not itself
// keep the service alive.
AnalyticsService::AnalyticsService(const ObscuredConstants& constants, Kits kits, std::string packageId)
    : _attributionKey(constants.AttributionDevKey()),
      _receiptKey(constants.StoreReceiptKey()),
      _socialKitOn(!constants.SocialKitSwitch().empty()),
      _kits(kits),
      _packageId(std::move(packageId)),
      _self(std::make_shared<AnalyticsService*>(this)) {
  using namespace backend::data;
  // The queue is stored through base class pointers, so the concrete record types are registered
  // before anything is read. A new kind of record that is to be queued belongs in this list too.
  storage::RegisterRecords<AnalyticsData, MetricsAnalyticsData, AssetDownloadAnalyticsData, ReviewAnalyticsData>();
  std::optional<std::vector<std::unique_ptr<AnalyticsData>>> stored;
  const std::optional<std::vector<std::byte>> bytes = storage::UserDataStore::Read(FileName);
  if (bytes && bytes->size() <= MaxFileBytes) {
    try {
      storage::DeserializeOptions options;
      stored = storage::BinarySerializer::Deserialize<std::vector<std::unique_ptr<AnalyticsData>>>(*bytes, &options);
    } catch (const std::exception&) {
      platform::RethrowOutOfMemory();
      stored.reset();
    }
  }
  // A null first record counts as a damaged file and discards the whole list. Nulls further back
  // do not: Add skips them one by one.
  if (stored && !stored->empty() && !stored->front()) stored.reset();
  if (stored) {
    // The JSON texts are not stored, so Add renders them afresh and applies the same size limits
    // as for new records. It also sets a save time, which is cleared after the loop; a save
    // routine started here finds none and ends.
    for (auto& record : *stored) Add(std::move(record));
    // Reading is no change: nothing to save.
    _writeDue.reset();
  } else if (bytes) {
    platform::Log::Warning(Tag, "The stored analytics queue is damaged or too large; starting empty");
  }

  // The later event and purchase calls test the same two conditions. A failure during start-up is
  // only logged and does not switch the kit off, so events are still handed to it afterwards.
  if (_kits.attribution && !_attributionKey.empty()) {
    try {
      _kits.attribution->Initialize(_attributionKey, _packageId);
      _kits.attribution->Start();
      _kits.attribution->SetStoreName(GetStoreName(_packageId));
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      platform::Log::Info(Tag, std::string("Attribution kit failed to initialise: ") + error.what());
    }
  }
  InitSocialKit();
}

AnalyticsService::~AnalyticsService() {
  // A change of the last second is saved now rather than lost with the process.
  if (_writeDue) WriteNow();
  // The routine is stopped before _self is released. Kits outlive the service and may still call
  // back later; their weak pointers then fail to lock.
  if (platform::RoutineRunner::IsRunning(_writeRoutine)) platform::RoutineRunner::Stop(_writeRoutine);
  _self.reset();
}

// The store is the fourth dot-separated part of the package id: "com.a.b.shop" and
// "com.a.b.shop.x" both give "shop". With fewer than three dots, as in "com.a.b", the default name
// is returned.
std::string AnalyticsService::GetStoreName(std::string_view packageId) {
  size_t start = 0;
  for (int part = 0; part < 3; ++part) {
    const size_t dot = packageId.find('.', start);
    if (dot == std::string_view::npos) return "googleplay";
    start = dot + 1;
  }
  return std::string(packageId.substr(start, packageId.find('.', start) - start));
}

void AnalyticsService::InitSocialKit() {
  if (!_socialKitOn || !_kits.social) return;
  std::weak_ptr<AnalyticsService*> self = _self;
  // Shared by both paths below, whether the kit was ready already or becomes ready later. It
  // captures the weak pointer rather than this, and so does the nested link callback, since either
  // may run after the service is destroyed.
  auto activate = [self]() {
    auto alive = self.lock();
    if (!alive) return;
    AnalyticsService& service = **alive;
    service._kits.social->ActivateApp();
    service._kits.social->FetchDeferredAppLink([self](std::optional<std::string> link) {
      if (auto target = self.lock()) (*target)->ParseLink(link);
    });
  };
  try {
    if (_kits.social->IsInitialized()) {
      activate();
      return;
    }
    // The callback can run after InitSocialKit has returned, when the outer try no longer covers
    // it, so it catches for itself. Being called does not prove success, hence the second look at
    // IsInitialized.
    _kits.social->Initialize([self, activate]() {
      auto alive = self.lock();
      if (!alive) return;
      try {
        if (!(*alive)->_kits.social->IsInitialized()) {
          platform::Log::Info(Tag, "Social kit failed to initialise");
          return;
        }
        activate();
      } catch (const std::exception& error) {
        platform::RethrowOutOfMemory();
        platform::Log::Info(Tag, std::string("Social kit failed to initialise: ") + error.what());
      }
    });
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Info(Tag, std::string("Social kit failed to initialise: ") + error.what());
  }
}

DeepLink AnalyticsService::ReadDeepLink(std::string_view link) {
  DeepLink result;
  const size_t colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0) return result;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(link[i], i == 0)) return result;
  }
  const std::string_view rest = link.substr(colon + 1);
  std::string host;
  if (rest.starts_with("//")) {
    // Reduces the authority to the bare host: "user@Referrer:80" loses "user@", then ":80", and is
    // lowercased to "referrer". A bracketed host keeps its colons, as they are part of the address
    // and do not start a port.
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) {
      authority = authority.substr(0, authority.find(']') + 1);
    } else {
      authority = authority.substr(0, authority.find(':'));
    }
    host.assign(authority);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  }
  std::string_view query;
  const size_t hash = rest.find('#');
  const size_t question = rest.find('?');
  // A question mark behind "#" belongs to the fragment and starts no query. When there is no "#",
  // hash is npos, the largest value, so the comparison still holds.
  if (question != std::string_view::npos && question < hash) {
    query = rest.substr(question, hash == std::string_view::npos ? std::string_view::npos : hash - question);
  }
  while (query.starts_with('?')) query.remove_prefix(1);

  std::map<std::string, std::optional<std::string>, std::less<>> values;
  if (!query.empty()) {
    size_t start = 0;
    for (;;) {
      // Without a further "&" the search gives npos, and min turns that into the end of the query,
      // which also ends the loop.
      const size_t end = std::min(query.find('&', start), query.size());
      const std::string_view part = query.substr(start, end - start);
      const size_t equals = part.find('=');
      std::optional<std::string> value;
      if (equals != std::string_view::npos) {
        const std::string_view piece = part.substr(equals + 1);
        // The value stops at a second "=", so "a=b=c" gives "b". The cut comes before decoding, so
        // an escaped "%3D" stays inside the value. A key without "=" has no value at all, which
        // differs from an empty one.
        value = PercentDecode(piece.substr(0, piece.find('=')));
      }
      // emplace refuses a key that is already present, which makes the whole link invalid instead
      // of letting one of the two win. Keys are compared undecoded and by case; two empty parts,
      // as in "a&&&b", also count as a repeat.
      if (!values.emplace(std::string(part.substr(0, equals)), std::move(value)).second) return result;
      if (end == query.size()) break;
      start = end + 1;
    }
  }
  result.valid = true;
  if (host == "referrer") {
    if (const auto it = values.find("referrer"); it != values.end()) {
      result.setsReferrer = true;
      result.referrer = it->second;
      // The referrer goes into a request header.
      if (result.referrer && (result.referrer->size() > MaxReferrerBytes || HasControlCharacters(*result.referrer))) {
        result.refused = true;
      }
    }
  }
  return result;
}

void AnalyticsService::ParseLink(const std::optional<std::string>& link) {
  if (!link || link->empty()) return;
  const DeepLink parsed = ReadDeepLink(*link);
  if (!parsed.valid) {
    platform::Log::Error(Tag, "Error parsing deeplink: " + Printable(*link));
    return;
  }
  if (parsed.refused) {
    platform::Log::Error(Tag, "Refused the deeplink's referrer: control characters or more than 1024 bytes");
    return;
  }
  // Replaces an earlier referrer, including one taken from the source. A "referrer" key without a
  // value clears it, so the next GetReferrer asks the source again.
  if (parsed.setsReferrer) _referrer = parsed.referrer;
}

// A known referrer is returned without asking the source again. Callers can tell two cases apart:
// an empty string means there is no referrer, none means the source failed. Neither a failure nor
// a missing answer is remembered, so the next call tries again.
std::optional<std::string> AnalyticsService::GetReferrer() {
  if (_referrer) return _referrer;
  if (!_kits.referrer) return std::string();
  try {
    _referrer = _kits.referrer->GetReferrer();
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Install referrer: the platform failed: ") + error.what());
    return std::nullopt;
  }
  return _referrer.value_or(std::string());
}

// SendMetric and SendAssetDownload copy these numbers into a record when they are called, so the
// context must be set before them; records already queued keep their old numbers.
void AnalyticsService::SetChapterContext(int32_t episodeNumber, int32_t chapterNumber,
                                         std::optional<std::map<std::string, std::string>> choiceMetrics) {
  _episodeNumber = episodeNumber;
  _chapterNumber = chapterNumber;
  _choiceMetrics = std::move(choiceMetrics);
}

// Takes ownership of the record. One that is null, has empty JSON or comes after analytics was
// disabled is dropped without a log line. The text is made here once, so later changes to the
// record would not reach the upload.
void AnalyticsService::Add(std::unique_ptr<AnalyticsData> record) {
  if (!record || !_enabled) return;
  std::string json = backend::data::ToJson(*record);
  if (json.empty()) return;
  // One that could never fit an upload would block every upload behind it.
  if (Opening.size() + json.size() > MaxJsonLength - Closing.size()) {
    platform::Log::Warning(Tag, "Dropped an analytics record of " + std::to_string(json.size()) +
                                    " characters: it can never fit an upload");
    return;
  }
  _queuedJson += json.size();
  _records.push_back(std::move(record));
  _json.push_back(std::move(json));
  if (_queuedJson > MaxQueuedJson) {
    // Down to three quarters at once, so that a full queue does not shift itself on every record.
    size_t dropped = 0;
    // The target is 67500 characters. No record exceeds 9989, so the loop stops well before the
    // queue is empty and the newest record stays.
    while (_queuedJson > MaxQueuedJson / 4 * 3) {
      _queuedJson -= _json[dropped].size();
      ++dropped;
    }
    _records.erase(_records.begin(), _records.begin() + static_cast<std::ptrdiff_t>(dropped));
    _json.erase(_json.begin(), _json.begin() + static_cast<std::ptrdiff_t>(dropped));
    platform::Log::Warning(Tag, "The analytics queue is full: dropped its " + std::to_string(dropped) + " oldest record(s)");
  }
  Write();
}

bool AnalyticsService::HasPendingAnalytics() { return _enabled && !_records.empty(); }

std::string AnalyticsService::BuildJson() const { return BuildJson(_json, MaxJsonLength); }

std::string AnalyticsService::BuildJson(std::span<const std::string> recordTexts, size_t limit) {
  // Tests the limit in two steps because the sizes are unsigned and a plain subtraction would
  // wrap. Below 11 characters not even an empty list fits, and the result is an empty string.
  if (limit < Closing.size() || limit - Closing.size() < Opening.size()) return {};
  const size_t room = limit - Closing.size();
  std::string text;
  text.reserve(limit);
  text = Opening;
  bool first = true;
  for (const std::string& json : recordTexts) {
    if (json.empty()) continue;
    const size_t separator = first ? 0 : 1;
    // With a limit of 20 the room is 18. A first record of 4 characters brings the text to 13, a
    // second with its comma to 18, and a third would need 23, so the list ends there and closes at
    // exactly 20.
    if (text.size() + separator + json.size() > room) break;
    if (!first) text.push_back(',');
    text += json;
    first = false;
  }
  text += Closing;
  return text;
}

// Removes the records whose ids were accepted and closes the gaps in one pass, keeping the order.
// Unknown ids have no effect, and no list at all means nothing was accepted. Records left out of
// the upload stay queued for the next one.
void AnalyticsService::AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return;
  const std::set<std::string, std::less<>> accepted(ids->begin(), ids->end());
  size_t kept = 0;
  for (size_t i = 0; i < _records.size(); ++i) {
    if (accepted.contains(_records[i]->id)) {
      _queuedJson -= _json[i].size();
      continue;
    }
    if (kept != i) {
      _records[kept] = std::move(_records[i]);
      _json[kept] = std::move(_json[i]);
    }
    ++kept;
  }
  // Nothing was removed, so the saved file still matches the queue and no write is needed.
  if (kept == _records.size()) return;
  _records.resize(kept);
  _json.resize(kept);
  Write();
}

void AnalyticsService::Write() {
  // Each change moves the save to one second after itself. A change at 10.0 sets 11.0 and another
  // at 10.6 sets 11.6; the routine wakes at 11.0, finds 0.6 seconds left and waits again. A steady
  // stream of changes therefore keeps putting the save off.
  _writeDue = Now() + 1.0;
  if (platform::RoutineRunner::IsRunning(_writeRoutine)) return;  // it waits for the new time
  _writeRoutine = platform::RoutineRunner::Run(WriteAfterOneSecond(_self));
  if (!_writeRoutine && _writeDue) {
    // No world to wait in: save at once rather than never.
    _writeDue.reset();
    WriteNow();
  }
}

platform::Routine AnalyticsService::WriteAfterOneSecond(std::weak_ptr<AnalyticsService*> self) {
  for (;;) {
    double wait = 0.0;
    {
      // The lock lives only in this block and is released before the wait, so the routine does not
      // hold the cell while it sleeps and sees on waking whether the service has gone.
      auto alive = self.lock();
      if (!alive) co_return;
      AnalyticsService& service = **alive;
      if (!service._writeDue) co_return;
      wait = *service._writeDue - Now();
      if (wait <= 0.0) {
        service._writeDue.reset();
        // The handle is cleared before saving, so that the next change starts a new routine
        // instead of relying on this one, which is about to end.
        service._writeRoutine = {};
        service.WriteNow();
        co_return;
      }
    }
    co_await platform::WaitSecondsRealtime(wait);
  }
}

// Writes the whole queue each time, not just the change, so a removal needs no special handling.
// If serializing throws, WriteEncoded receives none in place of bytes.
bool AnalyticsService::WriteNow() {
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  std::optional<std::vector<std::byte>> bytes;
  try {
    bytes = storage::BinarySerializer::Serialize(_records, &options);
  } catch (const std::exception&) {
    platform::RethrowOutOfMemory();
    bytes.reset();
  }
  return storage::WriteEncoded(FileName, bytes, "analytics queue");
}

void AnalyticsService::SendMetric(const std::string& key, const std::vector<std::string>& values) {
  auto record = std::make_unique<backend::data::MetricsAnalyticsData>();
  record->episode_id = _episodeNumber;
  record->chapter_id = _chapterNumber;
  record->key = key;
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined.push_back(';');
    joined += values[i];
  }
  // A single "choice" value is looked up in the chapter's table and replaced by the text found
  // there; without a match the value itself is sent. Several values are never looked up, only
  // joined: "a" and "b" give "a;b".
  if (key == "choice" && values.size() == 1 && _choiceMetrics) {
    if (const auto it = _choiceMetrics->find(values[0]); it != _choiceMetrics->end()) joined = it->second;
  }
  record->value = std::move(joined);
  Add(std::move(record));
}

void AnalyticsService::SendAssetDownload(int32_t assetCount, int32_t milliseconds) {
  auto record = std::make_unique<backend::data::AssetDownloadAnalyticsData>();
  record->episode_id = _episodeNumber;
  record->chapter_id = _chapterNumber;
  record->asset_num = assetCount;
  record->ms = milliseconds;
  Add(std::move(record));
}

void AnalyticsService::SendReview(int32_t stars) {
  auto record = std::make_unique<backend::data::ReviewAnalyticsData>();
  record->star = stars;
  Add(std::move(record));
}

void AnalyticsService::SendKitEvent(const std::string& name, const std::map<std::string, std::string>& values) {
  if (!_kits.attribution || _attributionKey.empty()) return;
  try {
    _kits.attribution->SendEvent(name, values);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, error.what());
  }
}

void AnalyticsService::SendLogin() { SendKitEvent(IAttributionKit::LoginEvent, {}); }

void AnalyticsService::SendChapterCompleted(const std::string& chapterId) {
  SendKitEvent("g_chapter_completed", {{"chapterid", chapterId}});
}

void AnalyticsService::SendEpisodeCompleted(const std::string& episodeId) {
  SendKitEvent("g_episode_completed", {{"episodeid", episodeId}});
}

void AnalyticsService::SendChapterMilestone(int32_t chapterNumber) {
  SendKitEvent("g_chapter" + std::to_string(chapterNumber) + "_completed", {});
}

// Works on the digits as text, so no binary rounding creeps in. A sign other than "-", a thousands
// separator or an exponent gives none, while ".5" and "5." are accepted and give "0.5" and "5".
std::optional<std::string> AnalyticsService::FormatPrice(std::string_view decimal) {
  bool negative = false;
  if (decimal.starts_with('-')) {
    negative = true;
    decimal.remove_prefix(1);
  }
  const size_t point = decimal.find('.');
  std::string whole(decimal.substr(0, point));
  std::string fraction(point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1));
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto digits = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty() && whole.empty()) return std::nullopt;
  // The third decimal alone decides: "1.0049" rounds down to "1" and "4.995" rounds up.
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction.resize(std::min<size_t>(fraction.size(), 2), '0');
  fraction.resize(2, '0');
  std::string number = (whole.empty() ? std::string("0") : whole) + fraction;  // hundredths
  if (roundUp) {
    // Halves go away from zero: add one hundredth to the magnitude.
    bool carry = true;
    // Carries from the right: "4.995" is held as "499", whose two nines turn to zero and whose 4
    // becomes 5, giving "500" and in the end "5". If the carry runs off the front, as with "99.99"
    // plus a hundredth, a 1 is put before it.
    for (size_t i = number.size(); i > 0 && carry; --i) {
      char& digit = number[i - 1];
      carry = digit == '9';
      digit = carry ? '0' : static_cast<char>(digit + 1);
    }
    if (carry) number.insert(number.begin(), '1');
  }
  std::string integer = number.substr(0, number.size() - 2);
  std::string cents = number.substr(number.size() - 2);
  // Leading zeros go, but the last digit stays, so "007" becomes "7" and "000" becomes "0".
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  while (!cents.empty() && cents.back() == '0') cents.pop_back();
  std::string out = integer;
  if (!cents.empty()) out += "." + cents;
  // A small negative amount that rounds to zero loses its sign: "-0.001" gives "0".
  if (negative && out != "0") out.insert(out.begin(), '-');
  return out;
}

std::optional<ReceiptFields> AnalyticsService::ReadReceipt(std::string_view receipt) {
  if (receipt.size() > MaxReceiptBytes) return std::nullopt;
  std::optional<Json> map = ParseObject(receipt);
  if (!map) return std::nullopt;
  // The two fields may stand at the top level or inside "Payload", a string that itself holds
  // JSON. It is opened only when one of them is missing outside, and only one level deep.
  if (!map->contains("signature") || !map->contains("json")) {
    if (const auto payload = map->find("Payload"); payload != map->end()) {
      if (!payload->is_string()) return std::nullopt;
      map = ParseObject(payload->get_ref<const std::string&>());
      if (!map) return std::nullopt;
    }
  }
  const auto signature = map->find("signature");
  const auto json = map->find("json");
  if (signature == map->end() || json == map->end() || !signature->is_string() || !json->is_string()) return std::nullopt;
  return ReceiptFields{signature->get<std::string>(), json->get<std::string>()};
}

// The two kits are served independently: a price that FormatPrice refuses, or a failed attribution
// report, does not stop the social kit's part.
void AnalyticsService::ReportPurchase(const StoreProduct& product) {
  const std::optional<std::string> price = FormatPrice(product.localizedPrice);
  if (!price) {
    platform::Log::Error(Tag, "Purchase report: the price is not a decimal number");
  } else if (_kits.attribution && !_attributionKey.empty()) {
    const std::map<std::string, std::string> values = {{IAttributionKit::CurrencyValue, product.currencyCode},
                                                       {IAttributionKit::RevenueValue, *price},
                                                       {IAttributionKit::QuantityValue, "1"},
                                                       {IAttributionKit::ContentTypeValue, product.localizedTitle}};
    std::string failure;
    // ReadReceipt would refuse this size too, but with the same empty answer as for malformed
    // text; testing it first gives the log a distinct reason.
    if (product.receipt.size() > MaxReceiptBytes) {
      failure = "the receipt is larger than 64 KB and was not read";
    } else if (const std::optional<ReceiptFields> receipt = ReadReceipt(product.receipt); !receipt) {
      failure = "the receipt is not a JSON object with a signature and its purchase data";
    } else {
      try {
        _kits.attribution->ReportInAppPurchase(_receiptKey, receipt->signature, receipt->json, *price,
                                               product.currencyCode);
      } catch (const std::exception& error) {
        platform::RethrowOutOfMemory();
        failure = error.what();
      }
    }
    // The plain purchase event stands in for the receipt-based report when that gave a failure
    // text; after a successful report it is not sent as well.
    if (!failure.empty()) {
      platform::Log::Error(Tag, "Attribution kit in-app purchase report failed: " + failure);
      SendKitEvent(IAttributionKit::PurchaseEvent, values);
    }
  }
  if (!_socialKitOn || !_kits.social) return;
  try {
    if (!_kits.social->IsInitialized()) return;
    float amount = 0.0f;
    const std::string& text = product.localizedPrice;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), amount);
    // from_chars stops at the first character it cannot use, so the end position is compared too;
    // otherwise "4.99 USD" would pass as 4.99. The amount comes from the store's own text, not
    // from the rounded price above.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) {
      platform::Log::Error(Tag, "Social kit purchase log: the price is not a decimal number");
      return;
    }
    _kits.social->LogPurchase(amount, product.currencyCode);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, std::string("Social kit purchase log failed: ") + error.what());
  }
}

}  // namespace services
