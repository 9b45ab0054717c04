#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "platform/file_io.h"
#include "resources/digest.h"
#include "tests/resources/download_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Fault = tools::LoopbackFiles::Fault;

// Every file of the cache that is not a download in progress holds the bytes its name hashes.
void ExpectOnlyCompleteFiles(const fs::path& cache, int round) {
  if (!fs::exists(cache)) return;
  for (const auto& item : fs::directory_iterator(cache)) {
    const std::string name = item.path().filename().string();
    if (name.ends_with(".tmp")) continue;
    ASSERT_TRUE(resources::IsMd5Hex(name)) << name << " after kill " << round;
    const auto bytes = platform::ReadFile(item.path());
    ASSERT_TRUE(bytes);
    ASSERT_EQ(resources::HexOf(resources::Md5(*bytes)), name) << "a partial file under a hash name after kill " << round;
  }
}

TEST(WebResourceProvider, KillingTheDownloaderAtAnyMomentLeavesOnlyCompleteFiles) {
  testing_support::DownloadFixture f;
  // Each body waits 50 ms and then comes at once, so that kills land before, during and after
  // each file's download and rename.
  f.server->Stop();
  tools::LoopbackFiles::Options options;
  options.folder = f.files;
  options.throttleBytesPerSecond = 4 * 1024 * 1024;
  f.server = std::make_unique<tools::LoopbackFiles>(options);
  f.port = f.server->Start();
  f.server->SetFault(Fault::Throttle, -1);
  const std::string tool = NARRIO_DATA_TOOL;
  const std::string catalogue = f.Url("catalogue.json");
  const std::string cache = f.cache.string();
  std::vector<std::string> args = {tool, "download", "--catalogue", catalogue, "--cache", cache};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::mt19937 random(250);
  for (int round = 0; round < 250; ++round) {
    // A fresh cache now and then, so that kills also land in the first file's download.
    if (round % 5 == 0) fs::remove_all(f.cache);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ExpectOnlyCompleteFiles(f.cache, round);
    if (HasFatalFailure()) break;
  }
  posix_spawn_file_actions_destroy(&actions);
  // A run to the end completes the cache.
  f.server->SetFault(Fault::None, -1);
  const std::string command = tool + " download --catalogue " + catalogue + " --cache " + cache + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ExpectOnlyCompleteFiles(f.cache, -1);
  for (const auto& entry : f.Catalogue()) EXPECT_TRUE(fs::exists(f.cache / entry.hash)) << entry.path;
}

}  // namespace
