#include "backend/records/login_records.h"

#include <utility>

#include "backend/decimal_text.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

void LoginRequest::SetAccountId(std::string accountId) { Element(login).account_id = std::move(accountId); }

void LoginRequest::SetPackageName(std::string packageName) {
  Element(drama).package_name = packageName;
  Element(notice).package_name = std::move(packageName);
}

void LoginRequest::SetConstantsVersion(std::string version) { Element(constants).version = std::move(version); }

void LoginRequest::SetAppTypeId(int32_t appTypeId) { Element(languages).app_type_id = DecimalText(appTypeId); }

void LoginRequest::AttachAnalytics(std::string json) {
  analytics.emplace();
  analytics->json = std::move(json);
}

}  // namespace backend
