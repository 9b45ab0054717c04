// The programs under a memory limit too small for their input: every one ends with one line that
// says memory ran out and status 1, not an abort, and narrio writes no crash report for it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/sanitized.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Sanitized;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the program with its address space limited to `limitKb`, stdin empty, in `folder`.
Outcome RunLimited(const fs::path& folder, const std::vector<std::string>& command, long limitKb) {
  std::string line = "cd " + Quoted(folder.string()) + " && ulimit -v " + std::to_string(limitKb) +
                     " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy exec";
  for (const std::string& part : command) line += " " + Quoted(part);
  line += " </dev/null >out.txt 2>err.txt";
  const int raw = std::system(("/bin/sh -c " + Quoted(line)).c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.err = testing_support::ReadText(folder / "err.txt");
  return run;
}

// A file of `bytes` zeros that takes no disk.
void SparseFile(const fs::path& path, uintmax_t bytes) {
  std::ofstream(path.string()).flush();
  fs::resize_file(path, bytes);
}

TEST(OutOfMemory, EveryProgramEndsWithOneLineAndStatusOne) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
  // Each limit leaves the program room to start (its libraries, the renderer's for narrio) but
  // not for a copy of a 255 MB input.
  struct Case {
    const char* program;
    std::vector<std::string> arguments;  // "INPUT" stands for the large file
    long limitKb;
  };
  const Case cases[] = {
      {NARRIO_DATA_TOOL, {"check", "INPUT"}, 200'000},
      {NARRIO_DATA_TOOL, {"dump", "INPUT"}, 200'000},
      {NARRIO_CLIENT, {"--data-dir", "data", "save", "INPUT"}, 200'000},
      {NARRIO_LOOPBACK, {"--port", "0", "--test-store-key-file", "INPUT"}, 200'000},
      {NARRIO_PLAYER, {"--headless", "--data-dir", "data", "--frames", "2", "--scene", "INPUT"}, 700'000},
  };
  for (const Case& c : cases) {
    const std::string name = fs::path(c.program).filename().string();
    SCOPED_TRACE(name + " " + c.arguments.front());
    testing_support::TempDir dir;
    fs::create_directories(dir / "data");
    SparseFile(dir / "input", uintmax_t{255} << 20);
    std::vector<std::string> command{c.program};
    for (const std::string& argument : c.arguments) command.push_back(argument == "INPUT" ? (dir / "input").string() : argument);
    const Outcome run = RunLimited(dir.Path(), command, c.limitKb);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1), name + ": out of memory\n") << run.err;
    EXPECT_EQ(run.err.find("out of memory"), run.err.rfind("out of memory")) << "said once: " << run.err;
    for (const auto& entry : fs::directory_iterator(dir / "data"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("crash-")) << "a crash report for running out of memory";
  }
}

}  // namespace
