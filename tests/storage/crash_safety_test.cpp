/*
 * Forks a child that saves one numbered version after another, kills it at a random moment and
 * checks what a new store in the parent reads back. The variables are computed from the version
 * number alone, so the reader can rebuild what a complete record must hold. Two counters in shared
 * memory tell the parent how far the child got. The parent adjusts them between rounds, so version
 * numbers keep rising over the whole run.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "storage/local_progress_store.h"
#include "tests/common/log_capture.h"
#include "tests/storage/user_data_fixture.h"

namespace {

using storage::LocalProgressStore;
using storage::SaveData;
using storage::VariableMap;

// What the saving child has done, in memory shared with the parent (it survives the kill).
struct Journal {
  std::atomic<int64_t> begun{0};  // the version being written
  std::atomic<int64_t> done{0};   // the last version whose save returned
};
// The child can die at any instruction, and an atomic built on a lock could then stay locked for
// the parent.
static_assert(std::atomic<int64_t>::is_always_lock_free);

// Each version has its own size, so that a file mixing two versions cannot pass for either.
VariableMap VariablesOf(int64_t version) {
  VariableMap variables{{"player", "Ann"}, {"version", std::to_string(version)}};
  // Gives 10 to 309 entries, and neighbouring versions differ: version 1 has 47, version 2 has 84.
  const int64_t count = 10 + (version * 37) % 300;
  for (int64_t i = 0; i < count; ++i)
    variables["v" + std::to_string(i)] = std::string(static_cast<size_t>(1 + (version + i) % 23), 'a' + static_cast<char>(i % 26));
  return variables;
}

[[noreturn]] void SaveForever(Journal* journal) {
  int64_t version = journal->begun.load() + 1;
  // The lambda captures version by reference, so each save takes the variables of the number the
  // loop has reached. That is why version is declared before the store.
  LocalProgressStore store([&] { return VariablesOf(version); });
  store.Load("u", "en");
  SaveData save;
  save.nickName = "Ann";
  save.episodeId = "e1";
  save.chapterId = "c1";
  // This record has no command, so a kill before the first SetCommand makes ReadBack return 0.
  // Later children find chapter c1 on disk and keep the record they loaded.
  store.ReplaceIfChapterChanged(save);
  for (;; ++version) {
    // begun must be stored before the save and done after it. At a kill the file can then hold
    // only one of these two versions.
    journal->begun.store(version);
    store.SetCommand("cmd" + std::to_string(version), false, nullptr);
    journal->done.store(version);
  }
}

// The version a fresh store reads back, 0 for none, -1 for a record that is not one a save wrote.
int64_t ReadBack() {
  LocalProgressStore store;
  store.Load("u", "en");
  const SaveData* save = store.GetSaveData();
  if (!save || !save->commandId) return 0;
  // Drops the three letters of "cmd", so "cmd42" gives 42.
  const int64_t version = std::stoll(save->commandId->substr(3));
  VariableMap expected = VariablesOf(version);
  // The store leaves "player" out of the variables it saves, so the expected map must lose it too.
  expected.erase("player");
  return save->variables == expected ? version : -1;
}

class CrashSafetyTest : public storage_test::UserDataTest {};

TEST_F(CrashSafetyTest, KilledWhileSavingLeavesAWrittenVersion) {
  const char* fromEnvironment = std::getenv("NARRIO_CRASH_SEED");
  const uint32_t seed = fromEnvironment ? static_cast<uint32_t>(std::strtoul(fromEnvironment, nullptr, 10)) : 20261230u;
  std::printf("crash test seed: %u (set NARRIO_CRASH_SEED to repeat another)\n", seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicroseconds(0, 6000);

  void* shared = mmap(nullptr, sizeof(Journal), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Journal* journal = new (shared) Journal();

  constexpr int Kills = 250;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(18);
  int kills = 0;
  int duringWrite = 0;
  int64_t previous = 0;
  testing_support::LogCapture log;
  while (kills < Kills && std::chrono::steady_clock::now() < deadline) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // SaveForever does not return, so the child cannot fall through into the parent's checks.
    if (child == 0) SaveForever(journal);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting here ensures the child is gone before the parent reads the journal and the files.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
    ++kills;

    const int64_t begun = journal->begun.load();
    const int64_t done = journal->done.load();
    if (begun != done) ++duringWrite;
    const int64_t read = ReadBack();
    // The version in flight is also valid, because the kill may land after the new file is in
    // place but before done is stored.
    ASSERT_TRUE(read == done || read == begun)
        << "kill " << kills << ": read version " << read << ", last written " << done << ", in flight " << begun;
    ASSERT_TRUE(read > 0 || done == 0) << "kill " << kills << ": nothing readable after version " << done;
    ASSERT_GE(read, previous) << "kill " << kills << ": an older version came back";
    previous = read;
    // The next child starts from what was read, as a restarted app would.
    journal->begun.store(std::max(begun, done));
    // With begun 8 and done 7, reading 8 makes 8 the new baseline, while reading 7 leaves 7. The
    // next child starts at 9 in both cases, so a number is not used twice.
    journal->done.store(read);
  }
  std::printf("%d kills, %d during a save, last version %lld\n", kills, duringWrite, static_cast<long long>(previous));
  EXPECT_GE(kills, 200) << "too slow to reach 200 kills in time";
  // Guards the test itself: if the kills mostly fell between saves, the checks above would prove
  // little.
  EXPECT_GT(duringWrite, kills / 2);
  EXPECT_FALSE(log.Contains("Unable to load save data"));
  munmap(shared, sizeof(Journal));
}

}  // namespace
