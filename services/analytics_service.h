#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/analytics_service.h"
#include "backend/records/saved_records.h"
#include "platform/routine.h"
#include "services/analytics_kits.h"

namespace services {

class ObscuredConstants;

// A purchase as the store reports it.
struct StoreProduct {
  std::string id;
  std::string localizedTitle;
  std::string localizedPrice;  // decimal text, as the store gives it ("4.99")
  std::string currencyCode;
  std::string receipt;         // JSON; never logged
  std::string priceLabel;      // the localised price text a shop tile shows ("USD 4.99")
  bool purchasable = true;
};

// What a store receipt gives the attribution kit's purchase report.
struct ReceiptFields {
  std::string signature;
  std::string json;
};

// The outcome of reading a deep link.
struct DeepLink {
  bool valid = false;        // false: not an absolute address, or a key given twice
  bool refused = false;      // the referrer holds control characters or is too long
  bool setsReferrer = false; // host "referrer" with a "referrer" key
  std::optional<std::string> referrer;
};

// The app's one analytics object: a queue of the app's own records, saved in "anl.dat" one second
// after the last change and uploaded on backend requests (the client reads it through
// IAnalyticsSource), the attribution and social kits' events, and the install referrer from a
// deep link or the referrer source. Kit failures are logged and go no further. Main thread only.
class AnalyticsService : public backend::IAnalyticsService {
 public:
  static constexpr const char* FileName = "anl.dat";
  static constexpr size_t MaxJsonLength = 10000;
  static constexpr size_t MaxFileBytes = 100000;
  // The queue keeps at most this many characters of record JSON, dropping the oldest, so that
  // its file stays below MaxFileBytes and readable.
  static constexpr size_t MaxQueuedJson = 90000;
  static constexpr size_t MaxReceiptBytes = 64 * 1024;
  static constexpr size_t MaxReferrerBytes = 1024;

  struct Kits {
    IAttributionKit* attribution = nullptr;  // each may be null: that kit is off
    ISocialKit* social = nullptr;
    IReferrerSource* referrer = nullptr;
  };

  // Reads the stored queue and starts the kits. The kits must outlive the service.
  AnalyticsService(const ObscuredConstants& constants, Kits kits, std::string packageId);
  ~AnalyticsService() override;
  AnalyticsService(const AnalyticsService&) = delete;
  AnalyticsService& operator=(const AnalyticsService&) = delete;

  void SendMetric(const std::string& key, const std::vector<std::string>& values) override;
  void SendAssetDownload(int32_t assetCount, int32_t milliseconds) override;
  void SendReview(int32_t stars) override;
  void SendLogin() override;
  void SendChapterCompleted(const std::string& chapterId) override;
  void SendEpisodeCompleted(const std::string& episodeId) override;
  void SendChapterMilestone(int32_t chapterNumber) override;
  void ReportPurchase(const StoreProduct& product);
  std::optional<std::string> GetReferrer() override;
  void SetChapterContext(int32_t episodeNumber, int32_t chapterNumber,
                         std::optional<std::map<std::string, std::string>> choiceMetrics) override;
  void ParseLink(const std::optional<std::string>& link);

  // The queue, for the backend client.
  bool HasPendingAnalytics() override;
  std::string GetAnalyticsPayload() override { return BuildJson(); }
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) override;
  void DisableAnalytics() override { _enabled = false; }
  std::string BuildJson() const;
  // {"list":[...]} of the record texts in order while they fit `limit` characters, the separators
  // counted; the first that does not fit ends the list.
  static std::string BuildJson(std::span<const std::string> recordTexts, size_t limit);

  void Add(std::unique_ptr<backend::data::AnalyticsData> record);
  size_t QueuedCount() const { return _records.size(); }
  const std::vector<std::unique_ptr<backend::data::AnalyticsData>>& Records() const { return _records; }
  bool WritePending() const { return _writeDue.has_value(); }

  static std::string GetStoreName(std::string_view packageId);
  // Pure readers, also run by the fuzz targets; neither throws.
  static DeepLink ReadDeepLink(std::string_view link);
  static std::optional<ReceiptFields> ReadReceipt(std::string_view receipt);
  // A decimal text with at most two decimals, halves away from zero, no trailing zeros ("0.##").
  static std::optional<std::string> FormatPrice(std::string_view decimal);

 private:
  void InitSocialKit();
  void Write();
  bool WriteNow();
  void SendKitEvent(const std::string& name, const std::map<std::string, std::string>& values);
  static platform::Routine WriteAfterOneSecond(std::weak_ptr<AnalyticsService*> self);

  std::string _attributionKey;
  std::string _receiptKey;
  bool _socialKitOn = false;
  Kits _kits;
  std::string _packageId;
  std::optional<std::string> _referrer;
  std::vector<std::unique_ptr<backend::data::AnalyticsData>> _records;
  std::vector<std::string> _json;  // each record's upload text, made once
  size_t _queuedJson = 0;
  bool _enabled = true;
  int32_t _episodeNumber = 0;
  int32_t _chapterNumber = 0;
  std::optional<std::map<std::string, std::string>> _choiceMetrics;
  std::optional<double> _writeDue;  // unscaled time of the pending save
  platform::RoutineHandle _writeRoutine;
  std::shared_ptr<AnalyticsService*> _self;
};

}  // namespace services
