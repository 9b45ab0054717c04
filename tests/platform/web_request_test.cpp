/*
 * Drives WebRequest against a real HTTP or HTTPS server on the loopback interface. The server
 * listens on its own thread, while the test thread steps a World and waits for network activity in
 * turn until the request is done, then checks result, error text, headers and body. The routes
 * answer with what the tests need to see, such as the upload's size or the validator that was
 * sent. A mutex, a condition variable and a stop flag are shared by the stalling route and the
 * server's destructor, so that teardown can release a handler that is still waiting.
 */
#include "platform/web_request.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/routine.h"
#include "platform/routine_runner.h"
#include "platform/world.h"
#include "tests/common/temp_dir.h"

namespace {

using platform::WebRequest;
using platform::WebRequestResult;

// An HTTP server on 127.0.0.1 for the duration of a test; https when given a certificate.
class TestServer {
 public:
  TestServer() : _server(std::make_unique<httplib::Server>()) { Routes(); }
  // SSLServer derives from Server, so one pointer and one set of routes serve both kinds. It loads
  // both PEM files during construction, so they must already be on disk.
  TestServer(const std::string& cert, const std::string& key)
      : _server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {
    Routes();
  }
  // The order matters: waiting handlers are released first, then the server is stopped, and the
  // join comes last. Otherwise the join could wait up to ten seconds for a stalled handler, and
  // destroying a thread that is still joinable would terminate the process.
  ~TestServer() {
    {
      // Setting the flag under the lock keeps a handler from missing the wake-up between testing
      // the flag and going to sleep.
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _released.notify_all();
    platform::WebRequest::CloseIdleConnections();
    _server->stop();
    if (_thread.joinable()) _thread.join();
  }
  // Binds before the thread starts, so the port picked by the system is known on return and
  // connections can already queue.
  uint16_t Start() {
    _server->set_keep_alive_timeout(1);
    const int port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Polls up to 2000 times with sleeps of at least 1 ms, so it gives up after roughly two
    // seconds or a little more.
    for (int i = 0; i < 2000 && !_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<uint16_t>(port);
  }

 private:
  void Routes() {
    _server->Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Mixed-Case", "v");
      response.set_content("hi", "text/plain");
    });
    // Reports on the upload instead of returning it. Clients such as libcurl may add an Expect
    // header to large posts by themselves; the extra word makes that visible in the answer.
    _server->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::to_string(request.body.size()) + (request.has_header("Expect") ? " expect" : "") +
                               " type=" + request.get_header_value("Content-Type"),
                           "text/plain");
    });
    _server->Get("/big", [](const httplib::Request& request, httplib::Response& response) {
      // 100,000 bytes counting 0..255; a range from its first byte on with 206.
      std::string body(100000, '\0');
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i & 0xFF);
      const std::string range = request.get_header_value("Range");
      // httplib parses the Range header too and would cut the body by it; with its list cleared,
      // the body cut by hand below goes out unchanged.
      const_cast<httplib::Request&>(request).ranges.clear();
      if (range.starts_with("bytes=")) {
        // For "bytes=1000-" the text from index 6 is "1000-", and stoul stops at the dash. An end
        // position, if given, is ignored.
        const size_t start = std::stoul(range.substr(6));
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-99999/100000");
        // Sends the validator back, so that a test can read what the client put into its request.
        response.set_header("X-If-Range", request.get_header_value("If-Range"));
        body = body.substr(start);
      }
      response.set_content(body, "application/octet-stream");
    });
    _server->Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(_mutex);
      // Waiting releases the mutex, which lets the destructor take it. The predicate covers
      // spurious wake-ups and a stop that came before the wait.
      _released.wait_for(lock, std::chrono::seconds(10), [this] { return _stopping; });
      response.set_content("late", "text/plain");
    });
  }

  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _released;
  bool _stopping = false;
};

// Steps the world until the request is done or five seconds of real time have passed.
bool StepUntilDone(platform::World& world, const WebRequest& request) {
  // The deadline runs on real time because the network does; the 1/60 s given to the world is only
  // its simulated step. A request that is already done returns true without a step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
    world.Step(1.0 / 60.0);
    WebRequest::WaitForActivity(5);
  }
  return request.IsDone();
}

std::string Text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The path must bring its own leading slash. Host and scheme can be set so that the TLS test
// reaches one server under two names.
std::string Url(uint16_t port, const char* path, const char* host = "127.0.0.1", const char* scheme = "http") {
  return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
}

TEST(WebRequest, ProgressesOnlyWhenTheWorldStepsAndReadsHeadersWithoutRegardToCase) {
  TestServer server;
  const uint16_t port = server.Start();
  platform::World world;
  WebRequest request("GET", Url(port, "/hello"));
  request.Send();
  // Ample time for a loopback answer, so a request still not done shows that progress waits for a
  // step.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(request.IsDone()) << "Send returns at once and nothing runs between frames";
  ASSERT_TRUE(StepUntilDone(world, request));
  EXPECT_EQ(request.Result(), WebRequestResult::Success);
  EXPECT_EQ(request.ResponseCode(), 200);
  EXPECT_EQ(Text(request.DownloadedBytes()), "hi");
  // An assertion, since the next line dereferences what the lookup returns.
  ASSERT_TRUE(request.ResponseHeaders().Find("x-mixed-case"));
  EXPECT_EQ(*request.ResponseHeaders().Find("X-MIXED-CASE"), "v");
  EXPECT_TRUE(request.Error().empty());
}

TEST(WebRequest, RoutineAwaitsALargePostWithoutExpectContinue) {
  TestServer server;
  const uint16_t port = server.Start();
  platform::World world;
  std::string answer;
  bool finished = false;
  auto body = std::make_shared<const std::vector<std::byte>>(2 * 1024 * 1024, std::byte{0x61});
  // The captures live in the closure, not in the coroutine frame, so the closure must be a named
  // local that outlives the suspended routine.
  auto run = [&]() -> platform::Routine {
    WebRequest request("POST", Url(port, "/echo"));
    request.SetUploadData(body);
    // EXPECT instead of ASSERT, because ASSERT expands to a plain return, which a coroutine may
    // not contain.
    EXPECT_TRUE(request.SetRequestHeader("Content-Type", "application/x-msgpack"));
    request.Send();
    co_await request.Completion();
    answer = Text(request.DownloadedBytes());
    finished = true;
  };
  platform::RoutineRunner::Run(run());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The request lives inside the coroutine, so the loop watches the flag that the routine sets at
  // its end.
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    world.Step(1.0 / 60.0);
    WebRequest::WaitForActivity(5);
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(answer, "2097152 type=application/x-msgpack");
}

TEST(WebRequest, FailuresSayWhatWentWrongWithoutTheAddress) {
  TestServer server;
  const uint16_t port = server.Start();
  // Bound and never listening: connections are refused.
  const int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still zero here, so the system picks a free one, and getsockname reads it back.
  // Keeping the socket open reserves that port while the cases run.
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), size), 0);
  ::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &size);

  struct Case {
    std::string url;
    double timeout;
    WebRequestResult result;
    std::string error;
  };
  // A 404 is a completed exchange and so a protocol error; the others get no usable response. The
  // stalled route waits far longer than the 0.2 s timeout.
  const Case cases[] = {
      {Url(port, "/missing"), 5.0, WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
      {Url(ntohs(address.sin_port), "/"), 5.0, WebRequestResult::ConnectionError, "Couldn't connect to server"},
      {Url(port, "/stall"), 0.2, WebRequestResult::ConnectionError, "Timeout was reached"},
      {"file:///etc/hostname", 5.0, WebRequestResult::ConnectionError, "Unsupported protocol"},
  };
  platform::World world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebRequest request("GET", c.url);
    platform::WebRequestSettings settings;
    settings.transferTimeoutSeconds = c.timeout;
    request.SetSettings(settings);
    request.Send();
    ASSERT_TRUE(StepUntilDone(world, request));
    EXPECT_EQ(request.Result(), c.result);
    EXPECT_EQ(request.Error(), c.error);
    // An error status may still come with a body, so only the connection errors must leave it
    // empty.
    EXPECT_TRUE(request.DownloadedBytes().empty() || c.result == WebRequestResult::ProtocolError);
  }
  ::close(refusing);
}

TEST(WebRequest, DestroyingARunningRequestAbortsIt) {
  TestServer server;
  const uint16_t port = server.Start();
  platform::World world;
  {
    WebRequest request("GET", Url(port, "/stall"));
    request.Send();
    // One step gets the transfer under way, and the stalled route keeps it running until the scope
    // ends.
    world.Step(0.0);
    EXPECT_EQ(WebRequest::RunningCount(), 1u);
  }
  EXPECT_EQ(WebRequest::RunningCount(), 0u);
  // Steps once more with the request gone, which would exercise any reference to it left behind.
  world.Step(0.0);
}

TEST(WebRequest, HeaderNamesAndValuesThatCouldSplitARequestAreRefused) {
  WebRequest request("GET", "http://127.0.0.1:1/");
  for (const char* name : {"X-Test", "x_test", "Accept"}) EXPECT_TRUE(request.SetRequestHeader(name, "v")) << name;
  for (const char* name : {"", "X Test", "X:Test", "X-T\r\nest", "\xC3\xA9"})
    EXPECT_FALSE(request.SetRequestHeader(name, "v")) << name;
  // An empty value is accepted, as is printable ASCII from space to tilde; tab, DEL, line breaks
  // and non-ASCII bytes are refused below.
  for (const char* value : {"", "a b", "~!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}"})
    EXPECT_TRUE(request.SetRequestHeader("X-Test", value)) << value;
  for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "tab\there", "caf\xC3\xA9", "\x7F"})
    EXPECT_FALSE(request.SetRequestHeader("X-Test", value)) << value;
  // Escaping works byte by byte with uppercase hex: the two bytes of é become %C3%A9, while the
  // tilde stays.
  EXPECT_EQ(WebRequest::EscapeUrl("a b\r\n~caf\xC3\xA9"), "a%20b%0D%0A~caf%C3%A9");
}

// A self-signed certificate for "localhost" only, valid for a day.
struct Certificate {
  std::string certPath, keyPath;
  // Writes the certificate and its key as PEM files into the directory, which must outlive every
  // use of the two paths.
  explicit Certificate(const testing_support::TempDir& dir)
      : certPath((dir / "cert.pem").string()), keyPath((dir / "key.pem").string()) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    // This points into the certificate, so adding the entry edits the subject in place and the
    // name must not be freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      // The extension is copied into the certificate, so the local one is freed right after.
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // The signature covers the fields set above, so signing has to come after them.
    X509_sign(cert, key, EVP_sha256());
    BIO* certFile = BIO_new_file(certPath.c_str(), "w");
    PEM_write_bio_X509(certFile, cert);
    BIO_free(certFile);
    BIO* keyFile = BIO_new_file(keyPath.c_str(), "w");
    // No cipher is given, so the key is stored unencrypted and the server can load it without a
    // passphrase.
    PEM_write_bio_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(WebRequest, TlsPeerAndHostAreVerified) {
  // Declared before the server, so the directory is destroyed after it.
  testing_support::TempDir dir;
  const Certificate certificate(dir);
  TestServer server(certificate.certPath, certificate.keyPath);
  const uint16_t port = server.Start();
  ASSERT_NE(port, 0);
  platform::World world;
  struct Case {
    const char* name;
    const char* host;
    bool trusted;
    WebRequestResult result;
  };
  // Each case changes one thing from the one before: first the trust, then the host. The last
  // reaches the same server by its number, which the certificate does not name.
  for (const Case& c : {Case{"untrusted peer", "localhost", false, WebRequestResult::ConnectionError},
                        Case{"trusted peer", "localhost", true, WebRequestResult::Success},
                        Case{"trusted peer, other host name", "127.0.0.1", true, WebRequestResult::ConnectionError}}) {
    SCOPED_TRACE(c.name);
    WebRequest request("GET", Url(port, "/hello", c.host, "https"));
    platform::WebRequestSettings settings;
    if (c.trusted) settings.caPath = certificate.certPath;
    request.SetSettings(settings);
    request.Send();
    ASSERT_TRUE(StepUntilDone(world, request));
    EXPECT_EQ(request.Result(), c.result) << request.Error();
  }
}

TEST(WebRequest, ABodyAboveTheCapFailsAndASinkTakesTheBodyInPieces) {
  TestServer server;
  const uint16_t port = server.Start();
  platform::World world;
  platform::WebRequestSettings settings = WebRequest::DefaultSettings();
  // One byte less than the body; the same request with a cap of exactly 100000 succeeds below, so
  // the limit is inclusive.
  settings.maxBodyBytes = 99999;
  WebRequest capped("GET", Url(port, "/big"));
  capped.SetSettings(settings);
  capped.Send();
  ASSERT_TRUE(StepUntilDone(world, capped));
  EXPECT_EQ(capped.Result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(capped.Error(), "The response is larger than allowed");

  settings.maxBodyBytes = 100000;
  WebRequest sunk("GET", Url(port, "/big"));
  sunk.SetSettings(settings);
  std::vector<std::byte> collected;
  int pieces = 0;
  sunk.SetBodySink([&](int32_t status, const platform::HttpHeaders& headers, std::span<const std::byte> data) {
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(headers.Contains("Content-Length"));
    collected.insert(collected.end(), data.begin(), data.end());
    ++pieces;
    return true;
  });
  sunk.Send();
  ASSERT_TRUE(StepUntilDone(world, sunk));
  EXPECT_TRUE(sunk.Succeeded());
  EXPECT_TRUE(sunk.DownloadedBytes().empty());
  ASSERT_EQ(collected.size(), 100000u);
  // Byte 257 holds 257 & 0xFF = 1, so this checks the content past the first wrap of the pattern.
  EXPECT_EQ(collected[257], std::byte{1});
  EXPECT_EQ(sunk.BytesReceived(), 100000);
  EXPECT_EQ(sunk.BytesExpected(), 100000);

  WebRequest refused("GET", Url(port, "/big"));
  // Returning false from the sink ends the request with an error of its own.
  refused.SetBodySink([](int32_t, const platform::HttpHeaders&, std::span<const std::byte>) { return false; });
  refused.Send();
  ASSERT_TRUE(StepUntilDone(world, refused));
  EXPECT_EQ(refused.Error(), "The response body could not be stored");
}

TEST(WebRequest, ARangeStartAsksForTheRestWithItsValidator) {
  TestServer server;
  const uint16_t port = server.Start();
  platform::World world;
  WebRequest request("GET", Url(port, "/big"));
  request.SetRangeStart(1000, "\"tag\"");
  request.Send();
  ASSERT_TRUE(StepUntilDone(world, request));
  ASSERT_TRUE(request.Succeeded());
  EXPECT_EQ(request.ResponseCode(), 206);
  EXPECT_EQ(WebRequest::ContentRangeStart(request.ResponseHeaders()), 1000);
  EXPECT_EQ(*request.ResponseHeaders().Find("X-If-Range"), "\"tag\"");
  // 100000 - 1000 = 99000 bytes remain, and the first is 1000 & 0xFF = 232.
  EXPECT_EQ(request.DownloadedBytes().size(), 99000u);
  EXPECT_EQ(request.DownloadedBytes()[0], std::byte{1000 & 0xFF});
  EXPECT_EQ(request.BytesExpected(), 100000) << "a 206 declares the whole resource's length";
  platform::HttpHeaders headers;
  EXPECT_EQ(WebRequest::ContentRangeStart(headers), -1);
  // This form gives a total length but no range, so it yields -1 just like a missing header.
  headers.Add("Content-Range", "bytes */5");
  EXPECT_EQ(WebRequest::ContentRangeStart(headers), -1);
}

}  // namespace
