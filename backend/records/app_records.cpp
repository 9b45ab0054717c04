/*
 * Fills the request envelopes: each setter moves its argument into one field of the params record,
 * which it reaches through Element. The setters touch separate fields, so they can be called in
 * any order, and a repeated call replaces the earlier text.
 */
#include "backend/records/app_records.h"

#include <utility>

#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

void PackageUrlRequest::SetPackageName(std::string packageName) {
  Element(packageUrl).package_name = std::move(packageName);
}

void RequestLogRequest::SetRequest(std::string request) { Element(requestLog).request = std::move(request); }
void RequestLogRequest::SetResponse(std::string response) { Element(requestLog).response = std::move(response); }

void ErrorReportRequest::SetCondition(std::string condition) { Element(errorReport).condition = std::move(condition); }
void ErrorReportRequest::SetType(std::string type) { Element(errorReport).type = std::move(type); }
void ErrorReportRequest::SetTrace(std::string trace) { Element(errorReport).trace = std::move(trace); }

}  // namespace backend
