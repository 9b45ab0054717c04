/*
 * Runs stored fuzz inputs through a range of record decoders, the content manifest parser and the
 * MessagePack to JSON conversion, then decodes three named seeds whose contents are known. In the
 * first part the result of a decode is thrown away: a value, an empty result and a FormatterError
 * are all fine, while another exception fails the test. The second part checks real values, since
 * decoders that refused everything would still pass the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backend/message_pack_codec.h"
#include "backend/message_pack_json.h"
#include "backend/client/content_manifest.h"
#include "backend/records/catalogue_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/common_records.h"
#include "backend/records/language_records.h"
#include "backend/records/login_records.h"
#include "backend/records/minigame_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/shop_records.h"
#include "tests/common/log_capture.h"
#include "tests/common/fuzz_inputs.h"

namespace {

// FormatterError is the one exception swallowed here. Another type, such as an out-of-range or
// allocation error, passes through to the test and fails it, so widening the catch would hide what
// the inputs are kept to show.
template <class T>
void DecodeOrFail(std::span<const std::byte> data) {
  try {
    (void)backend::Decode<T>(data);
  } catch (const backend::FormatterError&) {
  }
}

// The fuzzer's seeds and the inputs it found (tests/data/backend/fuzz-seed, fuzz-regressions)
// each decode or fail cleanly, and convert to JSON or fail cleanly.
TEST(FuzzerInputs, DecodeOrFailCleanly) {
  testing_support::LogCapture log;  // the manifest reader logs what it refuses
  const std::vector<std::filesystem::path> files = testing_support::FuzzInputFiles(NARRIO_TEST_DATA_DIR);
  // With no files the loop below would pass without having tested anything.
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The span borrows the bytes of text and copies nothing, so text has to live until the last
    // decode of this round.
    const std::span<const std::byte> data(reinterpret_cast<const std::byte*>(text.data()), text.size());
    DecodeOrFail<backend::UserStatusResponse>(data);
    DecodeOrFail<backend::UserStatus>(data);
    DecodeOrFail<backend::UserStatusRequest>(data);
    DecodeOrFail<backend::LoginResponse>(data);
    DecodeOrFail<backend::LanguageListResponse>(data);
    DecodeOrFail<backend::I18nResponse>(data);
    DecodeOrFail<backend::ResourceListResponse>(data);
    DecodeOrFail<backend::DramaDetailResponse>(data);
    // The parser takes the raw text and reports a refusal as an empty result. It stands outside a
    // try block, so an exception from it, FormatterError included, fails the test. Assets are
    // collected just for inputs that parse as a manifest.
    if (const auto manifest = backend::client::ContentManifest::ParseManifest(text)) (void)manifest->CollectAssets();
    DecodeOrFail<backend::ShopAssetsResponse>(data);
    DecodeOrFail<backend::Receipt060006Response>(data);
    DecodeOrFail<backend::LocalPurchaseResponse>(data);
    DecodeOrFail<backend::MinigameStartResponse>(data);
    DecodeOrFail<backend::LoadProgressResponse>(data);
    DecodeOrFail<backend::EndChapterResponse>(data);
    DecodeOrFail<backend::JumpToChapterResponse>(data);
    try {
      (void)backend::MessagePackToJson(data);
    } catch (const backend::FormatterError&) {
    }
  }
  // The seeds are real bodies: the response one decodes whole.
  std::ifstream in(std::filesystem::path(NARRIO_TEST_DATA_DIR) / "fuzz-seed/user-status-response.msgpack", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto response = backend::Decode<backend::UserStatusResponse>(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
  // The answer and its member can each be absent, so both are asserted before the next line
  // dereferences them.
  ASSERT_TRUE(response && response->userStatus);
  EXPECT_EQ(response->userStatus->identifier, "u-1");

  std::ifstream loginFile(std::filesystem::path(NARRIO_TEST_DATA_DIR) / "fuzz-seed/login-response.msgpack",
                          std::ios::binary);
  const std::string login((std::istreambuf_iterator<char>(loginFile)), std::istreambuf_iterator<char>());
  const auto decoded = backend::Decode<backend::LoginResponse>(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(login.data()), login.size()));
  ASSERT_TRUE(decoded && decoded->drama && decoded->userStatus);
  EXPECT_EQ(decoded->drama->manifest_list->size(), 1u);

  std::ifstream progress(std::filesystem::path(NARRIO_TEST_DATA_DIR) / "fuzz-seed/load-progress-response.msgpack",
                         std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(progress)), std::istreambuf_iterator<char>());
  const auto load = backend::Decode<backend::LoadProgressResponse>(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(body.data()), body.size()));
  // Present lists are asserted here; the front() calls below also rely on the seed holding at
  // least one command and one product.
  ASSERT_TRUE(load && load->progressList && load->localProductList);
  EXPECT_EQ(load->progressList->front().command_id, 4);
  EXPECT_EQ(load->localProductList->front().productKey, "ep2-unlock");
}

}  // namespace
