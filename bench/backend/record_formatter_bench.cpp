// Guards the formatters' speed on a response of 1,000 user-status records: decoding must be at
// least as fast as msgpack-cxx's unpack + convert into equivalent plain structs; encoding is
// reported in MB/s beside msgpack-cxx's pack of the same structs.
#include <benchmark/benchmark.h>

#include <msgpack.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_record_resolver.h"
#include "backend/message_pack_codec.h"
#include "backend/records/common_records.h"
#include "bench/common/process_cpu.h"

namespace {

// The builder, the size check and the items counters all use this, so items per second means
// records per second.
constexpr int Count = 1000;

// A response map holding the list under one code.
struct StatusListResponse {
  std::optional<std::vector<backend::UserStatus>> statuses;
};

}  // namespace

// A specialization of storage::RecordInfo can't be declared inside the unnamed namespace, so that
// namespace closes before it and opens again after. It must come before the first Encode or Decode
// of StatusListResponse.
template <>
struct storage::RecordInfo<StatusListResponse> {
  static constexpr std::string_view fullName = "Bench.StatusListResponse";
  // The code must equal the one in PlainResponse; otherwise msgpack-cxx would find no such key and
  // leave its list empty.
  static constexpr auto members = std::tuple{Member<&StatusListResponse::statuses>("050001")};
};

namespace {

// The same records for msgpack-cxx.
struct PlainStatus {
  // Names and order both matter here: the names are the map keys, and MakePlain fills the struct
  // by position.
  int32_t point = 0;
  int32_t ticket = 0;
  int32_t ruby = 0;
  int32_t lang = 0;
  int32_t free_ticket_time_stamp = 0;
  int32_t video_bonus_time_stamp = 0;
  std::optional<std::string> email;
  std::optional<std::string> identifier;
  MSGPACK_DEFINE_MAP(point, ticket, ruby, lang, free_ticket_time_stamp, video_bonus_time_stamp, email, identifier)
};
struct PlainResponse {
  std::vector<PlainStatus> statuses;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050001", statuses))
};

backend::IRecordResolver& Resolver() {
  // The order of the statics matters: table is built before local, which receives it, and local
  // before chain, which is given its address; they are destroyed in reverse. The local table
  // covers the two list types used here and is listed ahead of the app's shared resolver.
  static const backend::FormatterTable table =
      backend::FormatterTable::Of(backend::TypeList<StatusListResponse, std::vector<backend::UserStatus>>{});
  static backend::TableResolver local(table);
  static backend::CompositeResolver chain({&local, &backend::AppRecordResolver::Shared()});
  return chain;
}

StatusListResponse MakeResponse() {
  StatusListResponse response;
  response.statuses.emplace();
  // The values vary so that integers of different encoded lengths occur: point runs from 0 to
  // 36963, which MessagePack can write in one to three bytes. ruby wraps at 3000, so i = 231 gives
  // 3003 % 3000 = 3.
  for (int i = 0; i < Count; ++i) {
    backend::UserStatus status;
    status.point = i * 37 % 100000;
    status.ticket = i % 50;
    status.ruby = i * 13 % 3000;
    status.lang = i % 12;
    status.free_ticket_time_stamp = 1700000000 + i;
    status.video_bonus_time_stamp = 1700003600 + i * 7;
    // Every third record, starting with 0, gets no email: 334 of the 1,000 go without, so both
    // states of the optional are exercised.
    if (i % 3 != 0) status.email = "player" + std::to_string(i) + "@example.com";
    // Starting at 100000000000 keeps the last group at twelve digits, so all identifiers have 36
    // characters.
    status.identifier = "3f2b8c1e-5d4a-4e7b-9c0d-" + std::to_string(100000000000 + i);
    response.statuses->push_back(std::move(status));
  }
  return response;
}

PlainResponse MakePlain(const StatusListResponse& response) {
  PlainResponse plain;
  for (const backend::UserStatus& s : *response.statuses) {
    plain.statuses.push_back({s.point, s.ticket, s.ruby, s.lang, s.free_ticket_time_stamp, s.video_bonus_time_stamp,
                              s.email, s.identifier});
  }
  return plain;
}

const std::vector<std::byte>& Body() {
  static const std::vector<std::byte> body = backend::Encode(MakeResponse(), Resolver());
  return body;
}

void BM_DecodeUserStatusResponse(benchmark::State& state) {
  const auto& body = Body();
  // Created after Body(), so building the body on the first call lies outside its lifetime.
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    auto response = backend::Decode<StatusListResponse>(body, Resolver());
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_DecodeUserStatusResponse);

void BM_MsgpackCxxUnpackConvert(benchmark::State& state) {
  const auto& body = Body();
  const char* data = reinterpret_cast<const char*>(body.data());
  {
    // The same bytes mean the same records to both.
    msgpack::object_handle handle = msgpack::unpack(data, body.size());
    const PlainResponse check = handle.get().as<PlainResponse>();
    // The size test guards the index. Record 1 is the first with an email, since 0 % 3 == 0 leaves
    // record 0 without one.
    if (check.statuses.size() != Count || check.statuses[1].email != "player1@example.com") {
      state.SkipWithError("msgpack-cxx read the body differently");
      return;
    }
  }
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    msgpack::object_handle handle = msgpack::unpack(data, body.size());
    PlainResponse response = handle.get().as<PlainResponse>();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_MsgpackCxxUnpackConvert);

void BM_EncodeUserStatusResponse(benchmark::State& state) {
  const StatusListResponse response = MakeResponse();
  size_t size = 0;
  for (auto _ : state) {
    std::vector<std::byte> bytes = backend::Encode(response, Resolver());
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_EncodeUserStatusResponse);

void BM_MsgpackCxxPack(benchmark::State& state) {
  const PlainResponse response = MakePlain(MakeResponse());
  size_t size = 0;
  for (auto _ : state) {
    // A fresh buffer for each pass, so its allocation and growth are timed, as with the vector
    // Encode returns.
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, response);
    size = buffer.size();
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_MsgpackCxxPack);

}  // namespace
