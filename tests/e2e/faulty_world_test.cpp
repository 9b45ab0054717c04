// narrio off the happy road, against a loopback backend of this test: a chapter whose picture the
// server lacks, and a backend that dies in the middle of a chapter. Each run is checked on screen
// (the dialogs its steps had to find, the last frame's pixels) and in what it left.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/language_code.h"
#include "backend/api_codes.h"
#include "platform/application.h"
#include "storage/binary_serializer.h"
#include "storage/save_data.h"
#include "storage/user_data_store.h"
#include "tests/common/temp_dir.h"
#include "tests/e2e/frame_pixels.h"
#include "tests/e2e/narrio_child.h"
#include "tools/loopback_backend.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Codes = backend::ApiCodes;
using testing_support::ReadText;

const fs::path Demo = NARRIO_DEMO_DIR;
const fs::path Narrio = NARRIO_PROGRAM;

using e2e::Frame;
using e2e::ReadFrame;

bool Near(const unsigned char* pixel, int r, int g, int b, int tolerance = 10) {
  return e2e::Near(pixel, r, g, b, tolerance);
}

// The loading screen's message over everything: its panel and its blue OK button in the middle.
bool ShowsTheErrorDialog(const Frame& frame) {
  return Near(frame.At(640, 400), 0x2c, 0x30, 0x48) && Near(frame.At(640, 494), 0x75, 0x90, 0xfb, 24);
}

// The story: the harbour's blue sky drawn, and the text box's plain background below its line.
bool ShowsTheStory(const Frame& frame) {
  const unsigned char* sky = frame.At(640, 80);
  return sky[2] > 150 && sky[2] > sky[0] + 40 && Near(frame.At(640, 690), 0x10, 0x14, 0x20, 8);
}

class FaultyWorld : public ::testing::Test {
 protected:
  void TearDown() override {
    if (backend) backend->Stop();
    platform::Application::Configure({});
  }

  void StartBackend(const fs::path& drama) {
    tools::LoopbackBackend::Options options;
    options.dramaDir = drama.string();
    backend = std::make_unique<tools::LoopbackBackend>(options);
    ASSERT_NE(backend->Start(), 0) << backend->LastError();
    fs::create_directories(data);
    std::ofstream(data / "backend.json")
        << Json{{"api_address", backend->ApiUrl()}, {"token_address", backend->TokenUrl()}}.dump();
  }

  fs::path WriteSteps(const std::string& steps) {
    const fs::path file = dir / ("steps-" + std::to_string(runs + 1) + ".txt");
    std::ofstream(file) << steps;
    return file;
  }

  // narrio as a child playing `steps`, its frames in `frames` every 10th and its last one in
  // `screenshot`; `whileRunning` is called every 50 ms. The exit status, or -1 when it hung.
  int Run(const fs::path& steps, const fs::path& frames, const fs::path& screenshot,
          const std::function<void()>& whileRunning = nullptr) {
    log = dir / ("narrio-" + std::to_string(++runs) + ".log");
    fs::create_directories(frames);
    return e2e::RunNarrio(Narrio,
                          {"--headless", "--data-dir", data.string(), "--frames", "9000", "--fixed-step", "0.0333",
                           "--autoplay", steps.string(), "--frame-dump", frames.string(), "--frame-every", "10",
                           "--screenshot", screenshot.string()},
                          log, dir / "cache", whileRunning);
  }

  size_t SentCount(std::string_view code) const {
    size_t count = 0;
    for (const auto& request : backend->ApiRequests()) {
      const Json envelope = Json::parse(request.json, nullptr, false);
      if (!envelope.is_array() && !envelope.is_object()) continue;
      for (const Json& params : envelope) {
        if (params.is_object() && params.value("id", "") == code) ++count;
      }
    }
    return count;
  }

  // The error lines of the last run's log.
  std::vector<std::string> Errors() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("E ")) lines.push_back(line);
    }
    return lines;
  }

  int FramesWhere(const fs::path& frames, const std::function<bool(const Frame&)>& test) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(frames)) {
      const std::optional<Frame> frame = ReadFrame(entry.path());
      EXPECT_TRUE(frame) << entry.path();
      if (frame && test(*frame)) ++count;
    }
    return count;
  }

  testing_support::TempDir dir;
  fs::path data = dir / "data";
  fs::path log;
  std::unique_ptr<tools::LoopbackBackend> backend;
  int runs = 0;
};

// The server lacks a picture the first chapter needs (it is gone, or the manifest names it by a
// hash the server has no file for): instead of a scene with a hole where the character stands,
// the chapter does not start; the error dialog says so, its OK tries again (and says so again),
// and the log names the picture.
TEST_F(FaultyWorld, AChapterPictureMissingOnTheServerStopsWithAnErrorThatNamesIt) {
  ASSERT_NE(ReadText(Demo / "manifest.xml").find("images/mia.png"), std::string::npos);
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"gone", [](const fs::path& drama) { ASSERT_TRUE(fs::remove(drama / "images" / "mia.png")); }},
      {"another hash",
       [](const fs::path& drama) {
         // Every chapter's entry for the picture names a hash no file of the folder has.
         std::string manifest = ReadText(drama / "manifest.xml");
         const std::string entry = "path=\"images/mia.png\"";
         size_t at = 0, changed = 0;
         while ((at = manifest.find(entry, at)) != std::string::npos) {
           const size_t hash = manifest.rfind("hash=\"", at);
           ASSERT_NE(hash, std::string::npos);
           manifest.replace(hash + 6, 32, std::string(32, 'f'));
           at += entry.size();
           ++changed;
         }
         ASSERT_GT(changed, 0u);
         std::ofstream(drama / "manifest.xml", std::ios::trunc) << manifest;
       }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    const fs::path drama = dir / (name + "-demo");
    fs::copy(Demo, drama, fs::copy_options::recursive);
    spoil(drama);
    if (backend) backend->Stop();
    data = dir / (name + "-data");
    fs::remove_all(dir / "cache");
    StartBackend(drama);
    const fs::path frames = dir / (name + "-frames");
    const fs::path last = dir / (name + "-last.png");
    // The chapter's download comes before the name is asked: "answer ok" waits for the error to
    // show and presses its OK, which tries again; the last frame shows the second attempt's error.
    ASSERT_EQ(Run(WriteSteps("press Seasons/Content/Tile 1\nanswer ok\nwait 20\n"), frames, last), 0);
    int naming = 0;
    for (const std::string& line : Errors()) {
      if (line.find("images/mia.png") != std::string::npos) ++naming;
    }
    EXPECT_EQ(naming, 2) << "one error line naming the picture for each attempt";
    const std::optional<Frame> frame = ReadFrame(last);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(ShowsTheErrorDialog(*frame)) << "the last frame shows no error dialog";
    EXPECT_EQ(FramesWhere(frames, ShowsTheStory), 0) << "the chapter played without its picture";
    EXPECT_EQ(SentCount(Codes::EndChapter), 0u);
  }
}

// The backend dies while a chapter plays: the paid choice cannot be bought and says so, the story
// goes on with a free choice, and at the chapter's end the error comes up with its retry; nothing
// was charged and the place in the story is kept on the device.
TEST_F(FaultyWorld, ABackendThatDiesMidChapterGivesErrorsAndLosesNothing) {
  StartBackend(Demo);
  const fs::path frames = dir / "frames";
  const fs::path last = dir / "last.png";
  // The backend stops once a frame shows the story: from then on nothing answers.
  bool killed = false;
  int rubiesAtDeath = -1;
  const auto killWhenPlaying = [&] {
    if (killed) return;
    bool playing = false;
    for (const auto& entry : fs::directory_iterator(frames)) {
      const std::optional<Frame> shown = ReadFrame(entry.path());  // one being written does not read
      if (shown && ShowsTheStory(*shown)) playing = true;
    }
    if (!playing) return;
    const std::vector<std::string> users = backend->UserNames();
    if (users.size() == 1) rubiesAtDeath = Json::parse(backend->UserStatus(users[0]))["ruby"].get<int>();
    backend->Stop();
    killed = true;
  };
  const std::string steps =
      "press Seasons/Content/Tile 1\nname Sam\nanswer ok\ntap 2\nwait 150\n"
      // The paid choice's purchase finds no server: the error shows, and its OK leads back to the choices.
      "read\nchoice paid\nanswer ok\n"
      // The free choice, then the chapter's end, whose request fails: the error; its OK tries
      // again (a spinner while it does), and the run ends once the error is back.
      "choice 1\nread\nanswer ok\nread\n";
  ASSERT_EQ(Run(WriteSteps(steps), frames, last, killWhenPlaying), 0);
  ASSERT_TRUE(killed) << "no frame showed the story";
  EXPECT_GT(FramesWhere(frames, ShowsTheStory), 3) << "the story did not play on";
  const std::optional<Frame> frame = ReadFrame(last);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(ShowsTheErrorDialog(*frame)) << "the chapter's end shows no error";
  EXPECT_FALSE(Errors().empty());

  // Nothing charged: the balance the backend had when it died is all it ever had.
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(Json::parse(backend->UserStatus(users[0]))["ruby"].get<int>(), rubiesAtDeath);
  EXPECT_EQ(SentCount(Codes::LocalPurchase), 0u);
  // The device kept its place in the chapter.
  platform::Application::Configure({data, {}});
  const auto bytes = storage::UserDataStore::Read(app::LanguageFileCode("English") + "/save.data");
  ASSERT_TRUE(bytes);
  const auto record = storage::BinarySerializer::Deserialize<storage::LocalSaveData>(*bytes);
  ASSERT_TRUE(record && record->data);
  EXPECT_EQ(record->data->chapterId, "ep1-ch1");
  EXPECT_TRUE(record->data->commandId.has_value());
}

}  // namespace
