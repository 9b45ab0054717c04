#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/analytics_service.h"

namespace backend::client {

// Feeds the analytics service's queue to the API client. The service is lent for the bridge's life.
class AnalyticsBridge : public IAnalyticsSource {
 public:
  explicit AnalyticsBridge(IAnalyticsService& service) : _service(service) {}

  bool HasPendingAnalytics() override { return _service.HasPendingAnalytics(); }
  std::string GetAnalyticsPayload() override { return _service.GetAnalyticsPayload(); }
  // The ids sorted and each once; none removes nothing.
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) override;
  void DisableAnalytics() override { _service.DisableAnalytics(); }

 private:
  IAnalyticsService& _service;
};

}  // namespace backend::client
