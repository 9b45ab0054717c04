#pragma once

// Every type the app's resolver answers, once, in type-table order: the collection formatters
// that record members use, then the records endpoint by endpoint. A record type joins the app
// by being listed here; tests walk this list.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/record_resolver.h"
#include "backend/records/app_records.h"
#include "backend/records/common_records.h"

namespace backend {

using AppRecordTypes = TypeList<
    // Collections.
    std::vector<std::string>, std::map<std::string, std::string>, std::map<std::string, int32_t>,
    // UserStatusEndpoint.
    UserStatusParams, UserStatusRequest, UserStatus, UserStatusResponse,
    // AnalyticsUploadEndpoint.
    AnalyticsUploadParams, AnalyticsUploadResponse,
    // RequestLogEndpoint.
    RequestLogParams, RequestLogRequest, RequestLogResponse,
    // Endpoint012001.
    Endpoint012001Params, Endpoint012001Request, Endpoint012001Response,
    // Endpoint012004.
    Endpoint012004Params, Endpoint012004Request, Endpoint012004Response,
    // ErrorReportEndpoint.
    ErrorReportParams, ErrorReportRequest, ErrorReportResponse,
    // Endpoint012002.
    Endpoint012002Params, Endpoint012002Request, Endpoint012002Response,
    // PackageUrlEndpoint.
    PackageUrlParams, PackageUrlRequest, PackageUrlRecord, PackageUrlResponse>;

}  // namespace backend
