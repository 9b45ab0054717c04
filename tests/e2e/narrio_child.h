#pragma once

// narrio run as a child of the test: headless through the offscreen and dummy drivers, its log
// in a file, stopped when it runs past ten minutes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/temp_dir.h"

namespace e2e {

// `program` with `args`, the downloads cached in `cache`; `whileRunning` is called every 50 ms.
// Its exit status, or -1 when it had to be stopped; the log is printed when it did not exit 0.
inline int RunNarrio(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& log, const std::filesystem::path& cache,
                     const std::function<void()>& whileRunning = nullptr) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("NARRIO_CACHE_DIR", cache.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (FILE* out = std::freopen(log.c_str(), "w", stderr)) (void)out;
    dup2(fileno(stderr), fileno(stdout));
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "narrio did not finish; its log:\n" << testing_support::ReadText(log);
      return -1;
    }
    if (whileRunning) whileRunning();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code != 0) {
    std::fprintf(stderr, "narrio exited with %d; its log:\n%s\n", code, testing_support::ReadText(log).c_str());
  }
  return code;
}

}  // namespace e2e
