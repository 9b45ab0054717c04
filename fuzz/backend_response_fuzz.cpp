// Feeds any bytes to response decoding: the user status response map, the user status record and
// the user status request envelope, the login, language list, text table, resource list, drama
// detail, shop, receipt, paid choice and minigame responses, and to the request log's JSON
// conversion. Each may give a
// the user status request envelope, the progress load, chapter end and jump answers, and to the request log's JSON conversion. Each may give a
// value or raise FormatterError, and nothing else may happen. A decoded value must encode, and
// those bytes must decode and encode again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "backend/message_pack_codec.h"
#include "backend/message_pack_json.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/common_records.h"
#include "backend/records/language_records.h"
#include "backend/records/login_records.h"
#include "backend/records/minigame_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/shop_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/common_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"

namespace {

template <class T>
void DecodeAndWriteBack(std::span<const std::byte> bytes) {
  std::optional<T> value;
  try {
    value = backend::Decode<T>(bytes);
  } catch (const backend::FormatterError&) {
    return;
  }
  const std::vector<std::byte> first = value ? backend::Encode(*value) : backend::Encode<T>(nullptr);
  const std::optional<T> again = backend::Decode<T>(first);
  const std::vector<std::byte> second = again ? backend::Encode(*again) : backend::Encode<T>(nullptr);
  if (first != second) {
    std::fprintf(stderr, "a decoded value does not write back to the same bytes\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  DecodeAndWriteBack<backend::UserStatusResponse>(bytes);
  DecodeAndWriteBack<backend::UserStatus>(bytes);
  DecodeAndWriteBack<backend::UserStatusRequest>(bytes);
  DecodeAndWriteBack<backend::LoginResponse>(bytes);
  DecodeAndWriteBack<backend::LanguageListResponse>(bytes);
  DecodeAndWriteBack<backend::I18nResponse>(bytes);
  DecodeAndWriteBack<backend::ResourceListResponse>(bytes);
  DecodeAndWriteBack<backend::DramaDetailResponse>(bytes);
  DecodeAndWriteBack<backend::ShopAssetsResponse>(bytes);
  DecodeAndWriteBack<backend::Receipt060006Response>(bytes);
  DecodeAndWriteBack<backend::LocalPurchaseResponse>(bytes);
  DecodeAndWriteBack<backend::MinigameStartResponse>(bytes);
  DecodeAndWriteBack<backend::LoadProgressResponse>(bytes);
  DecodeAndWriteBack<backend::EndChapterResponse>(bytes);
  DecodeAndWriteBack<backend::JumpToChapterResponse>(bytes);
  try {
    (void)backend::MessagePackToJson(bytes);
  } catch (const backend::FormatterError&) {
  }
  return 0;
}
