#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tools {

// A stand-in for the storage server of the resource catalogue: serves the files of a folder
// under "/files/" with the hash header, byte ranges and the customer-key check, and the folder's
// catalogue as "/files/catalogue.json". It runs on a server of its own (Start) or on the
// loopback backend's (Mount). Thread-safe.
//
// An optional "keys.json" in the folder ({"path": "key", ...}) gives files a customer key: they
// are served only to requests that bring the three key headers for that key.
class LoopbackFiles {
 public:
  enum class Fault : uint8_t {
    None,
    WrongHash,      // the hash header names other bytes
    UpperCaseHash,  // the hash header in upper-case hexadecimal
    NoHash,         // no hash header
    CorruptBody,    // one byte of the body flipped, the header still the right hash
    NoHashCorruptBody,
    Cut,            // the connection closes after `cutAfter` bytes of the body
    IgnoreRange,    // a Range request gets the whole body with 200
    ForeignRange,   // a Range request gets 206 with the body from its first byte
    NotFound,       // 404
    ServerError,    // 500
    Stall,          // no answer until ReleaseStalls, Stop or the stall limit
    Throttle,       // the body trickles at `throttleBytesPerSecond`
  };

  struct Options {
    std::filesystem::path folder;
    std::string prefix = "/files/";
    size_t cutAfter = 1000;
    size_t throttleBytesPerSecond = 64 * 1024;
    double stallLimitSeconds = 30.0;
    int keepAliveSeconds = 1;
    // Answering threads of a server of its own (Start); 0 keeps the library's default. Each
    // kept-alive connection holds one.
    size_t threads = 0;
    // Keep every request for Requests(); a long benchmark turns it off.
    bool record = true;
  };

  struct Recorded {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0;
    const std::string* Header(std::string_view name) const;
  };

  explicit LoopbackFiles(Options options);
  ~LoopbackFiles();
  LoopbackFiles(const LoopbackFiles&) = delete;
  LoopbackFiles& operator=(const LoopbackFiles&) = delete;

  // Adds the routes to a server that the caller runs.
  void Mount(httplib::Server& server);
  // On a server of its own on 127.0.0.1; the port, or 0 when it could not bind.
  uint16_t Start(uint16_t port = 0);
  void Stop();
  uint16_t Port() const;

  // For the next `times` requests of `path` (any path when empty), after the faults set before;
  // `times` < 0: every request after those, until set again (Fault::None clears it).
  void SetFault(Fault fault, int times = 1, std::string path = {});
  void ReleaseStalls();

  // The catalogue as JSON text, its addresses under `baseUrl` (for example http://127.0.0.1:8787).
  std::string Catalogue(const std::string& baseUrl) const;
  std::vector<Recorded> Requests() const;
  size_t RequestCount() const;
  // File requests being answered now, and the most there ever were at once.
  int MaxInFlight() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace tools
