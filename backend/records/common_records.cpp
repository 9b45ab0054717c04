/*
 * Implements attaching pending analytics to the user status request.
 */
#include "backend/records/common_records.h"

#include <utility>

namespace backend {

void UserStatusRequest::AttachAnalytics(std::string json) {
  // Builds the element first, as the optional starts null and must not be dereferenced then.
  analytics.emplace();
  analytics->json = std::move(json);
}

}  // namespace backend
