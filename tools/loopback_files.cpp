/*
 * Serves the files of a folder over HTTP and can spoil the answers on request. The file route
 * added by Mount leads to Serve, which takes at most one fault, checks the name and the customer
 * key, reads the file whole and hands the bytes to a provider that the server library calls piece
 * by piece. Server threads and the owner's calls meet in Impl: its mutex guards the faults,
 * counters and request record, while the options are read without it and must not change once
 * requests arrive. Stop wakes waiting answers before it joins the listening thread.
 */
#include "tools/loopback_files.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include "platform/out_of_memory.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::string Md5Hex(std::string_view bytes, bool upper = false) {
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 16 bytes give 4 * (18 / 3) = 24.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator and is
  // not in the count it returns.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Md5Base64(std::string_view bytes) {
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return Base64(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Opens at the end so that tellg gives the size, then goes back to read. An empty file gives an
// empty string; a failed open or a short read gives nullopt.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

}  // namespace

const std::string* LoopbackFiles::Recorded::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (NamesEqual(key, name)) return &value;
  }
  return nullptr;
}

struct LoopbackFiles::Impl {
  Options options;
  std::unique_ptr<httplib::Server> own;
  std::thread thread;
  uint16_t port = 0;

  mutable std::mutex mutex;
  std::condition_variable released;
  // A count instead of a flag: a stalled request waits until the number differs from the one it
  // saw, so a release frees those already waiting and not the ones that stall later.
  uint64_t stallGeneration = 0;
  bool stopping = false;
  // One-time faults in the order they were set, then a lasting one.
  std::deque<std::pair<Fault, std::string>> queued;
  Fault lasting = Fault::None;
  std::string lastingPath;
  std::vector<Recorded> requests;
  int inFlight = 0;
  int maxInFlight = 0;

  // Files by path relative to the folder, with "/" separators; keys.json is not among them.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(options.folder, error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file()) continue;
      std::string name = it->path().lexically_relative(options.folder).generic_string();
      if (name == "keys.json" || name == "catalogue.json") continue;
      names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::map<std::string, std::string> Keys() const {
    std::map<std::string, std::string> keys;
    if (const auto text = ReadWhole(options.folder / "keys.json")) {
      // With exceptions off, broken JSON comes back as a discarded value, which is no object, so
      // the map stays empty. The file is read anew for each call, so an edit counts from the next
      // request.
      const auto json = nlohmann::json::parse(*text, nullptr, false);
      if (json.is_object()) {
        for (const auto& [name, key] : json.items()) {
          if (key.is_string()) keys[name] = key.get<std::string>();
        }
      }
    }
    return keys;
  }

  // Uses up the oldest queued fault that fits the path and leaves the others in place. With Cut
  // for "a" and then Stall for any path queued, a request for "b" takes Stall and Cut still waits.
  // The lasting fault counts only when no queued one fits, and is not used up.
  Fault TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto it = queued.begin(); it != queued.end(); ++it) {
      if (it->second.empty() || it->second == path) {
        const Fault taken = it->first;
        queued.erase(it);
        return taken;
      }
    }
    if (lasting != Fault::None && (lastingPath.empty() || lastingPath == path)) return lasting;
    return Fault::None;
  }

  void Record(const httplib::Request& request, int status) {
    if (!options.record) return;
    Recorded recorded;
    recorded.path = request.path;
    recorded.status = status;
    for (const auto& [name, value] : request.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      recorded.headers.emplace_back(name, value);
    }
    std::lock_guard lock(mutex);
    requests.push_back(std::move(recorded));
  }

  void Serve(const httplib::Request& request, httplib::Response& response);
};

void LoopbackFiles::Impl::Serve(const httplib::Request& request, httplib::Response& response) {
  {
    std::lock_guard lock(mutex);
    maxInFlight = std::max(maxInFlight, ++inFlight);
  }
  struct Leave {
    Impl& impl;
    ~Leave() {
      std::lock_guard lock(impl.mutex);
      --impl.inFlight;
    }
  } leave{*this};

  const std::string name = request.path.substr(options.prefix.size());
  // Taken before the file is looked up, so a request that ends in 404 uses up a one-time fault
  // too.
  const Fault taken = TakeFault(name);
  const auto fail = [&](int status) {
    response.status = status;
    Record(request, status);
  };
  if (taken == Fault::Stall) {
    // Waiting gives up the mutex, so other requests go on. After a release, a stop or the time
    // limit the request is answered as if it had no fault.
    std::unique_lock lock(mutex);
    const uint64_t generation = stallGeneration;
    released.wait_for(lock, std::chrono::duration<double>(options.stallLimitSeconds),
                      [&] { return stopping || stallGeneration != generation; });
  }
  if (taken == Fault::NotFound) return fail(404);
  if (taken == Fault::ServerError) return fail(500);
  std::error_code error;
  const bool served = name != "keys.json" && name != "catalogue.json" && name.find("..") == std::string::npos &&
                      name.find('\\') == std::string::npos && fs::is_regular_file(options.folder / name, error);
  if (!served) return fail(404);
  const auto keys = Keys();
  if (const auto key = keys.find(name); key != keys.end()) {
    // A missing header reads as an empty string and fails the comparison. The MD5 is taken over
    // the key's own bytes, not over their Base64 text; a key "abc" must arrive as "YWJj".
    const bool keyed = request.get_header_value("x-amz-server-side-encryption-customer-algorithm") == "AES256" &&
                       request.get_header_value("x-amz-server-side-encryption-customer-key") == Base64(key->second) &&
                       request.get_header_value("x-amz-server-side-encryption-customer-key-MD5") == Md5Base64(key->second);
    if (!keyed) return fail(400);
  }
  auto body = ReadWhole(options.folder / name);
  if (!body) return fail(404);
  const std::string hash = Md5Hex(*body);
  const std::string etag = "\"" + hash + "\"";
  if (taken == Fault::WrongHash) {
    response.set_header("x-amz-meta-customhash", Md5Hex(*body + "x"));
  } else if (taken == Fault::UpperCaseHash) {
    response.set_header("x-amz-meta-customhash", Md5Hex(*body, true));
  } else if (taken != Fault::NoHash && taken != Fault::NoHashCorruptBody) {
    response.set_header("x-amz-meta-customhash", hash);
  }
  // Must follow the hashing above, so that the ETag and any hash header still describe the true
  // bytes. XOR with a non-zero value always changes the byte, here index 2 of a 5-byte body, and
  // keeps the length.
  if ((taken == Fault::CorruptBody || taken == Fault::NoHashCorruptBody) && !body->empty()) (*body)[body->size() / 2] ^= 0x5A;
  response.set_header("ETag", etag);
  response.set_header("Accept-Ranges", "bytes");

  size_t start = 0;
  const std::string range = request.get_header_value("Range");
  const std::string ifRange = request.get_header_value("If-Range");
  // Only the open form "bytes=N-" is honoured; "bytes=0-99" gets the whole file with 200, as does
  // an If-Range that names another ETag. For 1000 bytes, "bytes=400-" gives 206, "bytes
  // 400-999/1000" and 600 bytes.
  if (!range.empty() && taken != Fault::IgnoreRange && (ifRange.empty() || ifRange == etag) &&
      range.starts_with("bytes=") && range.back() == '-') {
    start = taken == Fault::ForeignRange ? 0 : std::strtoull(range.c_str() + 6, nullptr, 10);
    // A start at the very end is refused as well, as is any start in an empty file, so size() - 1
    // below cannot wrap.
    if (start >= body->size()) {
      response.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
      return fail(416);
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(body->size() - 1) +
                                             "/" + std::to_string(body->size()));
  } else {
    response.status = 200;
  }
  Record(request, response.status);
  auto shared = std::make_shared<std::string>(body->substr(start));
  const size_t length = shared->size();
  // Counted from the start of this answer, not of the file. The promised length stays whole, so
  // the client can tell that the body ended early.
  const size_t cutAfter = taken == Fault::Cut ? options.cutAfter : length;
  const size_t rate = taken == Fault::Throttle ? std::max<size_t>(1, options.throttleBytesPerSecond) : 0;
  response.set_content_provider(
      length, "application/octet-stream",
      [this, shared, cutAfter, rate](size_t offset, size_t wanted, httplib::DataSink& sink) {
        if (offset >= cutAfter) return false;  // drops the connection mid-body
        size_t piece = std::min({wanted, cutAfter - offset, static_cast<size_t>(64 * 1024)});
        if (rate > 0) {
          // Twenty pieces a second: 65536 / 20 gives 3276 bytes every 50 ms. Waiting on the
          // condition instead of sleeping lets Stop end the answer at once, and the lock is gone
          // before the write.
          piece = std::min(piece, std::max<size_t>(1, rate / 20));
          std::unique_lock lock(mutex);
          if (released.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping; })) return false;
        }
        return sink.write(shared->data() + offset, piece);
      });
}

LoopbackFiles::LoopbackFiles(Options options) : _impl(std::make_unique<Impl>()) { _impl->options = std::move(options); }

LoopbackFiles::~LoopbackFiles() { Stop(); }

void LoopbackFiles::Mount(httplib::Server& server) {
  Impl& impl = *_impl;
  // The handlers keep references to this object, so it must outlive the server's last request.
  // This route must come before the general one: the library takes the first match, and Serve
  // answers 404 for the catalogue's name.
  server.Get(impl.options.prefix + "catalogue.json", [&impl, this](const httplib::Request& request, httplib::Response& response) {
    std::string host = request.get_header_value("Host");
    if (host.empty()) host = "127.0.0.1:" + std::to_string(impl.port);
    impl.Record(request, 200);
    response.set_content(Catalogue("http://" + host), "application/json");
  });
  server.Get(impl.options.prefix + "(.+)", [&impl](const httplib::Request& request, httplib::Response& response) {
    // The server library would cut the body to the asked range on its own; this route answers
    // ranges itself, so that it can also ignore them or answer a foreign piece.
    const_cast<httplib::Request&>(request).ranges.clear();
    try {
      impl.Serve(request, response);
    } catch (const std::exception&) {
      platform::RethrowOutOfMemory();
      response.status = 500;
    }
  });
}

uint16_t LoopbackFiles::Start(uint16_t port) {
  Impl& impl = *_impl;
  if (impl.thread.joinable()) return impl.port;
  impl.own = std::make_unique<httplib::Server>();
  if (impl.options.threads > 0) {
    const size_t threads = impl.options.threads;
    impl.own->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
  impl.own->set_keep_alive_timeout(impl.options.keepAliveSeconds);
  impl.own->set_keep_alive_max_count(100000);
  impl.own->set_tcp_nodelay(true);
  Mount(*impl.own);
  if (port == 0) {
    // Binding happens on the caller's thread, so the port is known and a failure reported before
    // the listening thread starts.
    const int bound = impl.own->bind_to_any_port("127.0.0.1");
    if (bound <= 0) return 0;
    impl.port = static_cast<uint16_t>(bound);
  } else {
    if (!impl.own->bind_to_port("127.0.0.1", port)) return 0;
    impl.port = port;
  }
  impl.thread = std::thread([&impl] { impl.own->listen_after_bind(); });
  for (int i = 0; i < 2000 && !impl.own->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl.port;
}

// The flag is set and announced first; otherwise the join would wait for stalled requests to reach
// their limit. It can be called again, as the destructor does. For a mounted server it only wakes
// the waiters, and stopping that server is the caller's part.
void LoopbackFiles::Stop() {
  Impl& impl = *_impl;
  {
    std::lock_guard lock(impl.mutex);
    impl.stopping = true;
  }
  impl.released.notify_all();
  if (impl.own) impl.own->stop();
  if (impl.thread.joinable()) impl.thread.join();
}

uint16_t LoopbackFiles::Port() const { return _impl->port; }

void LoopbackFiles::SetFault(Fault fault, int times, std::string path) {
  std::lock_guard lock(_impl->mutex);
  if (times < 0) {
    _impl->lasting = fault;
    _impl->lastingPath = std::move(path);
    return;
  }
  // A queued Fault::None also counts: it shields one request from the lasting fault. Zero times
  // queues nothing.
  for (int i = 0; i < times; ++i) _impl->queued.emplace_back(fault, path);
}

void LoopbackFiles::ReleaseStalls() {
  {
    std::lock_guard lock(_impl->mutex);
    ++_impl->stallGeneration;
  }
  _impl->released.notify_all();
}

std::string LoopbackFiles::Catalogue(const std::string& baseUrl) const {
  const auto keys = _impl->Keys();
  nlohmann::json entries = nlohmann::json::array();
  for (const std::string& name : _impl->Files()) {
    const auto body = ReadWhole(_impl->options.folder / name);
    if (!body) continue;
    // Kilobytes are rounded up: 1 byte and 1024 bytes give 1, 1025 give 2, and an empty file 0.
    nlohmann::json entry{{"path", name},
                         {"hash", Md5Hex(*body)},
                         {"url", baseUrl + _impl->options.prefix + name},
                         {"encryptionKey", nullptr},
                         {"sizeKb", (body->size() + 1023) / 1024}};
    if (const auto key = keys.find(name); key != keys.end()) entry["encryptionKey"] = key->second;
    entries.push_back(std::move(entry));
  }
  return entries.dump(1);
}

std::vector<LoopbackFiles::Recorded> LoopbackFiles::Requests() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->requests;
}

size_t LoopbackFiles::RequestCount() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->requests.size();
}

int LoopbackFiles::MaxInFlight() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->maxInFlight;
}

}  // namespace tools
