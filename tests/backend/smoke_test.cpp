/*
 * Encodes a default-constructed request, expects exactly 21 bytes, and requires that those bytes
 * decode again.
 */
#include "backend/message_pack_codec.h"
#include "backend/records/app_record_types.h"
#include <gtest/gtest.h>
TEST(Smoke, Request) {
  backend::UserStatusRequest request;
  auto bytes = backend::Encode(request);
  EXPECT_EQ(bytes.size(), 21u);
  auto back = backend::Decode<backend::UserStatusRequest>(bytes);
  ASSERT_TRUE(back);
}
