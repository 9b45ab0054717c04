#include "backend/client/analytics_bridge.h"

#include <set>

namespace backend::client {

void AnalyticsBridge::AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) {
    _service.AcknowledgeAnalytics(std::nullopt);
    return;
  }
  const std::set<std::string> sorted(ids->begin(), ids->end());
  _service.AcknowledgeAnalytics(std::vector<std::string>(sorted.begin(), sorted.end()));
}

}  // namespace backend::client
