// Guards the decoding of the economy's answers: the shop lists (500 products and 500 exchange
// offers), a paid choice's answer with 1,000 local products, and a minigame play. Each must
// decode at least as fast as msgpack-cxx's unpack + convert into equal plain structs, measured in
// the same run (the *_MsgpackCxx benchmarks are the yardsticks).
#include <benchmark/benchmark.h>

#include <msgpack.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/message_pack_codec.h"
#include "backend/records/minigame_records.h"
#include "backend/records/purchase_records.h"
#include "backend/records/shop_records.h"

namespace {

using Text = std::optional<std::string>;

// Read by name: the members' names are the map keys. The two Text fields accept nil, which the
// missing email in Status needs.
struct PlainStatus {
  int32_t point = 0, ticket = 0, ruby = 0, lang = 0, free_ticket_time_stamp = 0, video_bonus_time_stamp = 0;
  Text email, identifier;
  MSGPACK_DEFINE_MAP(point, ticket, ruby, lang, free_ticket_time_stamp, video_bonus_time_stamp, email, identifier)
};
// MSGPACK_DEFINE reads an array by position, with no keys, so this order must follow the record's
// encoded order: element 0 is shopProductId, element 6 amount, element 8 hotDeal. Swapping two
// integers would convert without an error and give wrong values.
struct PlainProduct {
  int32_t shopProductId = 0, assetGroup = 0;
  Text title, description, storeProductId, price;
  int32_t amount = 0, bonus = 0;
  bool hotDeal = false;
  MSGPACK_DEFINE(shopProductId, assetGroup, title, description, storeProductId, price, amount, bonus, hotDeal)
};
// A map again, so the names matter and not the order. The group ids, which the record holds as
// backend::AssetGroup, are read as plain integers.
struct PlainOffer {
  int32_t asset_id = 0, asset_group_id = 0, asset_num = 0, ex_asset_group_id = 0, ex_asset_num = 0;
  Text title, desc;
  MSGPACK_DEFINE_MAP(asset_id, asset_group_id, asset_num, ex_asset_group_id, ex_asset_num, title, desc)
};
struct PlainShopAssets {
  std::optional<std::vector<PlainProduct>> products;
  std::optional<std::vector<PlainOffer>> offers;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("060001", products), MSGPACK_NVP("060002", offers))
};
// An array as well. unused must stay: it takes element 2, and without it dramaId would be read
// from there and the later fields would all shift by one.
struct PlainLocalProduct {
  int32_t entryId = 0;
  Text productKey;
  int32_t unused = 0, dramaId = 0, episodeId = 0, chapterId = 0, rubyPrice = 0, ticketPrice = 0, purchaseCount = 0;
  MSGPACK_DEFINE(entryId, productKey, unused, dramaId, episodeId, chapterId, rubyPrice, ticketPrice, purchaseCount)
};
struct PlainLocalPurchase {
  std::optional<PlainStatus> status;
  std::optional<std::vector<PlainLocalProduct>> products;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("050001", status), MSGPACK_NVP("080001", products))
};
struct PlainResult {
  int32_t point = 0, prize = 0, ad = 0;
  Text adnetwork;
  bool is_available = false;
  int32_t available_at = 0;
  MSGPACK_DEFINE_MAP(point, prize, ad, adnetwork, is_available, available_at)
};
struct PlainMinigameStart {
  std::optional<PlainResult> result;
  std::optional<PlainStatus> status;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("013001", result), MSGPACK_NVP("050001", status))
};

// Filled by position, in the record's member order. The body builders read it from inside the
// benchmarks, after static initialization is done.
const backend::UserStatus Status{100, 5, 20, 1, 1700000000, 1700003600, std::nullopt, "3f2b8c1e5d4a4e7b"};

std::vector<std::byte> ShopAssetsBody() {
  backend::ShopAssetsResponse r;
  r.products.emplace();
  r.exchanges.emplace();
  // Amounts grow with i to give numbers of different lengths: product 499 has amount 4990 and
  // bonus 499, and every tenth product is a hot deal, 50 in all. Offer 499 gives 500 tickets for 5
  // * 500 = 2500 rubies.
  for (int i = 0; i < 500; ++i) {
    r.products->push_back({i, backend::AssetGroup::Ruby, "Pack " + std::to_string(i), "Rubies for the story",
                           "com.narrio.test.rubies_" + std::to_string(i), "4.99", 10 * i, i, i % 10 == 0});
    r.exchanges->push_back({i, backend::AssetGroup::Ticket, i + 1, backend::AssetGroup::Ruby, 5 * (i + 1),
                            "Tickets " + std::to_string(i), "For rubies"});
  }
  return backend::Encode(r);
}

std::vector<std::byte> LocalPurchaseBody() {
  backend::LocalPurchaseResponse r;
  r.userStatus = Status;
  r.products.emplace();
  // i / 10 and i % 10 + 1 spread the products over 100 episodes of ten chapters, each pair once: i
  // = 25 gives episode 1002, chapter 6. The literal 0 fills the place PlainLocalProduct calls
  // unused.
  for (int i = 0; i < 1000; ++i) {
    r.products->push_back({i, "choice_" + std::to_string(i), 0, 42, 1000 + i / 10, i % 10 + 1, 12, 2, i % 3});
  }
  return backend::Encode(r);
}

std::vector<std::byte> MinigameStartBody() {
  backend::MinigameStartResponse r;
  // One result and one status make a very small body, so the fixed cost of a call weighs far more
  // here than with the two list bodies.
  r.result = backend::MinigameResultRecord{20, 3, 1, "network", false, 1700000600};
  r.userStatus = Status;
  return backend::Encode(r);
}

template <class Record>
void Ours(benchmark::State& state, const std::vector<std::byte>& body) {
  for (auto _ : state) {
    std::optional<Record> record = backend::Decode<Record>(body);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

template <class Plain>
void Theirs(benchmark::State& state, const std::vector<std::byte>& body) {
  for (auto _ : state) {
    // The handle is made anew in each pass, so unpacking, converting and releasing are all timed.
    // The conversion throws msgpack::type_error when a value's kind doesn't fit its member.
    const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(body.data()), body.size());
    Plain plain = handle.get().as<Plain>();
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

const std::vector<std::byte>& Shop() {
  // Built once on the first call and fetched as an argument before the timed loop starts, so both
  // sides of the pair decode identical bytes and encoding isn't timed.
  static const std::vector<std::byte> body = ShopAssetsBody();
  return body;
}
const std::vector<std::byte>& Local() {
  static const std::vector<std::byte> body = LocalPurchaseBody();
  return body;
}
const std::vector<std::byte>& Minigame() {
  static const std::vector<std::byte> body = MinigameStartBody();
  return body;
}

void BM_ShopAssetsResponse_Decode(benchmark::State& state) { Ours<backend::ShopAssetsResponse>(state, Shop()); }
void BM_ShopAssetsResponse_MsgpackCxx(benchmark::State& state) { Theirs<PlainShopAssets>(state, Shop()); }
void BM_LocalPurchaseResponse_Decode(benchmark::State& state) { Ours<backend::LocalPurchaseResponse>(state, Local()); }
void BM_LocalPurchaseResponse_MsgpackCxx(benchmark::State& state) { Theirs<PlainLocalPurchase>(state, Local()); }
void BM_MinigameStartResponse_Decode(benchmark::State& state) {
  Ours<backend::MinigameStartResponse>(state, Minigame());
}
void BM_MinigameStartResponse_MsgpackCxx(benchmark::State& state) { Theirs<PlainMinigameStart>(state, Minigame()); }

BENCHMARK(BM_ShopAssetsResponse_Decode);
BENCHMARK(BM_ShopAssetsResponse_MsgpackCxx);
BENCHMARK(BM_LocalPurchaseResponse_Decode);
BENCHMARK(BM_LocalPurchaseResponse_MsgpackCxx);
BENCHMARK(BM_MinigameStartResponse_Decode);
BENCHMARK(BM_MinigameStartResponse_MsgpackCxx);

}  // namespace
