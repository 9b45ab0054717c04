#include "backend/records/app_records.h"

#include <utility>

namespace backend {
namespace {

// The constructor creates the element; a caller that dropped it gets a fresh one.
template <class Params>
Params& Element(std::optional<Params>& element) {
  if (!element) element.emplace();
  return *element;
}

}  // namespace

void PackageUrlRequest::SetPackageName(std::string packageName) {
  Element(packageUrl).package_name = std::move(packageName);
}

void RequestLogRequest::SetRequest(std::string request) { Element(requestLog).request = std::move(request); }
void RequestLogRequest::SetResponse(std::string response) { Element(requestLog).response = std::move(response); }

void ErrorReportRequest::SetCondition(std::string condition) { Element(errorReport).condition = std::move(condition); }
void ErrorReportRequest::SetType(std::string type) { Element(errorReport).type = std::move(type); }
void ErrorReportRequest::SetTrace(std::string trace) { Element(errorReport).trace = std::move(trace); }

}  // namespace backend
