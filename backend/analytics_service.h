#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/analytics_source.h"

namespace backend {

// The app's analytics object as the backend facade and the controllers see it: it queues the app's
// own records (carried on requests through IAnalyticsSource) and forwards events to the
// attribution kit. The services layer implements it.
class IAnalyticsService : public IAnalyticsSource {
 public:
  // Queues a metrics record whose value is `values` joined by ";".
  virtual void SendMetric(const std::string& key, const std::vector<std::string>& values) = 0;
  virtual void SendAssetDownload(int32_t assetCount, int32_t milliseconds) = 0;
  virtual void SendReview(int32_t stars) = 0;
  virtual void SendLogin() = 0;
  virtual void SendChapterCompleted(const std::string& chapterId) = 0;
  virtual void SendEpisodeCompleted(const std::string& episodeId) = 0;
  virtual void SendChapterMilestone(int32_t chapterNumber) = 0;
  // The install referrer for the login, or none.
  virtual std::optional<std::string> GetReferrer() = 0;
  // Set by the facade after each progress operation: 1-based positions (0 when unknown) and the
  // current chapter's choice metrics.
  virtual void SetChapterContext(int32_t episodeNumber, int32_t chapterNumber,
                                 std::optional<std::map<std::string, std::string>> choiceMetrics) = 0;
};

// The crash reporter's user metadata.
class ICrashMetadata {
 public:
  virtual ~ICrashMetadata() = default;
  // Stored under "userID"; none becomes the empty text.
  virtual void SetUserId(const std::optional<std::string>& userId) = 0;
};

}  // namespace backend
