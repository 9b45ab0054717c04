// Guards the progress answers' decoding: a load answer of 1,000 progress records with 2 KB of
// saved game each, and the chapter-end, jump and refill answers, each at least as fast as
// msgpack-cxx's unpack + convert into equivalent plain structs. Also converts a stored save of
// 500 variables against a bare nlohmann parse of the same text.
#include <benchmark/benchmark.h>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend_config.h"
#include "backend/client/backend_service.h"
#include "backend/device_queries.h"
#include "backend/message_pack_codec.h"
#include "backend/records/chapter_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/progress_records.h"

namespace {

// msgpack-cxx's counterpart of backend::UserStatus. MSGPACK_DEFINE_MAP takes the member names as
// map keys, so a name must equal the key the encoded record carries: on conversion a key that
// isn't found leaves its member at the default and raises no error. A nil converts to an empty
// optional but throws msgpack::type_error for a plain integer.
struct PlainStatus {
  int32_t point = 0, ticket = 0, ruby = 0, lang = 0, free_ticket_time_stamp = 0, video_bonus_time_stamp = 0;
  std::optional<std::string> email, identifier;
  MSGPACK_DEFINE_MAP(point, ticket, ruby, lang, free_ticket_time_stamp, video_bonus_time_stamp, email, identifier)
};
struct PlainProgress {
  int32_t drama_id = 0, episode_id = 0, story_id = 0, language_id = 0, chapter_id = 0, command_id = 0, save_slot = 0,
          point = 0;
  std::optional<std::string> last_played_at;
  int32_t serial = 0;
  std::optional<std::string> version, data;
  MSGPACK_DEFINE_MAP(drama_id, episode_id, story_id, language_id, chapter_id, command_id, save_slot, point,
                     last_played_at, serial, version, data)
};
struct PlainNickname {
  int32_t drama_id = 0;
  std::optional<std::string> nickname, version;
  MSGPACK_DEFINE_MAP(drama_id, nickname, version)
};
// The six-digit codes can't be C++ member names, so MSGPACK_NVP ties each to a readable member.
// Both lists are plain vectors, which reject nil, so LoadBody must fill progressList and
// nicknameList.
struct PlainLoad {
  PlainStatus status;
  std::vector<PlainProgress> progress;
  std::vector<PlainNickname> nicknames;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050001", status), MSGPACK_NVP("050005", progress), MSGPACK_NVP("050014", nicknames))
};
struct PlainAmount {
  int32_t ticket = 0, ruby = 0;
  MSGPACK_DEFINE_MAP(ticket, ruby)
};
struct PlainBonus {
  PlainAmount bonus;
  MSGPACK_DEFINE_MAP(bonus)
};
// The bonus is two maps deep: under 050017 lies a map whose key bonus holds the map with ticket
// and ruby. PlainBonus stands for that middle level, so that both decoders walk the same nesting.
struct PlainEnd {
  PlainStatus status;
  PlainBonus bonus;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050001", status), MSGPACK_NVP("050017", bonus))
};
struct PlainJump {
  PlainStatus status;
  std::vector<PlainProgress> progress;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050001", status), MSGPACK_NVP("050005", progress))
};
struct PlainRefill {
  bool refill = false;
  PlainStatus status;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050011", refill), MSGPACK_NVP("050001", status))
};

backend::UserStatus Status() {
  backend::UserStatus status;
  status.point = 120;
  status.ticket = 4;
  status.ruby = 350;
  status.lang = 2;
  status.free_ticket_time_stamp = 1767000000;
  status.video_bonus_time_stamp = 1767003600;
  status.email = "player@example.com";
  status.identifier = "3f2b8c1e-5d4a-4e7b-9c0d-100000000001";
  return status;
}

// The remainders keep the ids in small ranges: i = 25 gives episode 104, story 5, language 2 and
// chapter 2. dataBytes is an upper target for the save text, not an exact size.
std::vector<backend::ProgressRecord> Records(int count, size_t dataBytes) {
  std::vector<backend::ProgressRecord> records;
  for (int i = 0; i < count; ++i) {
    backend::ProgressRecord record;
    record.drama_id = 42;
    record.episode_id = 100 + i % 7;
    record.story_id = 1 + i % 7;
    record.language_id = 1 + i % 3;
    record.chapter_id = 1 + i % 12;
    record.command_id = i;
    record.save_slot = 1;
    record.point = i % 12;
    record.last_played_at = "2026-12-30 14:00:00";
    record.serial = i;
    record.version = "1";
    // The fixed start is 71 characters, and each filler key is named after the text's current
    // length, so keys can't repeat: record 0 gets v71, then v81 after ten more characters. Filling
    // stops once at most 40 characters are left before dataBytes, which leaves room for the
    // closing part; with 2048 the finished text has 2019 to 2032 characters.
    std::string data = R"({"nickName":"Ann","episodeId":"ep1","chapterId":"ep1-ch2","variables":{)";
    while (data.size() + 40 < dataBytes) data += "\"v" + std::to_string(data.size()) + "\":\"" + std::to_string(i) + "\",";
    // Each filler ends in a comma, so this last entry is needed to keep the object valid JSON
    // before the two braces close variables and the save.
    data += R"("end":"1"}})";
    record.data = std::move(data);
    records.push_back(std::move(record));
  }
  return records;
}

template <class Ours, class Plain>
void DecodeOurs(benchmark::State& state, const std::vector<std::byte>& body) {
  for (auto _ : state) {
    auto response = backend::Decode<Ours>(body);
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

template <class Plain>
void DecodeMsgpackCxx(benchmark::State& state, const std::vector<std::byte>& body) {
  const char* data = reinterpret_cast<const char*>(body.data());
  for (auto _ : state) {
    // The handle owns the memory the object tree lives in, so it must stay alive until as<Plain>()
    // has copied the fields out. Unpacking and converting are timed together because one Decode
    // call does the work of both.
    msgpack::object_handle handle = msgpack::unpack(data, body.size());
    Plain response = handle.get().as<Plain>();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

const std::vector<std::byte>& LoadBody() {
  // Built on the first call and kept, and the benchmarks fetch it before their timed loops start,
  // so encoding doesn't count. A thousand save texts of at least 2019 characters make the body
  // more than 2 MB.
  static const std::vector<std::byte> body = [] {
    backend::LoadProgressResponse response;
    response.userStatus = Status();
    response.progressList = Records(1000, 2048);
    response.nicknameList = std::vector<backend::NicknameRecord>{{42, "Ann", "1"}, {43, "Bo", "1"}};
    return backend::Encode(response);
  }();
  return body;
}
const std::vector<std::byte>& EndBody() {
  static const std::vector<std::byte> body = [] {
    backend::EndChapterResponse response;
    response.userStatus = Status();
    response.chapterBonus = backend::ChapterBonusRecord{backend::BonusAmountRecord{1, 2}};
    return backend::Encode(response);
  }();
  return body;
}
const std::vector<std::byte>& JumpBody() {
  static const std::vector<std::byte> body = [] {
    backend::JumpToChapterResponse response;
    response.userStatus = Status();
    response.progressList = Records(12, 2048);
    return backend::Encode(response);
  }();
  return body;
}
const std::vector<std::byte>& RefillBody() {
  static const std::vector<std::byte> body = [] {
    backend::TicketRefillResponse response;
    response.refill = true;
    response.userStatus = Status();
    return backend::Encode(response);
  }();
  return body;
}

// Both readers must see the same records in the same bytes.
bool SameLoad() {
  const auto ours = backend::Decode<backend::LoadProgressResponse>(LoadBody());
  msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(LoadBody().data()), LoadBody().size());
  const PlainLoad plain = handle.get().as<PlainLoad>();
  // The order of the tests matters: ours and its list are checked before they are dereferenced,
  // and the equal sizes come before the index. Index 999 is the last of the 1,000 records LoadBody
  // makes, so it must change with that count.
  return ours && ours->progressList && plain.progress.size() == ours->progressList->size() &&
         plain.progress[999].data == (*ours->progressList)[999].data && plain.status.ruby == ours->userStatus->ruby;
}

void BM_DecodeLoadProgressResponse(benchmark::State& state) {
  if (!SameLoad()) return state.SkipWithError("msgpack-cxx read the body differently");
  DecodeOurs<backend::LoadProgressResponse, PlainLoad>(state, LoadBody());
}
void BM_MsgpackCxxLoadProgress(benchmark::State& state) { DecodeMsgpackCxx<PlainLoad>(state, LoadBody()); }
void BM_DecodeEndChapterResponse(benchmark::State& state) {
  DecodeOurs<backend::EndChapterResponse, PlainEnd>(state, EndBody());
}
void BM_MsgpackCxxEndChapter(benchmark::State& state) { DecodeMsgpackCxx<PlainEnd>(state, EndBody()); }
void BM_DecodeJumpToChapterResponse(benchmark::State& state) {
  DecodeOurs<backend::JumpToChapterResponse, PlainJump>(state, JumpBody());
}
void BM_MsgpackCxxJumpToChapter(benchmark::State& state) { DecodeMsgpackCxx<PlainJump>(state, JumpBody()); }
void BM_DecodeTicketRefillResponse(benchmark::State& state) {
  DecodeOurs<backend::TicketRefillResponse, PlainRefill>(state, RefillBody());
}
void BM_MsgpackCxxTicketRefill(benchmark::State& state) { DecodeMsgpackCxx<PlainRefill>(state, RefillBody()); }
BENCHMARK(BM_DecodeLoadProgressResponse);
BENCHMARK(BM_MsgpackCxxLoadProgress);
BENCHMARK(BM_DecodeEndChapterResponse);
BENCHMARK(BM_MsgpackCxxEndChapter);
BENCHMARK(BM_DecodeJumpToChapterResponse);
BENCHMARK(BM_MsgpackCxxJumpToChapter);
BENCHMARK(BM_DecodeTicketRefillResponse);
BENCHMARK(BM_MsgpackCxxTicketRefill);

// Save-data conversion.

class NoConstants : public backend::IObscuredConstants {
 public:
  std::string BackendRequestAddress() override { return "http://127.0.0.1:9/api"; }
  std::string BackendTokenAddress() override { return "http://127.0.0.1:9/oauth/token"; }
  std::string BackendClientSecret() override { return "secret"; }
};
class NoDevice : public backend::IDeviceQueries {
 public:
  std::string AppVersion() override { return "1"; }
  std::optional<std::string> DeviceName() override { return std::nullopt; }
  std::optional<std::string> CountryCode() override { return std::nullopt; }
};

std::string FiveHundredVariables() {
  storage::SaveData save;
  save.nickName = "Ann";
  save.episodeId = "ep1";
  save.chapterId = "ep1-ch1";
  save.commandId = "c17";
  save.variables.emplace();
  save.variablesInit.emplace();
  for (int i = 0; i < 500; ++i) {
    (*save.variables)["variable_" + std::to_string(i)] = std::to_string(i * 7);
    // The even-numbered half, 250 variables, also gets an initial value, so the two maps differ in
    // size: variable_499 has the value 3493 and no initial one.
    if (i % 2 == 0) (*save.variablesInit)["variable_" + std::to_string(i)] = "0";
  }
  // Written by the service's own serializer, so the conversion benchmark reads the layout the
  // service produces, and the nlohmann benchmark parses the identical text.
  return backend::client::BackendService::SaveDataToJson(save);
}

void BM_ConvertSaveData500Variables(benchmark::State& state) {
  // Declared before the service that receives them, so they are destroyed after it.
  NoConstants constants;
  NoDevice device;
  backend::client::BackendService service("bench.package", "u", "p", nullptr, constants, device, nullptr);
  // No drama loaded: the record's positions (0, 0) match the unknown chapter's, so the current
  // record is read whole and handed back.
  backend::ProgressRecord record;
  record.data = FiveHundredVariables();
  // Starts at 0 and is set by the callback, so the check after the loop also fails if the callback
  // is handed no save or isn't run. The lambda captures this local by reference, so it must run
  // before the function returns.
  size_t variables = 0;
  for (auto _ : state) {
    service.ConvertSaveData(record, std::nullopt, [&](std::optional<storage::SaveData> save) {
      variables = save && save->variables ? save->variables->size() : 0;
      benchmark::DoNotOptimize(save);
    });
  }
  if (variables != 500) state.SkipWithError("the conversion lost variables");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.data->size()));
}
BENCHMARK(BM_ConvertSaveData500Variables);

void BM_NlohmannParse500Variables(benchmark::State& state) {
  const std::string text = FiveHundredVariables();
  for (auto _ : state) {
    // With exceptions off, malformed text would give a discarded value instead of a throw. This is
    // the parse alone; the conversion above also has to fill a storage::SaveData, so the gap
    // between the two results includes that work.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse500Variables);

}  // namespace
