/*
 * Gives download tests a loopback server over a private copy of the catalogue folder, and a
 * provider that reads from it into a temporary cache. The constructor starts the server and keeps
 * its port, from which Catalogue and Url form their addresses. Tests then advance the world with
 * StepUntil or StepFrames, and RequestsOf tells what the server was asked for.
 */
#include "tests/resources/download_fixture.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

// Other folders' tests that download name the catalogue themselves.
#ifndef NARRIO_DOWNLOAD_CATALOGUE_DIR
#define NARRIO_DOWNLOAD_CATALOGUE_DIR NARRIO_TEST_DATA_DIR "/catalogue"
#endif

DownloadFixture::DownloadFixture() {
  files = temp / "served";
  cache = temp / "cache";
  fs::create_directories(files);
  fs::copy(fs::path(NARRIO_DOWNLOAD_CATALOGUE_DIR), files, fs::copy_options::recursive);
  tools::LoopbackFiles::Options options;
  options.folder = files;
  options.stallLimitSeconds = 10;
  server = std::make_unique<tools::LoopbackFiles>(options);
  port = server->Start();
  // Each test starts with the program's settings.
  resources::WebResourceProvider::Settings() = resources::WebResourceSettings{};
  // These are static like the settings, so values set by an earlier test would otherwise carry
  // over.
  resources::WebResourceProvider::maxConnections = 4;
  resources::WebResourceProvider::maxRetries = 4;
}

DownloadFixture::~DownloadFixture() {
  // Stalled answers are released and idle client connections closed first, so that Stop does not
  // meet them still held open.
  server->ReleaseStalls();
  platform::WebRequest::CloseIdleConnections();
  server->Stop();
}

std::vector<resources::ResourceEntry> DownloadFixture::Catalogue() const {
  const auto json = nlohmann::json::parse(server->Catalogue("http://127.0.0.1:" + std::to_string(port)));
  std::vector<resources::ResourceEntry> entries;
  for (const auto& item : json) {
    resources::ResourceEntry entry;
    entry.path = item["path"];
    entry.hash = item["hash"];
    entry.url = item["url"];
    // The key must be present in each item but may be null; the entry then keeps its default.
    if (item["encryptionKey"].is_string()) entry.encryptionKey = item["encryptionKey"].get<std::string>();
    entry.sizeKb = item["sizeKb"];
    entries.push_back(entry);
  }
  return entries;
}

std::string DownloadFixture::Url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port) + "/files/" + name;
}

// Providers made by one fixture share the cache folder, so a later one finds what an earlier one
// stored there.
std::shared_ptr<resources::WebResourceProvider> DownloadFixture::Provider(bool allowDownload) {
  return std::make_shared<resources::WebResourceProvider>(Catalogue(), allowDownload, cache.string());
}

// The limit is wall-clock time, while the world moves 1/60 second per pass however long that
// takes. The condition is tested before the deadline, so one that came true in the last pass still
// counts.
bool DownloadFixture::StepUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    world.Step(1.0 / 60.0);
    platform::WebRequest::WaitForActivity(2);
  }
  return true;
}

void DownloadFixture::StepFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    world.Step(1.0 / 60.0);
    platform::WebRequest::WaitForActivity(2);
  }
}

size_t DownloadFixture::RequestsOf(const std::string& name) const {
  size_t count = 0;
  // The whole path must match, and repeats count: a file requested twice gives 2.
  for (const auto& request : server->Requests()) count += request.path == "/files/" + name ? 1 : 0;
  return count;
}

// Copies the characters without a terminating zero; empty text gives an empty vector.
std::vector<std::byte> BytesOf(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

}  // namespace testing_support
