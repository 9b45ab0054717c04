/*
 * Fills the purchase and, for drama and episode, the list query sent with it, creating a dropped
 * part again when a setter needs it.
 */
#include "backend/records/purchase_records.h"

#include <utility>

#include "backend/decimal_text.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

void LocalPurchaseRequest::SetProductKey(std::string key) { Element(purchase).product_key = std::move(key); }
void LocalPurchaseRequest::SetProductNum(int32_t count) { Element(purchase).product_num = DecimalText(count); }
void LocalPurchaseRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(purchase).drama_id = text;
  Element(list).drama_id = text;
}
// Passes the real episode to the list, where LoadProgressRequest puts "0" instead.
void LocalPurchaseRequest::SetEpisodeId(int32_t episodeId) {
  const std::string text = DecimalText(episodeId);
  Element(purchase).episode_id = text;
  Element(list).episode_id = text;
}
// The list query is per episode, so the chapter goes only into the purchase.
void LocalPurchaseRequest::SetChapterId(int32_t chapterId) { Element(purchase).chapter_id = DecimalText(chapterId); }

}  // namespace backend
