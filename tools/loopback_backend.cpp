#include "tools/loopback_backend.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>

#include "platform/out_of_memory.h"
#include "tools/loopback_endpoints_internal.h"
#include "tools/loopback_files.h"

namespace tools {

using loopback::Json;

namespace {

// Header names compare without case. The casts matter: std::tolower is undefined for a negative
// char.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Two digits a byte, so 16 bytes give 32 characters; a byte 0xA7 becomes "a7". The generator is
// one per thread and needs no lock.
std::string RandomHex(size_t bytes) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<uint8_t>(generator());
    out.push_back(Digits[byte >> 4]);
    out.push_back(Digits[byte & 0x0F]);
  }
  return out;
}

// Leaves `json` unset: Api fills it in once the body has been decoded.
LoopbackBackend::Recorded Record(const httplib::Request& request, const std::string& body) {
  LoopbackBackend::Recorded recorded;
  recorded.path = request.path;
  recorded.body = body;
  for (const auto& [name, value] : request.headers) {
    // The server library's own notes about the peer, not headers that came over the wire.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    recorded.headers.emplace_back(name, value);
  }
  return recorded;
}

// Always HTTP 200: the outcome of an API call travels in the X-Status header instead.
void Answer(httplib::Response& response, const std::vector<uint8_t>& bytes) {
  response.status = 200;
  response.set_content(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "application/x-msgpack");
}

// A body read only to be passed over (a caller without a token) is at most this long, so that its
// answer can keep the connection; a longer one is answered unread, and the connection closed.
constexpr uint64_t UnkeptBodyBytes = 64 << 10;

// Sends the answer, then ends the connection: a body that was not read must not be taken for the
// next request (the server library would read it as one endless request line).
void CloseAfter(httplib::Response& response) {
  if (response.body.empty()) response.body = " ";  // the close rides on writing a body
  std::string type = response.get_header_value("Content-Type");
  if (type.empty()) type = "text/plain";
  // The provider runs after the handler has returned, so the text is held by a shared pointer that
  // the lambda keeps alive.
  const auto body = std::make_shared<std::string>(std::move(response.body));
  response.body.clear();
  response.headers.erase("Content-Type");  // the provider sets it again
  response.set_header("Connection", "close");
  // A provider that reports failure once everything is written makes the server drop the
  // connection after this answer.
  response.set_content_provider(body->size(), type,
                                [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                  sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                  return false;
                                });
}

// The method alone is enough: a POST that declares no length still counts as having a body.
bool HasBody(const httplib::Request& request) {
  return request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
         request.has_header("Content-Length") || request.has_header("Transfer-Encoding");
}

// The declared body length; none for a chunked body or an unreadable length.
std::optional<uint64_t> DeclaredLength(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return std::nullopt;
  if (!request.has_header("Content-Length")) return 0;
  const std::string text = request.get_header_value("Content-Length");
  // At most 19 digits: 9,999,999,999,999,999,999 still fits 64 bits, so std::stoull below cannot
  // overflow. A sign or a space makes the length unreadable, which Screen treats like a chunked
  // body.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(text);
}

}  // namespace

// The first match wins. The pointer leads into this record and is good only as long as the record
// lives unchanged.
const std::string* LoopbackBackend::Recorded::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (NamesEqual(key, name)) return &value;
  }
  return nullptr;
}

// What the server's threads share. `options` and `port` are settled before the server thread
// starts, so handlers read them without the lock; what changes while requests run is touched only
// under `mutex`.
struct LoopbackBackend::Impl {
  Options options;
  httplib::Server server;
  std::thread thread;
  uint16_t port = 0;
  const loopback::EndpointTable endpoints = loopback::AllEndpoints();

  mutable std::mutex mutex;
  std::condition_variable stallReleased;
  // A stalled request remembers this number and waits for it to change, so a release frees the
  // requests stalled at that moment and not those that stall later.
  uint64_t stallGeneration = 0;
  bool stopping = false;
  loopback::State state;
  Fault fault = Fault::None;
  // Answers still to spoil: 0 is none, a negative count never runs out. tokenFaultTimes counts the
  // same way.
  int faultTimes = 0;
  TokenFault tokenFault = TokenFault::None;
  int tokenFaultTimes = 0;
  std::string maintenanceTill = "0";
  std::optional<std::string> maintenanceFb;
  std::optional<std::string> maintenanceVk;
  std::deque<Recorded> apiRequests;
  std::deque<Recorded> tokenRequests;
  size_t apiTotal = 0;
  size_t tokenTotal = 0;
  std::map<std::string, int> omit;  // code -> answers still to leave it out of
  std::string lastError;
  int inFlight = 0;
  int maxInFlight = 0;

  // Call with the mutex held. It uses up one count: with 2 set, two requests get the fault and the
  // third gets None.
  Fault TakeFault() {
    if (faultTimes == 0) return Fault::None;
    if (faultTimes > 0) --faultTimes;
    return fault;
  }
  TokenFault TakeTokenFault() {
    if (tokenFaultTimes == 0) return TokenFault::None;
    if (tokenFaultTimes > 0) --tokenFaultTimes;
    return tokenFault;
  }

  // `total` counts requests that are not kept as well: with maxRecorded 3, after five requests the
  // list holds the last three and the total is 5. A limit of 0 keeps none.
  void Keep(std::deque<Recorded>& list, size_t& total, Recorded recorded) {
    ++total;
    if (options.maxRecorded == 0) return;
    if (list.size() >= options.maxRecorded) list.pop_front();
    list.push_back(std::move(recorded));
  }

  // `body` is what was read of the request's body: nothing for a caller without a token.
  void Api(const httplib::Request& request, const std::string& body, httplib::Response& response);
  void Token(const httplib::Request& request, const std::string& body, httplib::Response& response);
  bool Authorized(const httplib::Request& request) const;
  // Answers, before any of its body is read, a request whose body will not be read: too long for
  // Options::maxBodyBytes (413), or long or chunked from a caller without a token (its usual
  // answer), or for a route that takes none. True when it answered.
  bool Screen(const httplib::Request& request, httplib::Response& response);
  // Reads the body of an admitted request into `body`: up to Options::maxBodyBytes, or, for a
  // caller without a token, passed over and not kept. False when it answered already (413 or a
  // broken body).
  bool ReadBody(const httplib::ContentReader& reader, bool keep, std::string& body, httplib::Response& response);
  // An empty MessagePack map under HTTP 200; only the header tells the client what went wrong.
  void Status(httplib::Response& response, const char* status) {
    response.set_header("X-Status", status);
    Answer(response, Json::to_msgpack(Json::object()));
  }
};

// The DOM builder, refusing values nested deeper than the limit: the library's MessagePack reader
// recurses once per level, so a body of 100,000 nested arrays would overflow the stack.
class BoundedDepthBuilder : public nlohmann::json_sax<Json> {
 public:
  // Counts open arrays and objects together: the 64th level is accepted, the 65th ends the parse.
  static constexpr int MaxDepth = 64;

  // `false` turns the parser's exceptions off, so malformed input ends as a false result from
  // sax_parse.
  explicit BoundedDepthBuilder(Json& result) : _dom(result, false) {}

  bool null() override { return _dom.null(); }
  bool boolean(bool value) override { return _dom.boolean(value); }
  bool number_integer(number_integer_t value) override { return _dom.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return _dom.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) override { return _dom.number_float(value, text); }
  bool string(string_t& value) override { return _dom.string(value); }
  bool binary(binary_t& value) override { return _dom.binary(value); }
  // The depth is tested first, so a refused level never reaches the DOM parser. The count is then
  // left one too high, which does no harm as the parse ends there.
  bool start_object(std::size_t elements) override { return ++_depth <= MaxDepth && _dom.start_object(elements); }
  bool key(string_t& value) override { return _dom.key(value); }
  bool end_object() override {
    --_depth;
    return _dom.end_object();
  }
  bool start_array(std::size_t elements) override { return ++_depth <= MaxDepth && _dom.start_array(elements); }
  bool end_array() override {
    --_depth;
    return _dom.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> _dom;
  int _depth = 0;
};

// The request body as JSON; none when it is no MessagePack or nests too deep.
std::optional<Json> DecodeBody(const std::string& body) {
  Json value;
  BoundedDepthBuilder builder(value);
  // The parse is strict: bytes left over after the first value make it fail, and so does an empty
  // body.
  if (!Json::sax_parse(body, &builder, nlohmann::detail::input_format_t::msgpack)) return std::nullopt;
  return value;
}

// Takes the mutex itself, so a caller must not hold it. A token counts only while the user it
// names exists.
bool LoopbackBackend::Impl::Authorized(const httplib::Request& request) const {
  const std::string authorization = request.get_header_value("Authorization");
  // The prefix is matched with its case and its one space; the token starts after these 7
  // characters.
  if (!authorization.starts_with("Bearer ")) return false;
  std::lock_guard lock(mutex);
  const auto token = state.tokens.find(authorization.substr(7));
  return token != state.tokens.end() && state.users.contains(token->second);
}

// Runs without the lock, as Authorized and Api each take it. When it returns false it has neither
// recorded the request nor touched the response, so the "100 Continue" handler and the pre-routing
// handler can both call it for one request.
bool LoopbackBackend::Impl::Screen(const httplib::Request& request, httplib::Response& response) {
  if (!HasBody(request)) return false;
  const std::optional<uint64_t> length = DeclaredLength(request);
  const bool api = request.path == options.apiPath;
  if (!api && request.path != options.tokenPath) {
    // Nothing else here takes a body; a short one the server passes over itself.
    if (length && *length <= UnkeptBodyBytes) return false;
    response.status = 404;
    response.set_content("no route here takes a body", "text/plain");
    CloseAfter(response);
    return true;
  }
  // The token first: a caller without one gets the usual answer (faults included), whatever the
  // length of the body it would send, which is never read.
  if (api && (!length || *length > UnkeptBodyBytes) && !Authorized(request)) {
    // Api looks the token up again and records the request with an empty body, so it still shows
    // in ApiRequests and uses up a fault.
    Api(request, std::string(), response);
    CloseAfter(response);
    return true;
  }
  // A chunked body has no length to test and passes here; ReadBody counts it as it comes in.
  if (length && *length > options.maxBodyBytes) {
    response.status = 413;
    response.set_content("request body larger than " + std::to_string(options.maxBodyBytes) + " bytes", "text/plain");
    CloseAfter(response);
    return true;
  }
  return false;
}

// The limit is tested as pieces arrive, before they are appended, so `body` never grows past it,
// whatever length was declared or left out.
bool LoopbackBackend::Impl::ReadBody(const httplib::ContentReader& reader, bool keep, std::string& body,
                                     httplib::Response& response) {
  bool tooLarge = false;
  uint64_t seen = 0;
  const bool read = reader([&](const char* data, size_t size) {
    seen += size;
    if (seen > (keep ? options.maxBodyBytes : UnkeptBodyBytes)) {
      tooLarge = true;
      // Returning false makes the reader stop and report failure; tooLarge then tells this case
      // from a broken connection or encoding.
      return false;
    }
    if (keep) body.append(data, size);
    return true;
  });
  if (read) return true;
  // Drops the part that was read, so no half body is left for the caller.
  body.clear();
  response.status = tooLarge ? 413 : 400;
  response.set_content(tooLarge ? "request body larger than " + std::to_string(options.maxBodyBytes) + " bytes"
                                : std::string("request body broken"),
                       "text/plain");
  CloseAfter(response);
  return false;
}

// Holds the mutex to the end, except while a stall waits. The order counts: record, take a fault,
// check the token, run the calls, then spoil the finished answer.
void LoopbackBackend::Impl::Api(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  std::unique_lock lock(mutex);
  Recorded recorded = Record(request, body);
  const std::string authorization = request.get_header_value("Authorization");
  const auto token = authorization.starts_with("Bearer ") ? state.tokens.find(authorization.substr(7))
                                                           : state.tokens.end();
  // Worked out here and not handed over by the route, since Screen calls this for callers without
  // a token too.
  const bool authorized = token != state.tokens.end() && state.users.contains(token->second);
  // Only a caller with a token gets its body read.
  std::optional<Json> decoded;
  if (authorized) decoded = DecodeBody(body);
  // Strings in a MessagePack body need not be valid UTF-8, and a plain dump() would throw on them;
  // bad bytes are replaced in the record only.
  if (decoded) recorded.json = decoded->dump(-1, ' ', false, Json::error_handler_t::replace);
  // Before the fault is taken, so requests answered with a fault are recorded as well.
  Keep(apiRequests, apiTotal, std::move(recorded));
  const Fault now = TakeFault();
  // The mutex lets only one request run at a time, so the count passes 1 only while others wait in
  // a stall, which releases the lock.
  ++inFlight;
  maxInFlight = std::max(maxInFlight, inFlight);
  // Counts down on every way out, exceptions included. Declared after `lock`, so it is destroyed
  // first and still runs under the mutex.
  struct Leave {
    Impl& impl;
    ~Leave() { --impl.inFlight; }
  } leave{*this};

  // Faults that replace the whole answer come before the token check, so they hit callers without
  // a token too. Those that only spoil a good answer fall to the default and are applied at the
  // end; a request refused in between has used up its count without showing the fault.
  switch (now) {
    case Fault::Stall: {
      const uint64_t generation = stallGeneration;
      // Releases the mutex while it waits, so other requests and ReleaseStalls can get in. Running
      // into stallLimitSeconds counts as a release: the request is answered as usual.
      stallReleased.wait_for(lock, std::chrono::duration<double>(options.stallLimitSeconds),
                             [&] { return stopping || stallGeneration != generation; });
      if (stopping) {
        response.status = 503;
        return;
      }
      break;  // released: answer as usual
    }
    case Fault::Http500: response.status = 500; return;
    case Fault::ServerError: Status(response, "2"); return;
    case Fault::UpdateRequired: Status(response, "3"); return;
    case Fault::Unauthorized: Status(response, "4"); return;
    case Fault::UnknownStatus: Status(response, "5"); return;
    case Fault::NonNumericStatus: Status(response, "abc"); return;
    case Fault::Maintenance:
      response.set_header("X-MaintenanceTill", maintenanceTill);
      if (maintenanceFb) response.set_header("X-MaintenanceFb", *maintenanceFb);
      if (maintenanceVk) response.set_header("X-MaintenanceVk", *maintenanceVk);
      Status(response, "100");
      return;
    default: break;
  }

  if (!authorized) {
    Status(response, "4");
    return;
  }
  if (!decoded || !decoded->is_array()) {
    Status(response, "2");
    return;
  }
  const Json& envelope = *decoded;
  // One answer for the whole envelope, a map from call code to result. With a code sent twice both
  // calls run, and the later result replaces the earlier one.
  Json answer = Json::object();
  // Calls run in envelope order and share this context; through `&answer` a call can reach the
  // results of those before it.
  loopback::CallContext context{state, state.users[token->second], token->second, false, &answer};
  for (const Json& params : envelope) {
    if (params.is_null()) continue;  // an element the request did not set
    const auto id = params.is_object() ? params.find("id") : params.end();
    // A call that is no object, or whose "id" is missing or no string, ends up at end() like an
    // unknown code.
    const auto endpoint = id != params.end() && id->is_string() ? endpoints.find(id->get<std::string>()) : endpoints.end();
    if (endpoint == endpoints.end()) {
      // The whole envelope is refused and the results so far are dropped, but what earlier calls
      // changed in the state stays changed.
      Status(response, "2");
      return;
    }
    // A handler that returns nothing leaves its code out of the answer, which differs from an
    // empty object.
    if (std::optional<Json> result = endpoint->second(params, context)) answer[endpoint->first] = std::move(*result);
    if (context.refused) {
      Status(response, "2");
      return;
    }
  }

  for (auto& [code, times] : omit) {
    // Only an answer that holds the code uses up a count; a negative count goes on for good.
    if (times == 0 || !answer.contains(code)) continue;
    answer.erase(code);
    if (times > 0) --times;
  }

  std::vector<uint8_t> bytes = Json::to_msgpack(answer);
  switch (now) {
    // Half, rounded down: 9 bytes become 4, and the single byte of an empty map becomes none.
    case Fault::TruncatedBody: bytes.resize(bytes.size() / 2); break;
    // 0xC1 is the one byte that MessagePack never uses, so no reader can take it for a value; 0xC0
    // below is a valid nil where a map is expected.
    case Fault::NotMessagePack: bytes = {0xC1, 0x00}; break;
    case Fault::NilBody: bytes = {0xC0}; break;
    case Fault::AnalyticsOff: response.set_header("X-analytics", "0"); break;
    default: break;
  }
  // Set for spoiled bodies too: the client is told of success and finds out only when it decodes.
  response.set_header("X-Status", "1");
  Answer(response, bytes);
}

// The password grant. A name not seen before is registered with the password it brings; a known
// one must repeat its password. Refusals set no error status: they carry an "error" member in the
// JSON.
void LoopbackBackend::Impl::Token(const httplib::Request& request, const std::string& body,
                                  httplib::Response& response) {
  std::lock_guard lock(mutex);
  Keep(tokenRequests, tokenTotal, Record(request, body));
  httplib::Params form;
  // A prefix test, so a charset after the type does no harm. With another type the form stays
  // empty and only the query counts.
  if (request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    httplib::detail::parse_query_text(body, form);
  const TokenFault now = TakeTokenFault();
  if (now == TokenFault::Http500) {
    response.status = 500;
    return;
  }
  const auto param = [&request, &form](const char* name) {
    // A form field wins over a query parameter of the same name, even when it is empty.
    if (const auto found = form.find(name); found != form.end()) return found->second;
    return request.get_param_value(name);  // the query's
  };
  const auto refuse = [&response](const char* error) {
    response.set_content(Json{{"error", error}}.dump(), "application/json");
  };
  if (param("grant_type") != "password" || param("scope") != "*") return refuse("unsupported_grant_type");
  if (param("client_id") != options.clientId || param("client_secret") != options.clientSecret)
    return refuse("invalid_client");
  const std::string name = param("username");
  const std::string password = param("password");
  // The Error fault comes after the client checks, so a wrong client id still gets
  // "invalid_client".
  if (name.empty() || password.empty() || now == TokenFault::Error) return refuse("invalid_grant");
  // Remembered before the user is added, as is_init has to tell a first login from later ones.
  const bool isNew = !state.users.contains(name);
  if (isNew) state.users[name] = loopback::User{password, loopback::NewUserStatus(name, &state)};
  if (state.users[name].password != password) return refuse("invalid_grant");

  const std::string token = RandomHex(16);
  // Tokens of earlier logins are kept, so one user may hold several that work.
  state.tokens[token] = name;
  Json answer{{"token_type", "Bearer"}, {"access_token", token}};
  // The same two values as strings, for a client that has to read both forms.
  if (now == TokenFault::NumbersAsText) {
    answer["expires_in"] = "3600";
    answer["is_init"] = isNew ? "1" : "0";
  } else {
    answer["expires_in"] = 3600;
    answer["is_init"] = isNew ? 1 : 0;
  }
  if (now != TokenFault::NoRefreshToken) answer["refresh_token"] = RandomHex(16);
  response.set_content(answer.dump(), "application/json");
}

LoopbackBackend::LoopbackBackend(Options options) : _impl(std::make_unique<Impl>()) {
  _impl->options = std::move(options);
}

LoopbackBackend::~LoopbackBackend() { Stop(); }

// Returns the port, or 0 when the drama folder does not load or the port cannot be bound; only the
// first of these sets LastError. While the server runs, a second call just returns its port.
uint16_t LoopbackBackend::Start() {
  Impl& impl = *_impl;
  if (impl.thread.joinable()) return impl.port;
  impl.server.set_keep_alive_timeout(impl.options.keepAliveSeconds);
  impl.server.set_keep_alive_max_count(100000);
  // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add 40 ms.
  impl.server.set_tcp_nodelay(true);
  // Keeps exceptions inside the handler: they become a plain 500, except for running out of
  // memory, which ends the program.
  const auto guarded = [](httplib::Response& response, const auto& body) {
    try {
      body();
    } catch (const std::bad_alloc&) {
      // As in every program here: memory running out ends it with its one line.
      platform::OutOfMemory::Exit();
    } catch (const std::exception&) {
      response.status = 500;
    }
  };
  const auto route = [&impl, guarded](auto member, bool api) {
    return [&impl, guarded, member, api](const httplib::Request& request, httplib::Response& response,
                                         const httplib::ContentReader& reader) {
      guarded(response, [&] {
        // Only a caller with a token gets its API body read and kept.
        const bool keep = !api || impl.Authorized(request);
        std::string body;
        if (!impl.ReadBody(reader, keep, body, response)) return;
        (impl.*member)(request, body, response);
      });
    };
  };
  // Bodies are screened before a byte of them is read: by their declared length, and by the
  // caller's token where only a caller with one has its body read.
  impl.server.set_payload_max_length(impl.options.maxBodyBytes);
  impl.server.set_pre_routing_handler([&impl, guarded](const httplib::Request& request, httplib::Response& response) {
    bool answered = false;
    guarded(response, [&] { answered = impl.Screen(request, response); });
    // A 500 here may come from an exception inside Screen, with `answered` still false; it must
    // count as handled, or the request would go on to its route.
    return answered || response.status == 500 ? httplib::Server::HandlerResponse::Handled
                                              : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" before its body gets the refusal instead, and sends none.
  impl.server.set_expect_100_continue_handler([&impl, guarded](const httplib::Request& request, httplib::Response& response) {
    bool answered = false;
    guarded(response, [&] { answered = impl.Screen(request, response); });
    return answered || response.status == 500 ? response.status : 100;
  });
  impl.server.Post(impl.options.apiPath, route(&Impl::Api, true));
  impl.server.Post(impl.options.tokenPath, route(&Impl::Token, false));
  // Never fewer than 2: a stalled request holds its worker, and with a single one no other request
  // could be answered meanwhile.
  const size_t threads = std::max<size_t>(impl.options.threads, 2);
  // The server takes ownership of the pool and deletes it.
  impl.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  if (!impl.options.dramaDir.empty()) {
    std::string error;
    std::optional<loopback::DramaSite> site = loopback::DramaSite::Load(impl.options.dramaDir, error);
    // Checked before binding, so a bad folder leaves no port taken and no thread running.
    if (!site) {
      impl.lastError = error;
      return 0;
    }
    std::lock_guard lock(impl.mutex);
    impl.state.drama = std::move(site);
    // A file server given in the options stays; only without one is the drama folder itself
    // served.
    if (!impl.options.files) {
      impl.options.files = std::make_shared<LoopbackFiles>(LoopbackFiles::Options{.folder = impl.options.dramaDir});
    }
  }
  {
    std::lock_guard lock(impl.mutex);
    impl.state.testStoreKey = impl.options.testStoreKey;
    impl.state.minigameRandom.seed(impl.options.minigameSeed);
    impl.state.minigameCooldownSeconds = impl.options.minigameCooldownSeconds;
  }
  // After the drama step, which may have created `files` just above.
  if (impl.options.files) impl.options.files->Mount(impl.server);
  // Loopback only: this server has no business with any other address.
  if (impl.options.port == 0) {
    // The system picks a free port, and the result is its number; with a port given in the options
    // that very one must be free.
    const int bound = impl.server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) return 0;
    impl.port = static_cast<uint16_t>(bound);
  } else {
    if (!impl.server.bind_to_port("127.0.0.1", impl.options.port)) return 0;
    impl.port = impl.options.port;
  }
  {
    std::lock_guard lock(impl.mutex);
    impl.stopping = false;
    // Needs the bound port, and is set before the thread starts so that the first request already
    // finds it.
    impl.state.filesBase = "http://127.0.0.1:" + std::to_string(impl.port) + "/files/";
  }
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  // Waits for the listening loop, 5000 sleeps of at least 1 ms at most, so that the caller can
  // connect or call Stop at once. The port is returned even if the wait runs out.
  for (int i = 0; i < 5000 && !impl.server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl.port;
}

// Does nothing when the server is not running, so the destructor may follow an explicit call.
void LoopbackBackend::Stop() {
  Impl& impl = *_impl;
  if (!impl.thread.joinable()) return;
  {
    std::lock_guard lock(impl.mutex);
    // Set under the mutex: otherwise a stalled request could test the flag, miss the notification
    // and sleep on. It has to come before the join, which waits for the workers and so for each
    // stall.
    impl.stopping = true;
  }
  impl.stallReleased.notify_all();
  impl.server.stop();
  impl.thread.join();
}

// 0 until Start has bound a port, so the URLs below are of use only after that.
uint16_t LoopbackBackend::Port() const { return _impl->port; }
std::string LoopbackBackend::ApiUrl() const {
  return "http://127.0.0.1:" + std::to_string(_impl->port) + _impl->options.apiPath;
}
std::string LoopbackBackend::TokenUrl() const {
  return "http://127.0.0.1:" + std::to_string(_impl->port) + _impl->options.tokenPath;
}

// Replaces the fault set before, with whatever was left of its count. A negative `times` lasts
// until the next call; None clears at once.
void LoopbackBackend::SetFault(Fault fault, int times) {
  std::lock_guard lock(_impl->mutex);
  _impl->fault = fault;
  _impl->faultTimes = fault == Fault::None ? 0 : times;
}

void LoopbackBackend::SetTokenFault(TokenFault fault, int times) {
  std::lock_guard lock(_impl->mutex);
  _impl->tokenFault = fault;
  _impl->tokenFaultTimes = fault == TokenFault::None ? 0 : times;
}

// Only the header values: they are sent while Fault::Maintenance is set. An empty optional leaves
// its header out, unlike an empty string.
void LoopbackBackend::SetMaintenance(std::string till, std::optional<std::string> fb, std::optional<std::string> vk) {
  std::lock_guard lock(_impl->mutex);
  _impl->maintenanceTill = std::move(till);
  _impl->maintenanceFb = std::move(fb);
  _impl->maintenanceVk = std::move(vk);
}

void LoopbackBackend::ReleaseStalls() {
  {
    std::lock_guard lock(_impl->mutex);
    // Changed under the lock, so a request about to wait sees either the old number and the
    // notification or the new number.
    ++_impl->stallGeneration;
  }
  _impl->stallReleased.notify_all();
}

// A copy taken under the lock, oldest first, which later requests do not change.
std::vector<LoopbackBackend::Recorded> LoopbackBackend::ApiRequests() const {
  std::lock_guard lock(_impl->mutex);
  return {_impl->apiRequests.begin(), _impl->apiRequests.end()};
}
std::vector<LoopbackBackend::Recorded> LoopbackBackend::TokenRequests() const {
  std::lock_guard lock(_impl->mutex);
  return {_impl->tokenRequests.begin(), _impl->tokenRequests.end()};
}
// Counts since construction, so it can be larger than the list above once old requests have been
// dropped.
size_t LoopbackBackend::ApiRequestCount() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->apiTotal;
}
size_t LoopbackBackend::TokenRequestCount() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->tokenTotal;
}
// Read without the lock: only Start writes it, before the server thread exists.
const std::string& LoopbackBackend::LastError() const { return _impl->lastError; }
void LoopbackBackend::SetOmit(std::string code, int times) {
  std::lock_guard lock(_impl->mutex);
  // Replaces the count for this code; 0 ends the omission, a negative number makes it permanent.
  _impl->omit[std::move(code)] = times;
}
int LoopbackBackend::InFlight() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->inFlight;
}
// The highest count so far; nothing sets it back.
int LoopbackBackend::MaxInFlight() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->maxInFlight;
}
std::vector<std::string> LoopbackBackend::RequestLogs() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->state.requestLogs;
}
// The texts as they were received, including those that did not parse.
std::vector<std::string> LoopbackBackend::AnalyticsUploads() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->state.analyticsUploads;
}

void LoopbackBackend::SetNow(int64_t unixSeconds) {
  std::lock_guard lock(_impl->mutex);
  _impl->state.now = unixSeconds;
}

// Stores a progress record as if the user had saved it. False for text that is no JSON object, or
// for a user that does not exist yet; a first login through the token route creates one.
bool LoopbackBackend::SeedProgress(const std::string& userName, const std::string& recordJson) {
  const Json record = Json::parse(recordJson, nullptr, false);
  if (!record.is_object()) return false;
  std::lock_guard lock(_impl->mutex);
  const auto user = _impl->state.users.find(userName);
  if (user == _impl->state.users.end()) return false;
  const loopback::ProgressKey key{loopback::IntOf(record, "drama_id"), loopback::IntOf(record, "episode_id"),
                                  loopback::IntOf(record, "save_slot"), loopback::IntOf(record, "language_id")};
  // The four numbers are the identity of a save: a record with the same four replaces the stored
  // one.
  user->second.progress[key] = record;
  return true;
}

// One JSON text per record; an unknown user gives an empty list, just like a user without
// progress.
std::vector<std::string> LoopbackBackend::StoredProgress(const std::string& userName) const {
  std::lock_guard lock(_impl->mutex);
  std::vector<std::string> records;
  const auto user = _impl->state.users.find(userName);
  if (user == _impl->state.users.end()) return records;
  for (const auto& [key, record] : user->second.progress) records.push_back(record.dump());
  return records;
}

std::vector<std::string> LoopbackBackend::UserNames() const {
  std::lock_guard lock(_impl->mutex);
  std::vector<std::string> names;
  for (const auto& [name, user] : _impl->state.users) names.push_back(name);
  return names;
}

// An empty string means that there is no such user; a known one gives its status as JSON text.
std::string LoopbackBackend::UserStatus(const std::string& userName) const {
  std::lock_guard lock(_impl->mutex);
  const auto user = _impl->state.users.find(userName);
  return user == _impl->state.users.end() ? std::string() : user->second.status.dump();
}

}  // namespace tools
