// Guards the decoding of the two large answers of a session start: a login answer (100 episodes,
// 50 banners, 30 languages, 80 shop products, 200 constants) and a text table of 10,000 entries.
// Each must decode at least as fast as msgpack-cxx's unpack + convert into equal plain structs,
// measured in the same run (the *_MsgpackCxx benchmarks are the yardsticks).
#include <benchmark/benchmark.h>

#include <msgpack.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/message_pack_codec.h"
#include "backend/records/language_records.h"
#include "backend/records/login_records.h"

namespace {

using Text = std::optional<std::string>;

// The same records for msgpack-cxx.
struct PlainBonus {
  int32_t ticket = 0, ruby = 0;
  // The member names are the map keys, so they have to be spelled as the backend's encoder writes
  // them. msgpack-cxx skips a key it finds no member for and leaves a member without a key at its
  // default: a misspelt name raises no error, it just makes the yardstick do less work.
  MSGPACK_DEFINE_MAP(ticket, ruby)
};
struct PlainLogin {
  // Optional members accept nil as well as a value. A plain integer, bool or string would make the
  // conversion throw on nil.
  std::optional<PlainBonus> bonus;
  bool isNewUser = false;
  MSGPACK_DEFINE_MAP(bonus, isNewUser)
};
struct PlainBanner {
  Text url, image, package_name;
  int32_t weight = 0;
  std::optional<std::vector<std::string>> at;
  MSGPACK_DEFINE_MAP(url, image, package_name, weight, at)
};
struct PlainBanners {
  std::optional<std::vector<PlainBanner>> dramas;
  MSGPACK_DEFINE_MAP(dramas)
};
struct PlainEpisode {
  int32_t episode_id = 0;
  Text key, title, desc;
  int32_t story_id = 0, episode_type = 0, chapter_num = 0, drama_id = 0;
  MSGPACK_DEFINE_MAP(episode_id, key, title, desc, story_id, episode_type, chapter_num, drama_id)
};
struct PlainManifest {
  int32_t drama_id = 0;
  Text url, hash, key, version;
  int32_t serial = 0;
  MSGPACK_DEFINE_MAP(drama_id, url, hash, key, version, serial)
};
struct PlainDrama {
  int32_t drama_id = 0;
  Text version;
  int32_t serial = 0;
  Text title, package_name, comment, desc;
  // The login body sets sex from an enum of the backend. The plain record takes it as an integer,
  // which needs no enum adaptor for msgpack-cxx.
  int32_t drama_type_id = 0, sex = 0;
  std::optional<std::vector<PlainEpisode>> episode_list;
  std::optional<std::vector<PlainManifest>> manifest_list;
  MSGPACK_DEFINE_MAP(drama_id, version, serial, title, package_name, comment, desc, drama_type_id, sex, episode_list,
                     manifest_list)
};
struct PlainMinigame {
  Text game;
  bool badge = false, is_available = false;
  int32_t available_at = 0;
  MSGPACK_DEFINE_MAP(game, badge, is_available, available_at)
};
struct PlainAdBonus {
  int32_t bonus = 0;
  Text deeplink;
  MSGPACK_DEFINE_MAP(bonus, deeplink)
};
struct PlainLanguage {
  int32_t id = 0;
  Text title, version, iso;
  MSGPACK_DEFINE_MAP(id, title, version, iso)
};
struct PlainProduct {
  int32_t shopProductId = 0, assetGroup = 0;
  Text title, description, storeProductId, price;
  int32_t amount = 0, bonus = 0;
  bool hotDeal = false;
  // Unlike its neighbours this record travels as an array, so position decides and names do not
  // matter. The order of this list has to follow the encoded order: swapping two members of one
  // type, such as amount and bonus, would go unnoticed, while swapping a text with a number would
  // throw.
  MSGPACK_DEFINE(shopProductId, assetGroup, title, description, storeProductId, price, amount, bonus, hotDeal)
};
struct PlainStatus {
  int32_t point = 0, ticket = 0, ruby = 0, lang = 0, free_ticket_time_stamp = 0, video_bonus_time_stamp = 0;
  // LoginBody leaves email unset, so this record has to cope with an absent text.
  Text email, identifier;
  MSGPACK_DEFINE_MAP(point, ticket, ruby, lang, free_ticket_time_stamp, video_bonus_time_stamp, email, identifier)
};
struct PlainLoginResponse {
  std::optional<PlainLogin> login;
  std::optional<PlainBanners> banners;
  std::optional<PlainDrama> drama;
  std::optional<std::map<std::string, std::string>> constants;
  std::optional<PlainMinigame> minigame;
  std::optional<PlainAdBonus> adBonus;
  std::optional<std::vector<PlainLanguage>> languages;
  std::optional<std::vector<PlainProduct>> products;
  std::optional<PlainStatus> status;
  std::optional<std::vector<std::string>> accepted;
  // The keys at this level are digits, which cannot be C++ names, so each member is paired with
  // its key by hand. A wrong key would leave that whole section empty without an error, and the
  // comparison would no longer be between equal work.
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("010001", login), MSGPACK_NVP("010004", banners), MSGPACK_NVP("020001", drama),
                     MSGPACK_NVP("010006", constants), MSGPACK_NVP("013003", minigame),
                     MSGPACK_NVP("010007", adBonus), MSGPACK_NVP("070001", languages),
                     MSGPACK_NVP("060001", products), MSGPACK_NVP("050001", status),
                     MSGPACK_NVP("011002", accepted))
};
struct PlainEntry {
  Text key, text;
  // An array of two as well, which spares the 10,000 entries from repeating their key names.
  MSGPACK_DEFINE(key, text)
};
struct PlainTable {
  int32_t language_id = 0;
  Text version;
  std::optional<std::vector<PlainEntry>> i18n;
  MSGPACK_DEFINE_MAP(language_id, version, i18n)
};
struct PlainI18nResponse {
  std::optional<PlainTable> table;
  MSGPACK_DEFINE_MAP(MSGPACK_NVP("070002", table))
};

// Fills the backend's own record and encodes it with the backend's own codec, so both decoders
// read the same bytes. A new field here needs its counterpart in the plain structs, or only one
// side pays for decoding it.
std::vector<std::byte> LoginBody() {
  backend::LoginResponse r;
  r.login.emplace();
  r.login->bonus = backend::LoginBonusAmount{0, 5};
  r.login->isNewUser = true;
  // Both levels have to exist before the loop below reaches through them, because dereferencing an
  // empty optional is undefined. emplace returns the new value, which lets the two calls chain.
  r.adBanners.emplace().dramas.emplace();
  for (int i = 0; i < 50; ++i) {
    backend::AdBanner banner;
    banner.url = "https://example.invalid/app/" + std::to_string(i);
    banner.image = "https://cdn.example.invalid/banners/" + std::to_string(i) + ".png";
    banner.package_name = "com.example.story" + std::to_string(i);
    // Cycles through 1 to 7: banner 6 gets 7 and banner 7 gets 1 again.
    banner.weight = i % 7 + 1;
    banner.at = std::vector<std::string>{"launch", "menu", "start"};
    r.adBanners->dramas->push_back(std::move(banner));
  }
  backend::DramaInfo& drama = r.drama.emplace();
  drama.drama_id = 42;
  drama.version = "1.4.2";
  drama.serial = 3;
  drama.title = "Harbour Lights";
  drama.package_name = "com.narrio.test";
  drama.comment = "A story by the sea";
  drama.desc = "Two sisters return to the harbour town where it all began.";
  drama.sex = backend::Sex::Female;
  drama.episode_list.emplace();
  for (int i = 0; i < 100; ++i) {
    // The values are given by position, so a change in the order of the record's fields has to be
    // followed here. The first entry carries 1000, "ep0" and "Episode 1": the id and key count
    // from the loop index, the title from one.
    drama.episode_list->push_back({1000 + i, "ep" + std::to_string(i), "Episode " + std::to_string(i + 1),
                                   "What happens in episode " + std::to_string(i + 1), 1, 1, 8, 42});
  }
  drama.manifest_list = std::vector<backend::DramaManifest>{
      {42, "https://cdn.example.invalid/m/42.xml", "0123456789abcdef0123456789abcdef", "", "1.4.2", 3}};
  r.constants.emplace();
  for (int i = 0; i < 200; ++i) (*r.constants)["constant_name_" + std::to_string(i)] = std::to_string(i * 17);
  r.minigame = backend::MinigameState{"slots", true, false, 1700000000};
  r.adBonus = backend::AdBonusOffer{5, std::nullopt};
  r.languages.emplace();
  for (int i = 0; i < 30; ++i) r.languages->push_back({i + 1, "Language " + std::to_string(i), "3", "l" + std::to_string(i)});
  r.shopProducts.emplace();
  for (int i = 0; i < 80; ++i) {
    // i % 10 == 0 marks 8 of the 80 products, so both values of the flag occur.
    r.shopProducts->push_back({i, backend::AssetGroup::Ruby, "Pack " + std::to_string(i), "Rubies for the story",
                               "com.narrio.test.rubies_" + std::to_string(i), "4.99", 10 * i, i, i % 10 == 0});
  }
  r.userStatus = backend::UserStatus{100, 5, 20, 1, 1700000000, 1700003600, std::nullopt, "3f2b8c1e5d4a4e7b"};
  r.acceptedAnalyticsIds = std::vector<std::string>{"a1b2c3d4", "e5f6g7h8"};
  return backend::Encode(r);
}

// The keys have 10 to 13 characters and the texts 27 to 30. The usual standard libraries keep
// strings as short as these keys inside the string object, while the texts need heap memory, so
// this body measures allocation along with parsing.
std::vector<std::byte> I18nBody() {
  backend::I18nResponse r;
  backend::I18nTableRecord& table = r.table.emplace();
  table.languageId = 1;
  table.version = "3";
  table.entries.emplace();
  for (int i = 0; i < 10000; ++i) {
    table.entries->push_back({"TEXT_KEY_" + std::to_string(i), "The text of entry number " + std::to_string(i) + "."});
  }
  return backend::Encode(r);
}

// Decodes the same body over and over into a new record. The record is destroyed inside the loop,
// so building and freeing its strings and vectors are both part of the time, as they are in
// Theirs.
template <class Record>
void Ours(benchmark::State& state, const std::vector<std::byte>& body) {
  for (auto _ : state) {
    std::optional<Record> record = backend::Decode<Record>(body);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// Works in two stages: unpack builds a tree of objects, then as copies it into the plain structs.
// The handle owns the memory the tree lives in, so it has to outlive the conversion. A type that
// does not fit throws out of the benchmark.
template <class Plain>
void Theirs(benchmark::State& state, const std::vector<std::byte>& body) {
  for (auto _ : state) {
    const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(body.data()), body.size());
    Plain plain = handle.get().as<Plain>();
    benchmark::DoNotOptimize(plain);
  }
  // Divides by the same body size as Ours, which makes the two byte rates directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// The body is built as an argument, before the timed loop starts, and the temporary lives until
// the call returns, so encoding is not measured.
void BM_LoginResponseDecode(benchmark::State& state) { Ours<backend::LoginResponse>(state, LoginBody()); }
void BM_LoginResponseDecode_MsgpackCxx(benchmark::State& state) { Theirs<PlainLoginResponse>(state, LoginBody()); }
void BM_I18nResponseDecode(benchmark::State& state) { Ours<backend::I18nResponse>(state, I18nBody()); }
void BM_I18nResponseDecode_MsgpackCxx(benchmark::State& state) { Theirs<PlainI18nResponse>(state, I18nBody()); }

}  // namespace

// Each decoder stands next to its yardstick. The time limit is relative, so a filter has to select
// both of a pair for the result to mean anything.
BENCHMARK(BM_LoginResponseDecode);
BENCHMARK(BM_LoginResponseDecode_MsgpackCxx);
BENCHMARK(BM_I18nResponseDecode);
BENCHMARK(BM_I18nResponseDecode_MsgpackCxx);
