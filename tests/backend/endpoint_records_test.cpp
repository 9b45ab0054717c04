#include <gtest/gtest.h>

#include <type_traits>

#include "backend/message_pack_codec.h"
#include "backend/records/app_records.h"
#include "backend/records/common_records.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Concat;
using backend_test::Hex;
using backend_test::Str;
using backend_test::ToHex;

const std::vector<std::byte> CommonHeader = Hex("82 a2 69 64 a6 30 35 30 30 30 31 a6 30 31 31 30 30 32 c0");

TEST(UserStatusRequest, EncodesAsTheTwentyOneBytes) {
  const auto bytes = Encode(UserStatusRequest{});
  EXPECT_EQ(ToHex(bytes), "92 82 a2 69 64 a6 30 35 30 30 30 31 a6 30 31 31 30 30 32 c0 c0");
  EXPECT_EQ(bytes.size(), 21u);
}

TEST(UserStatusRequest, AttachedAnalyticsBecomeElementOne) {
  UserStatusRequest request;
  request.AttachAnalytics("old");
  request.AttachAnalytics(R"({"list":[]})");
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("92"), CommonHeader, Hex("82"), Str("id"), Str("011002"), Str("json"),
                          Str(R"({"list":[]})")})));
  static_assert(std::is_base_of_v<IAnalyticsCarrier, UserStatusRequest>);
}

TEST(UserStatusParams, KeepsItsOwnCodeWhateverTheWireSays) {
  const auto params = Decode<UserStatusParams>(Concat({Hex("82"), Str("id"), Str("010001"), Str("011002"), Hex("91"), Str("7")}));
  ASSERT_TRUE(params);
  EXPECT_EQ(params->id, "050001");
  EXPECT_EQ(params->GetAcceptedAnalyticsIds(), (std::vector<std::string>{"7"}));
}

std::vector<std::byte> UserStatusBody(bool withEmail, bool withExtra) {
  std::vector<std::byte> body = Concat({Str("point"), Hex("cd 01 f4"), Str("ticket"), Hex("03"), Str("ruby"),
                                        Hex("cc c8"), Str("lang"), Hex("02"), Str("free_ticket_time_stamp"),
                                        Hex("ce 65 53 f1 00"), Str("video_bonus_time_stamp"), Hex("d2 ff ff ff ff"),
                                        Str("identifier"), Str("u-1")});
  int entries = 7;
  if (withEmail) {
    body = Concat({body, Str("email"), Str("a@b.c")});
    ++entries;
  }
  if (withExtra) {
    body = Concat({body, Str("vip"), Hex("81 a1 78 92 01 02")});
    ++entries;
  }
  return Concat({{static_cast<std::byte>(0x80 | entries)}, body});
}

TEST(UserStatus, DecodesWithOrWithoutEmailAndIgnoresExtraKeys) {
  for (bool withEmail : {false, true}) {
    for (bool withExtra : {false, true}) {
      const auto status = Decode<UserStatus>(UserStatusBody(withEmail, withExtra));
      ASSERT_TRUE(status);
      EXPECT_EQ(status->point, 500);
      EXPECT_EQ(status->ticket, 3);
      EXPECT_EQ(status->ruby, 200);
      EXPECT_EQ(status->lang, 2);
      EXPECT_EQ(status->free_ticket_time_stamp, 1700000000);
      EXPECT_EQ(status->video_bonus_time_stamp, -1);
      EXPECT_EQ(status->identifier, "u-1");
      EXPECT_EQ(status->email, withEmail ? std::optional<std::string>("a@b.c") : std::nullopt);
    }
  }
}

TEST(UserStatusResponse, CarriesTheStatusUnderItsCodeAndNoAnalyticsAck) {
  const auto response = Decode<UserStatusResponse>(Concat({Hex("82"), Str("011002"), Hex("91 a1 31"), Str("050001"),
                                                           UserStatusBody(false, false)}));
  ASSERT_TRUE(response && response->userStatus);
  EXPECT_EQ(response->userStatus->point, 500);
  const auto empty = Decode<UserStatusResponse>(Hex("80"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->userStatus);
  static_assert(!std::is_base_of_v<IAnalyticsAck, UserStatusResponse>);
}

TEST(AnalyticsUploadResponse, AcknowledgesTheAcceptedIds) {
  const auto response = Decode<AnalyticsUploadResponse>(Concat({Hex("81"), Str("011002"), Hex("92"), Str("a"), Str("b")}));
  ASSERT_TRUE(response);
  const IAnalyticsAck& ack = *response;
  EXPECT_EQ(ack.GetAcceptedAnalyticsIds(), (std::vector<std::string>{"a", "b"}));
  const auto none = Decode<AnalyticsUploadResponse>(Hex("80"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->GetAcceptedAnalyticsIds());
}

TEST(PackageUrlRequest, EncodesTheParamsWithOrWithoutAName) {
  PackageUrlRequest request;
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("91 82"), Str("id"), Str("010003"), Str("package_name"), Hex("c0")})));
  request.SetPackageName("com.x");
  EXPECT_EQ(ToHex(Encode(request)),
            ToHex(Concat({Hex("91 82"), Str("id"), Str("010003"), Str("package_name"), Str("com.x")})));
}

TEST(EndpointRequests, EncodeTheirElementsInOrder) {
  EXPECT_EQ(ToHex(Encode(Endpoint012002Request{})),
            ToHex(Concat({Hex("92 81"), Str("id"), Str("012002"), CommonHeader})));
  EXPECT_EQ(ToHex(Encode(Endpoint012004Request{})), ToHex(Concat({Hex("91 81"), Str("id"), Str("012004")})));
  EXPECT_EQ(ToHex(Encode(Endpoint012001Request{})), ToHex(Concat({Hex("91 81"), Str("id"), Str("012001")})));

  RequestLogRequest log;
  log.SetRequest("[1]");
  log.SetResponse("boom");
  EXPECT_EQ(ToHex(Encode(log)), ToHex(Concat({Hex("91 83"), Str("id"), Str("011004"), Str("request"), Str("[1]"),
                                              Str("response"), Str("boom")})));
  ErrorReportRequest report;
  report.SetCondition("c");
  report.SetType("t");
  report.SetTrace("s");
  EXPECT_EQ(ToHex(Encode(report)), ToHex(Concat({Hex("91 84"), Str("id"), Str("011005"), Str("condition"), Str("c"),
                                                 Str("type"), Str("t"), Str("trace"), Str("s")})));
  EXPECT_TRUE(Endpoint012004::OptionalHeaders.empty());
  EXPECT_EQ(RequestLogEndpoint::OptionalHeaders[0], "X-ignoreError");
}

TEST(Acknowledgements, DecodeFromAnyMapAndEncodeToAnEmptyMap) {
  const auto busy = Hex("83 a1 61 91 91 80 01 02 a3 30 35 30 c0");
  EXPECT_EQ(ToHex(Encode(RequestLogResponse{})), "80");
  EXPECT_EQ(ToHex(Encode(ErrorReportResponse{})), "80");
  EXPECT_EQ(ToHex(Encode(Endpoint012001Response{})), "80");
  EXPECT_TRUE(Decode<RequestLogResponse>(busy));
  EXPECT_TRUE(Decode<ErrorReportResponse>(busy));
  EXPECT_TRUE(Decode<Endpoint012001Response>(busy));
}

TEST(PackageUrlResponse, NilUnderTheCodeGivesNoRecord) {
  const auto nil = Decode<PackageUrlResponse>(Concat({Hex("81"), Str("010003"), Hex("c0")}));
  ASSERT_TRUE(nil);
  EXPECT_FALSE(nil->packageUrl);
  const auto url = Decode<PackageUrlResponse>(Concat({Hex("81"), Str("010003"), Hex("81"), Str("url"), Str("http://x")}));
  ASSERT_TRUE(url && url->packageUrl);
  EXPECT_EQ(url->packageUrl->url, "http://x");
}

TEST(Endpoint012004Response, AnEmptyArrayIsAnEmptyListAndNoKeyIsNone) {
  const auto empty = Decode<Endpoint012004Response>(Concat({Hex("81"), Str("012004"), Hex("90")}));
  ASSERT_TRUE(empty && empty->answer);
  EXPECT_TRUE(empty->answer->empty());
  const auto none = Decode<Endpoint012004Response>(Hex("80"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->answer);
}

TEST(Endpoint012002Response, CarriesTheUserStatus) {
  const auto response = Decode<Endpoint012002Response>(Concat({Hex("81"), Str("050001"), UserStatusBody(true, false)}));
  ASSERT_TRUE(response && response->userStatus);
  EXPECT_EQ(response->userStatus->email, "a@b.c");
}

}  // namespace
