#pragma once

// The API calls the loopback backend answers, each by its six-digit code. An area of the API
// gets a file of its own that adds its calls to the table (loopback_endpoints.cpp lists them).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tools::loopback {

using Json = nlohmann::json;

// Where a stored progress lives: drama, episode, save slot and the user's language at the save.
using ProgressKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;

struct User {
  std::string password;
  Json status;  // the user status record, member by member
  bool loggedIn = false;
  std::map<ProgressKey, Json> progress;       // progress records as the list call gives them
  std::map<int32_t, std::string> nicknames;   // by drama
  std::set<std::tuple<int32_t, int32_t, int32_t>> bonusChapters;  // (drama, episode, chapter) paid out
};

// A drama folder served to the client: its loopback.json (languages, constants, shop lists, local
// products, new users' balances, the drama record and its episodes) and every file under it by
// path and by MD5, which is the hash the manifest and the resource list give.
struct DramaSite {
  std::filesystem::path folder;
  Json config;
  std::string manifestPath;  // relative to the folder
  std::map<std::string, std::string> hashByPath;
  std::map<std::string, std::string> pathByHash;  // the first path of each content
  std::map<std::string, int32_t> sizeKbByPath;

  // The folder's files and configuration; none, with the reason in `error`, when it cannot serve.
  static std::optional<DramaSite> Load(const std::filesystem::path& folder, std::string& error);
};

// Everything the backend remembers. Guarded by the server's lock while a call runs.
struct State {
  std::map<std::string, User> users;           // by user name
  std::map<std::string, std::string> tokens;   // access token -> user name
  std::vector<std::string> requestLogs;
  std::vector<std::string> analyticsUploads;
  std::vector<std::string> errorReports;
  uint64_t nextId = 1;
  std::optional<DramaSite> drama;
  std::string filesBase;  // "http://127.0.0.1:PORT/files/"

  // The economy. A store transaction credits once, whoever sends it again.
  std::string testStoreKey;  // signs test receipts; empty: every receipt is refused
  std::map<std::string, std::string> creditedTransactions;           // order id -> user name
  std::map<std::string, std::set<std::string>> pendingTransactions;  // user name -> ids not yet acknowledged
  std::map<std::string, std::map<std::string, int32_t>> localPurchases;  // user name -> product key -> count
  struct MinigamePlay {
    int64_t nextPlayAt = 0;  // Unix seconds
    int32_t adBonus = 0;     // points the advert bonus of the last play grants; 0: none left
  };
  std::map<std::string, MinigamePlay> minigame;  // by user name
  std::mt19937 minigameRandom{1};
  int32_t minigameCooldownSeconds = 60;
  int64_t now = 0;        // Unix seconds the calls see; 0: the real clock
};

struct CallContext {
  State& state;
  User& user;
  std::string userName;
  // Set by a call that refuses: the whole request answers "X-Status: 2".
  bool refused = false;
  // The answer map being built, for a call whose answer goes under another code as well.
  Json* answer = nullptr;
};

// Answers one params record of an envelope; none leaves its code out of the answer map.
using Endpoint = std::function<std::optional<Json>(const Json& params, CallContext& context)>;
using EndpointTable = std::map<std::string, Endpoint>;

// The user status, analytics upload, request log, error report, package link and account calls.
void AddAppEndpoints(EndpointTable& table);

// The drama catalogue calls: detail, resource list, search and download manifests.
void AddCatalogueEndpoints(EndpointTable& table);
// The login and the calls batched with it: banners, notice, constants, minigame, shop lists.
void AddLoginEndpoints(EndpointTable& table);
// The language list, a language's texts and the user's choice.
void AddLanguageEndpoints(EndpointTable& table);

// Saving and loading progress, chapter end, restart, jump, reset and the chapter call.
void AddProgressEndpoints(EndpointTable& table);
// The ticket refill, the video bonus and asset grants.
void AddBonusEndpoints(EndpointTable& table);
// The AI chat, which echoes.
void AddChatEndpoints(EndpointTable& table);

// The backend's clock in Unix seconds.
int64_t Now(const State& state);
// A member given as decimal text (or a number) as an int32; 0 when it is neither.
int32_t IntOf(const Json& params, const char* key);

// The drama record of the served folder, with its episodes and manifest; none without a folder.
std::optional<Json> DramaRecord(const State& state);
// The text of a member, whatever its kind; empty for none.
std::string TextOf(const Json& params, const char* key);

// The shop calls (060003, 060004) and the paid choices and store receipts (080001, 080002,
// 060005, 060006, 060008); the minigame, its advert bonus and the chapter report (013001,
// 013002, 011003).
void AddShopEndpoints(EndpointTable& table);
void AddPurchaseEndpoints(EndpointTable& table);
void AddMinigameEndpoints(EndpointTable& table);

// Every balance change goes through here. `currency` is "ruby", "ticket" or "point". A debit
// that would leave less than 0 changes nothing and returns false; a credit stops at int32 max.
bool ChangeBalance(Json& status, std::string_view currency, int64_t delta);
// The status member of an asset group (2 rubies, 3 tickets, 4 points); empty for any other.
std::string_view CurrencyOfGroup(int64_t group);
// A decimal text as an integer; none for anything else.
std::optional<int64_t> ParseInteger(const std::string& text);

// A receipt as the test store signs it: {"json": {orderId, productId, purchaseToken} as text,
// "signature": Base64 of its HMAC-SHA256 under `key`}.
std::string MakeTestReceipt(const std::string& key, const std::string& orderId, const std::string& productId,
                            const std::string& purchaseToken);

// Every call the backend knows.
EndpointTable AllEndpoints();

// A new user's status, with the served drama's balances for new users where it gives them.
Json NewUserStatus(const std::string& name, const State* state = nullptr);

}  // namespace tools::loopback
