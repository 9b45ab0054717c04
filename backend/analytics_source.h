#pragma once

#include <optional>
#include <string>
#include <vector>

namespace backend {

// Where the API client takes pending analytics from: the app's analytics queue.
class IAnalyticsSource {
 public:
  virtual ~IAnalyticsSource() = default;
  // True when entries wait for upload and uploading is on.
  virtual bool HasPendingAnalytics() = 0;
  // The pending entries as one JSON text, ready to attach to a request.
  virtual std::string GetAnalyticsPayload() = 0;
  // The ids the backend accepted (none: nothing was acknowledged); the source drops them.
  virtual void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) = 0;
  // The backend asked to stop: from now on HasPendingAnalytics answers false.
  virtual void DisableAnalytics() = 0;
};

}  // namespace backend
