/*
 * Describes each call with a holder of optional header names, a params record, a request envelope
 * and a response, then gives the records a RecordInfo that sets their wire layout. A request is
 * written as an array whose elements are params records; a response with members finds them by
 * key, such as "010003". Envelopes fill their elements on construction, so a caller has just the
 * texts left to set. A member that is in a struct but not in its RecordInfo tuple does not reach
 * the wire.
 */
#pragma once

// Six small endpoints of the app and account area: the link of a package (010003), the log of a
// failed request (011004), the error report (011005) and three calls without arguments (012001,
// 012002, 012004). Of these the app itself sends only the request log, from the API client's
// failure handling.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "storage/record.h"

namespace backend {

// Endpoint holders: the optional headers each call adds, in this order.
struct PackageUrlEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct RequestLogEndpoint {
  static constexpr std::array<std::string_view, 4> OptionalHeaders = {HeaderNames::IgnoreError, HeaderNames::Report,
                                                                      HeaderNames::Adid, HeaderNames::Analytics};
};
struct ErrorReportEndpoint {
  static constexpr std::array<std::string_view, 4> OptionalHeaders = {HeaderNames::IgnoreError, HeaderNames::Report,
                                                                      HeaderNames::Adid, HeaderNames::Analytics};
};
struct Endpoint012001 {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct Endpoint012002 {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
// A zero-length std::array is valid: a loop over it runs no times, and the holder still has the
// member name the others have.
struct Endpoint012004 {
  static constexpr std::array<std::string_view, 0> OptionalHeaders = {};
};

// Params records.

struct PackageUrlParams {
  // A new PackageUrlParams starts with its endpoint's code without the caller's help, and the
  // ReadOnly mark in its RecordInfo keeps input from changing it.
  std::string id = std::string(ApiCodes::PackageUrl);
  std::optional<std::string> package_name;
};

// The two texts are independent: either may stay null, and the record still goes out with three
// entries.
struct RequestLogParams {
  std::string id = std::string(ApiCodes::RequestLog);
  std::optional<std::string> request;   // the failed request's body as JSON text
  std::optional<std::string> response;  // the failure's error text
};

struct ErrorReportParams {
  std::string id = std::string(ApiCodes::ErrorReport);
  std::optional<std::string> condition;
  std::optional<std::string> type;
  std::optional<std::string> trace;
};

// Without arguments, the id is the sole entry written.
struct Endpoint012001Params {
  std::string id = std::string(ApiCodes::Endpoint012001);
};
struct Endpoint012002Params {
  std::string id = std::string(ApiCodes::Endpoint012002);
};
struct Endpoint012004Params {
  std::string id = std::string(ApiCodes::Endpoint012004);
};

// Request envelopes; the constructor creates every element.

struct PackageUrlRequest {
  // The initializer matters: a bare std::optional would start empty, and the request would go out
  // without the id that PackageUrlParams supplies.
  std::optional<PackageUrlParams> packageUrl = PackageUrlParams{};

  void SetPackageName(std::string packageName);
};

struct RequestLogRequest {
  std::optional<RequestLogParams> requestLog = RequestLogParams{};

  void SetRequest(std::string request);
  void SetResponse(std::string response);
};

// Filled when constructed, yet errorReport is null after reading an empty array, because the
// formatter resets writable members before it reads elements.
struct ErrorReportRequest {
  std::optional<ErrorReportParams> errorReport = ErrorReportParams{};

  void SetCondition(std::string condition);
  void SetType(std::string type);
  void SetTrace(std::string trace);
};

struct Endpoint012001Request {
  std::optional<Endpoint012001Params> call = Endpoint012001Params{};
};
// Carries two params records in one request: element 0 is the call itself, element 1 a
// UserStatusParams. The response declares a member for the user status alone.
struct Endpoint012002Request {
  std::optional<Endpoint012002Params> call = Endpoint012002Params{};
  std::optional<UserStatusParams> userStatus = UserStatusParams{};
};
struct Endpoint012004Request {
  std::optional<Endpoint012004Params> call = Endpoint012004Params{};
};

// Responses. Acknowledgements without members are written as an empty map and read from any.

struct PackageUrlRecord {
  std::optional<std::string> url;
};
// Absence shows at two levels: packageUrl is null when the "010003" key is absent, while a record
// that is present with a null url means its map brought no "url" text.
struct PackageUrlResponse {
  std::optional<PackageUrlRecord> packageUrl;  // "010003"
};
// Usable as a record although it has no members: its RecordInfo holds an empty tuple, and a map of
// 3 entries is read with 6 skips, a key and a value each.
struct RequestLogResponse {};
struct ErrorReportResponse {};
struct Endpoint012001Response {};
// An entry under a key other than "050001", "012002" included, is skipped.
struct Endpoint012002Response {
  std::optional<UserStatus> userStatus;  // "050001"
};
// Null and an empty list are different results: null is what stays when the key is absent.
struct Endpoint012004Response {
  std::optional<std::vector<std::string>> answer;  // "012004"
};

}  // namespace backend

// Stands outside namespace backend because a specialization has to be declared in a namespace that
// encloses storage. It also has to come before the first use that would instantiate the primary
// template for this type.
template <>
struct storage::RecordInfo<backend::Endpoint012001Params> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012001Params";
  static constexpr auto members = std::tuple{Member<&backend::Endpoint012001Params::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::Endpoint012002Params> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012002Params";
  static constexpr auto members = std::tuple{Member<&backend::Endpoint012002Params::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::Endpoint012004Params> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012004Params";
  static constexpr auto members = std::tuple{Member<&backend::Endpoint012004Params::id>("id").ReadOnly()};
};

template <>
struct storage::RecordInfo<backend::PackageUrlParams> {
  using T = backend::PackageUrlParams;
  static constexpr std::string_view fullName = "Narrio.Backend.PackageUrlParams";
  // Writing follows the tuple: "id", then "package_name", whose 12 bytes give the prefix 0xA0 | 12
  // = 0xAC and an encoded key of 13 bytes. Reading accepts the keys in any order.
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::package_name>("package_name")};
};
template <>
struct storage::RecordInfo<backend::RequestLogParams> {
  using T = backend::RequestLogParams;
  static constexpr std::string_view fullName = "Narrio.Backend.RequestLogParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::request>("request"),
                                             Member<&T::response>("response")};
};
template <>
struct storage::RecordInfo<backend::ErrorReportParams> {
  using T = backend::ErrorReportParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ErrorReportParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::condition>("condition"),
                                             Member<&T::type>("type"), Member<&T::trace>("trace")};
};

template <>
struct storage::RecordInfo<backend::PackageUrlRequest> {
  using T = backend::PackageUrlRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.PackageUrlRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // Index 0 gives Length 1, so the request is an array of one element. The string "packageUrl" is
  // not written, as array elements have no keys.
  static constexpr auto members = std::tuple{Member<&T::packageUrl>("packageUrl").Key(0)};
};
template <>
struct storage::RecordInfo<backend::RequestLogRequest> {
  using T = backend::RequestLogRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.RequestLogRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // A further element needs an index of its own: repeating Key(0) fails the AllDistinct check, and
  // leaving the key out gives the position, here 1.
  static constexpr auto members = std::tuple{Member<&T::requestLog>("requestLog").Key(0)};
};
template <>
struct storage::RecordInfo<backend::ErrorReportRequest> {
  using T = backend::ErrorReportRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ErrorReportRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::errorReport>("errorReport").Key(0)};
};
template <>
struct storage::RecordInfo<backend::Endpoint012001Request> {
  using T = backend::Endpoint012001Request;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012001Request";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::call>("call").Key(0)};
};
template <>
struct storage::RecordInfo<backend::Endpoint012002Request> {
  using T = backend::Endpoint012002Request;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012002Request";
  static constexpr RecordShape shape = RecordShape::Array;
  // The keys, not the tuple order, place the elements. Listed the other way round with the same
  // keys, the indexes would be {1, 0} and MemberAtIndex {1, 0}, and call would still be written
  // first.
  static constexpr auto members =
      std::tuple{Member<&T::call>("call").Key(0), Member<&T::userStatus>("userStatus").Key(1)};
};
template <>
struct storage::RecordInfo<backend::Endpoint012004Request> {
  using T = backend::Endpoint012004Request;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012004Request";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::call>("call").Key(0)};
};

template <>
struct storage::RecordInfo<backend::PackageUrlRecord> {
  static constexpr std::string_view fullName = "Narrio.Backend.PackageUrlRecord";
  static constexpr auto members = std::tuple{Member<&backend::PackageUrlRecord::url>("url")};
};
template <>
struct storage::RecordInfo<backend::PackageUrlResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.PackageUrlResponse";
  // The key is text, so its leading zero counts: "10003" would be an unknown key and skipped.
  static constexpr auto members = std::tuple{Member<&backend::PackageUrlResponse::packageUrl>("010003")};
};
template <>
struct storage::RecordInfo<backend::RequestLogResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.RequestLogResponse";
  // An empty tuple makes MemberCount 0, which selects the branch of MapRecordFormatter::ReadInto
  // that has no reader table; Write then produces a map header with count 0.
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<backend::ErrorReportResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ErrorReportResponse";
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<backend::Endpoint012001Response> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012001Response";
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<backend::Endpoint012002Response> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012002Response";
  static constexpr auto members = std::tuple{Member<&backend::Endpoint012002Response::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::Endpoint012004Response> {
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint012004Response";
  // The list sits directly under the key, with no record in between as there is for "010003".
  static constexpr auto members = std::tuple{Member<&backend::Endpoint012004Response::answer>("012004")};
};
