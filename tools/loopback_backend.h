#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

class LoopbackFiles;

// A stand-in for the app's backend, for tests and demos: a real HTTP server on 127.0.0.1 only,
// with the API and the token service as two routes. It reads and writes MessagePack with a
// library of its own (not the app's formatters), keeps every user and record in memory, answers
// HTTP 200 with "X-Status", and can be told to misbehave. Thread-safe: the server answers on
// its own threads while the caller reads what it recorded.
class LoopbackBackend {
 public:
  struct Options {
    uint16_t port = 0;  // 0: a free port
    std::string apiPath = "/api";
    std::string tokenPath = "/oauth/token";
    std::string clientId = "1";
    std::string clientSecret = "narrio-loopback-secret";
    // Seconds an idle kept-alive connection stays open; Stop waits for such connections.
    int keepAliveSeconds = 1;
    // Seconds a stalled answer is held at most, when nobody releases it.
    double stallLimitSeconds = 30.0;
    // Also serves the resource catalogue's files (LoopbackFiles) on the same port.
    std::shared_ptr<LoopbackFiles> files;
    // A drama folder to serve: its loopback.json answers the login, catalogue and language
    // calls, and its files are served under "/files/" (as `files`, made for it when none is given).
    std::string dramaDir;
    // The largest request body read; a longer one is answered 413 (unread when its length is
    // declared). The app's largest requests (saves, analytics batches) are far below it.
    uint64_t maxBodyBytes = uint64_t{32} << 20;
    // Requests kept for ApiRequests and TokenRequests; older ones are dropped, still counted.
    size_t maxRecorded = 4096;
    // Server threads; each kept-alive connection holds one, so this bounds the clients at once.
    size_t threads = 64;
    // The key test receipts are signed with (HMAC-SHA256); empty: every receipt is refused.
    std::string testStoreKey;
    // The minigame's outcomes follow this seed; a user plays again after the cooldown.
    uint32_t minigameSeed = 1;
    int32_t minigameCooldownSeconds = 60;
  };

  // How the API route misbehaves for the next requests.
  enum class Fault : uint8_t {
    None,
    ServerError,       // "X-Status: 2"
    UpdateRequired,    // "X-Status: 3"
    Unauthorized,      // "X-Status: 4"
    Maintenance,       // "X-Status: 100" with the maintenance headers of SetMaintenance
    UnknownStatus,     // "X-Status: 5"
    NonNumericStatus,  // "X-Status: abc"
    Http500,           // HTTP 500, no X-Status
    TruncatedBody,     // the right answer cut in half
    NotMessagePack,    // bytes that are no MessagePack value
    NilBody,           // a MessagePack nil
    AnalyticsOff,      // the right answer with "X-analytics: 0"
    Stall,             // no answer until ReleaseStalls, Stop or the stall limit
  };
  enum class TokenFault : uint8_t {
    None,
    Error,           // {"error": "invalid_grant"}
    NoRefreshToken,  // a token answer without refresh_token
    NumbersAsText,   // expires_in and is_init as decimal texts (still valid)
    Http500,
  };

  // One request as it arrived.
  struct Recorded {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The decoded MessagePack body as JSON text (API route), or empty when it did not decode.
    std::string json;
    // Name-insensitive; null when absent.
    const std::string* Header(std::string_view name) const;
  };

  explicit LoopbackBackend(Options options);
  LoopbackBackend() : LoopbackBackend(Options{}) {}
  ~LoopbackBackend();
  LoopbackBackend(const LoopbackBackend&) = delete;
  LoopbackBackend& operator=(const LoopbackBackend&) = delete;

  // Binds 127.0.0.1 and starts answering; the port, or 0 when it could not bind or the drama
  // folder cannot be served (LastError says why).
  uint16_t Start();
  const std::string& LastError() const;
  // Releases stalled answers and stops; returns once the server threads are done.
  void Stop();
  uint16_t Port() const;
  std::string ApiUrl() const;
  std::string TokenUrl() const;

  // `times` < 0: until changed.
  void SetFault(Fault fault, int times = 1);
  void SetTokenFault(TokenFault fault, int times = 1);
  // The three maintenance headers, sent as given (so a bad "X-MaintenanceTill" can be sent).
  void SetMaintenance(std::string till, std::optional<std::string> fb, std::optional<std::string> vk);
  void ReleaseStalls();
  // Leaves the code out of the next `times` answers that have it (< 0: until changed).
  void SetOmit(std::string code, int times = 1);

  // The latest requests, at most Options::maxRecorded of each; the counts are of all of them.
  std::vector<Recorded> ApiRequests() const;
  std::vector<Recorded> TokenRequests() const;
  size_t ApiRequestCount() const;
  size_t TokenRequestCount() const;
  // API requests being answered right now, and the most there ever were at once.
  int InFlight() const;
  int MaxInFlight() const;

  // The clock the calls see (refills, bonuses, save times), in Unix seconds; 0: the real one.
  void SetNow(int64_t unixSeconds);
  // Stores a progress record as given (JSON of its wire members, older clients' included) for a
  // user who has a token; false when there is no such user or the text is no object.
  bool SeedProgress(const std::string& userName, const std::string& recordJson);
  // The user's stored progress records as JSON texts, one per drama, episode, slot and language.
  std::vector<std::string> StoredProgress(const std::string& userName) const;
  // The users the backend knows, by name, and one's status record (balances) as JSON text;
  // empty for no such user.
  std::vector<std::string> UserNames() const;
  std::string UserStatus(const std::string& userName) const;

  // Records the backend keeps, as JSON texts.
  std::vector<std::string> RequestLogs() const;       // {"request":..., "response":...}
  std::vector<std::string> AnalyticsUploads() const;  // the uploaded JSON texts

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace tools
