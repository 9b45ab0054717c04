/*
 * Fills the params of the catalogue requests, each setter reaching them through Element and
 * replacing what the field held.
 */
#include "backend/records/catalogue_records.h"

#include <utility>

#include "backend/decimal_text.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

void DramaDetailRequest::SetDramaId(int32_t dramaId) { Element(params).drama_id = DecimalText(dramaId); }

// Stays a number here: 12 is stored as 12, where DramaDetailRequest and DramaDownloadRequest hold
// the text "12".
void ResourceListRequest::SetDramaId(int32_t dramaId) { Element(params).drama_id = dramaId; }
void ResourceListRequest::SetPackageName(std::string packageName) {
  Element(params).package_name = std::move(packageName);
}
// Replaces the whole list; a second call does not add to the first.
void ResourceListRequest::SetHashList(std::vector<std::string> hashes) { Element(params).hash_list = std::move(hashes); }

void DramaSearchRequest::SetKeyword(std::string keyword) { Element(params).keyword = std::move(keyword); }

void DramaDownloadRequest::SetDramaId(int32_t dramaId) { Element(params).drama_id = DecimalText(dramaId); }
void DramaDownloadRequest::SetSerial(int32_t serial) { Element(params).serial = DecimalText(serial); }

}  // namespace backend
