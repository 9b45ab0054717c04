#pragma once

// A world stepped by hand against a loopback backend started for each test. Frames are stepped
// with no time passing while the network works, so retry waits run only when a test advances
// the clock itself. Every log line of the test is checked for secrets at the end.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#include <string>

#include "backend/api_client.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"

namespace backend_test {

// A bare HTTP/1.1 answerer on 127.0.0.1 that keeps each request's bytes as they came over the
// wire. The loopback backend's server library drops empty header values and URL-decodes the
// others, so header tests read the wire here. Every answer is HTTP 200, "X-Status: 1" and an
// empty MessagePack map, on a connection closed after it.
class WireWitness {
 public:
  WireWitness();
  ~WireWitness();
  WireWitness(const WireWitness&) = delete;
  WireWitness& operator=(const WireWitness&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/api"; }
  std::vector<std::string> Requests() const;
  // The header lines of request `index`, each as "Name: value" with the value as sent.
  std::vector<std::string> HeaderLines(size_t index) const;

 private:
  void Serve();
  int _listener = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stop{false};
  mutable std::mutex _mutex;
  std::vector<std::string> _requests;
  std::thread _thread;
};

using testing_support::PumpWorld;
using testing_support::SettleWorld;

class LoopbackTest : public ::testing::Test {
 protected:
  static constexpr const char* Package = "com.narrio.test";
  static constexpr const char* UserName = "user-4f1c2a";
  static constexpr const char* Password = "pass-9d7e31-secret";

  void SetUp() override;
  void TearDown() override;

  // Steps frames of no duration until `done` holds; false after `limitSeconds` of real time.
  bool Pump(const std::function<bool()>& done, double limitSeconds = 10.0);
  // A few frames of no duration, for things that must not happen.
  void Settle(int frames = 30);
  // One frame that lasts `seconds` on the unscaled clock, then the network's follow-up frames.
  void Advance(double seconds);

  std::unique_ptr<backend::ApiClient> MakeClient(backend::IAnalyticsSource* analytics = nullptr, std::string apiUrl = {});
  platform::WebRequestSettings web;
  // In flight on the runner, 0 when there is none yet.
  static int32_t Active();

  tools::LoopbackBackend server;
  std::unique_ptr<platform::World> world;
  testing_support::LogCapture log;
};

}  // namespace backend_test
