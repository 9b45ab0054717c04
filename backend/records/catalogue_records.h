/*
 * Gives each of four calls an endpoint type naming its optional headers, a params record, a
 * request envelope and a response record, and describes the records to the serializer through
 * RecordInfo. A setter puts data into the params, which sit at index 0 of the envelope array; the
 * answer comes back in a map keyed by API code, except for the search, whose response is an opaque
 * array. DramaInfo holds lists of EpisodeInfo and DramaManifest, and the download answers with
 * DramaManifest alone. The strings and indexes in the RecordInfo blocks are the wire format, so
 * they must not follow a renaming of the C++ fields.
 */
#pragma once

// The drama catalogue calls: the drama detail (020001), the resource list (020002), the keyword
// search (020005) and the drama download manifests (020007). The drama and episode records here
// also come with the login. Of the four the app itself sends only the resource list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "storage/record.h"

namespace backend {

// The drama's audience; only Male is told apart (it picks the male variants of default texts).
enum class Sex : int32_t { Female = 1, Male = 2, Other = 3 };

struct DramaDetailEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct ResourceListEndpoint {
  // The one endpoint of the four with IgnoreError. The array size is written by hand: more names
  // than it says do not compile, and fewer leave empty names at the end.
  static constexpr std::array<std::string_view, 3> OptionalHeaders = {HeaderNames::IgnoreError, HeaderNames::Adid,
                                                                      HeaderNames::Analytics};
};
struct DramaSearchEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct DramaDownloadEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct DramaDetailParams {
  std::string id = std::string(ApiCodes::DramaDetail);
  // Null until SetDramaId runs; an id of 12 is then held as "12".
  std::optional<std::string> drama_id;  // decimal text
};
struct DramaDetailRequest {
  // Filled from the start, so a new request has its API code before any setter runs.
  std::optional<DramaDetailParams> params = DramaDetailParams{};
  void SetDramaId(int32_t dramaId);
};

// The numbers are real integers, not the decimal text that most requests carry. They start at 0,
// so an id of 0 cannot be told from one that was never read.
struct EpisodeInfo {
  int32_t episode_id = 0;
  std::optional<std::string> key;
  std::optional<std::string> title;
  std::optional<std::string> desc;
  int32_t story_id = 0;
  int32_t episode_type = 0;
  int32_t chapter_num = 0;
  int32_t drama_id = 0;
};

// One downloadable content manifest of a drama.
struct DramaManifest {
  int32_t drama_id = 0;
  std::optional<std::string> url;
  std::optional<std::string> hash;  // also the manifest's cache name
  std::optional<std::string> key;   // empty or none: stored in the clear
  std::optional<std::string> version;
  // An integer here but text in DramaDownloadParams: a serial of 3 read from a manifest goes out
  // through SetSerial as "3".
  int32_t serial = 0;
};

struct DramaInfo {
  int32_t drama_id = 0;
  // The drama's own version and serial. Each manifest in manifest_list has its own pair, and
  // nothing in these records keeps the two in step.
  std::optional<std::string> version;
  int32_t serial = 0;
  std::optional<std::string> title;
  std::optional<std::string> package_name;
  std::optional<std::string> comment;
  std::optional<std::string> desc;
  int32_t drama_type_id = 0;
  // Starts as 0, which is none of the named values since they begin at 1. A drama that came
  // without this field is therefore neither Female nor Male, and a switch over Sex has to allow
  // for that.
  Sex sex{};
  // Null and empty differ for both lists: null means that no list was read, an empty vector that
  // the list had no entries. Rule out both before taking a first element.
  std::optional<std::vector<EpisodeInfo>> episode_list;
  std::optional<std::vector<DramaManifest>> manifest_list;  // the login uses the first
};

struct DramaDetailResponse {
  std::optional<DramaInfo> drama;  // "020001"
};

// The resource list: its drama id is the one number of these params sent as a number.
struct ResourceListParams {
  std::string id = std::string(ApiCodes::ResourceList);
  // Not optional, so a request whose SetDramaId was never called holds 0 here, not null.
  int32_t drama_id = 0;
  std::optional<std::string> package_name;
  // Null until SetHashList runs; an empty vector passed there is held as an empty list, which is
  // not the same as null.
  std::optional<std::vector<std::string>> hash_list;
};
struct ResourceListRequest {
  std::optional<ResourceListParams> params = ResourceListParams{};
  void SetDramaId(int32_t dramaId);
  void SetPackageName(std::string packageName);
  void SetHashList(std::vector<std::string> hashes);
};

// One resource of the list, array-shaped.
struct ResourceEntry {
  std::optional<std::string> url;
  std::optional<std::string> extra;  // a second text the app does not use
  std::optional<std::string> hash;
  std::optional<std::string> key;  // empty or none: stored in the clear
  int32_t sizeKb = 0;
};

struct ResourceListResponse {
  // Null when the answer has no such key, which is not the same as a list with no resources.
  std::optional<std::vector<ResourceEntry>> resources;  // "020002"
};

struct DramaSearchParams {
  std::string id = std::string(ApiCodes::DramaSearch);
  std::optional<std::string> keyword;
};
struct DramaSearchRequest {
  std::optional<DramaSearchParams> params = DramaSearchParams{};
  void SetKeyword(std::string keyword);
};

struct DramaSearchResult {
  int32_t drama_id = 0;
  std::optional<std::string> title;
  std::optional<std::string> comment;
  int32_t new_flg = 0;
  std::optional<std::string> package_name;
};

// Its results are not on the wire (the backend's form of them is unsettled): an empty array out,
// any array in, the list left null.
struct DramaSearchResponse {
  std::optional<std::vector<DramaSearchResult>> results;
};

struct DramaDownloadParams {
  std::string id = std::string(ApiCodes::DramaDownload);
  // As optional text, both fields tell unset (null) from a real zero ("0").
  std::optional<std::string> drama_id;
  std::optional<std::string> serial;
};
struct DramaDownloadRequest {
  std::optional<DramaDownloadParams> params = DramaDownloadParams{};
  void SetDramaId(int32_t dramaId);
  void SetSerial(int32_t serial);
};
struct DramaDownloadResponse {
  // The same record that DramaInfo lists, so a change to DramaManifest or its description affects
  // the drama detail and the login as well as this call.
  std::optional<std::vector<DramaManifest>> manifests;  // "020007"
};

}  // namespace backend

template <>
struct storage::EnumInfo<backend::Sex> {
  using E = backend::Sex;
  static constexpr std::string_view fullName = "Narrio.Backend.Sex";
  // The values are single choices, not bits, although 1 | 2 is 3: Other is a value of its own and
  // not Female and Male together.
  static constexpr bool flags = false;
  // Kept by hand, so a new enumerator needs an entry here too. The 0 of an unset sex has no name
  // in this list.
  static constexpr std::array names = {EnumName<E>{"Female", E::Female}, EnumName<E>{"Male", E::Male},
                                       EnumName<E>{"Other", E::Other}};
};

// A specialisation has to be declared before the first code that makes the compiler instantiate
// RecordInfo for the same type. Keeping it in the header with its record means that whoever
// includes the record has its description too.
template <>
struct storage::RecordInfo<backend::DramaDetailParams> {
  using T = backend::DramaDetailParams;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDetailParams";
  // The ReadOnly mark belongs to this description. In C++ the id is an ordinary string that code
  // could overwrite, and the request would then carry another API code.
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id")};
};
template <>
struct storage::RecordInfo<backend::DramaDetailRequest> {
  using T = backend::DramaDetailRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDetailRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // The envelope is an array of one element, the params map. Key(0) places it there, not the
  // string "params".
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::EpisodeInfo> {
  using T = backend::EpisodeInfo;
  static constexpr std::string_view fullName = "Narrio.Backend.EpisodeInfo";
  static constexpr auto members = std::tuple{
      Member<&T::episode_id>("episode_id"), Member<&T::key>("key"),
      Member<&T::title>("title"),           Member<&T::desc>("desc"),
      Member<&T::story_id>("story_id"),     Member<&T::episode_type>("episode_type"),
      Member<&T::chapter_num>("chapter_num"), Member<&T::drama_id>("drama_id")};
};
template <>
struct storage::RecordInfo<backend::DramaManifest> {
  using T = backend::DramaManifest;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaManifest";
  static constexpr auto members =
      std::tuple{Member<&T::drama_id>("drama_id"), Member<&T::url>("url"),         Member<&T::hash>("hash"),
                 Member<&T::key>("key"),           Member<&T::version>("version"), Member<&T::serial>("serial")};
};
template <>
struct storage::RecordInfo<backend::DramaInfo> {
  using T = backend::DramaInfo;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaInfo";
  // The field types need descriptions of their own: EnumInfo for Sex, RecordInfo for the elements
  // of the two lists. A field added to DramaInfo needs an entry here as well, or it keeps its
  // default after reading.
  static constexpr auto members = std::tuple{
      Member<&T::drama_id>("drama_id"),       Member<&T::version>("version"),
      Member<&T::serial>("serial"),           Member<&T::title>("title"),
      Member<&T::package_name>("package_name"), Member<&T::comment>("comment"),
      Member<&T::desc>("desc"),               Member<&T::drama_type_id>("drama_type_id"),
      Member<&T::sex>("sex"),                 Member<&T::episode_list>("episode_list"),
      Member<&T::manifest_list>("manifest_list")};
};
template <>
struct storage::RecordInfo<backend::DramaDetailResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDetailResponse";
  // The key is the call's API code, not a field name. From {"020001": {"drama_id": 7}} the
  // optional is filled and drama->drama_id is 7.
  static constexpr auto members = std::tuple{Member<&backend::DramaDetailResponse::drama>("020001")};
};
template <>
struct storage::RecordInfo<backend::ResourceListParams> {
  using T = backend::ResourceListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ResourceListParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"),
                                             Member<&T::package_name>("package_name"),
                                             Member<&T::hash_list>("hash_list")};
};
template <>
struct storage::RecordInfo<backend::ResourceListRequest> {
  using T = backend::ResourceListRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ResourceListRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::ResourceEntry> {
  using T = backend::ResourceEntry;
  static constexpr std::string_view fullName = "Narrio.Backend.ResourceEntry";
  static constexpr RecordShape shape = RecordShape::Array;
  // Entries are read by position, so extra has to keep index 1 even though its text goes unused.
  // In ["u", "x", "h", "k", 12] the hash is "h", the key "k" and sizeKb 12; closing the gap would
  // shift the last three onto the wrong elements.
  static constexpr auto members = std::tuple{Member<&T::url>("url").Key(0), Member<&T::extra>("extra").Key(1),
                                             Member<&T::hash>("hash").Key(2), Member<&T::key>("key").Key(3),
                                             Member<&T::sizeKb>("sizeKb").Key(4)};
};
template <>
struct storage::RecordInfo<backend::ResourceListResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ResourceListResponse";
  static constexpr auto members = std::tuple{Member<&backend::ResourceListResponse::resources>("020002")};
};
template <>
struct storage::RecordInfo<backend::DramaSearchParams> {
  using T = backend::DramaSearchParams;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaSearchParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::keyword>("keyword")};
};
template <>
struct storage::RecordInfo<backend::DramaSearchRequest> {
  using T = backend::DramaSearchRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaSearchRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::DramaSearchResult> {
  using T = backend::DramaSearchResult;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaSearchResult";
  static constexpr auto members =
      std::tuple{Member<&T::drama_id>("drama_id"), Member<&T::title>("title"), Member<&T::comment>("comment"),
                 Member<&T::new_flg>("new_flg"), Member<&T::package_name>("package_name")};
};
template <>
struct storage::RecordInfo<backend::DramaSearchResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.DramaSearchResponse";
  // This shape, not the member entry below, decides what is written and read. Results put in by a
  // caller do not go out, and filling the list from an answer needs another shape first.
  static constexpr RecordShape shape = RecordShape::OpaqueArray;
  static constexpr auto members = std::tuple{Member<&backend::DramaSearchResponse::results>("results")};
};
template <>
struct storage::RecordInfo<backend::DramaDownloadParams> {
  using T = backend::DramaDownloadParams;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDownloadParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"), Member<&T::serial>("serial")};
};
template <>
struct storage::RecordInfo<backend::DramaDownloadRequest> {
  using T = backend::DramaDownloadRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDownloadRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::DramaDownloadResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.DramaDownloadResponse";
  // The list sits directly under the code, with no record around it: {"020007": [{"serial": 2}]}
  // gives one manifest with serial 2.
  static constexpr auto members = std::tuple{Member<&backend::DramaDownloadResponse::manifests>("020007")};
};
