// narrio plays the demo drama from a fresh data folder against a loopback backend of this test:
// the first chapter through the paid choice, its end and the move to the second chapter; a second
// start resumes where the first left off; both episodes to the end; a paid choice declined for
// want of rubies; the slot machine from the menu. What shows is checked through autoplay's "see"
// steps, whose log names the texts of the views they found, and through the frames.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/language_code.h"
#include "backend/api_codes.h"
#include "platform/application.h"
#include "storage/binary_serializer.h"
#include "storage/save_data.h"
#include "storage/user_data_store.h"
#include "tests/common/sanitized.h"
#include "tests/common/temp_dir.h"
#include "tests/e2e/frame_pixels.h"
#include "tests/e2e/narrio_child.h"
#include "tools/loopback_backend.h"
#include "ui/i18n_text.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Codes = backend::ApiCodes;

const fs::path Demo = NARRIO_DEMO_DIR;
const fs::path Narrio = NARRIO_PROGRAM;
const fs::path TestData = NARRIO_TEST_DATA_DIR;

using testing_support::ReadText;

// A number of a params record, sent as a number or as its decimal text; -1 when absent.
int64_t Int(const Json& params, const char* key) {
  const auto found = params.find(key);
  if (found == params.end()) return -1;
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_string()) {
    try {
      return std::stoll(found->get<std::string>());
    } catch (...) {
    }
  }
  return -1;
}

const std::string Language = app::LanguageFileCode("English");

// The line a chapter source shows in the state that holds `command` (its first state without one).
std::string LineOfState(const fs::path& chapter, const std::optional<std::string>& command) {
  const Json source = Json::parse(ReadText(chapter), nullptr, false);
  if (!source.is_object() || !source.contains("states")) return {};
  for (const Json& state : source["states"]) {
    bool holds = !command;
    std::string line;
    for (const Json& c : state["commands"]) {
      if (command && c.value("id", "") == *command) holds = true;
      if (line.empty() && c.value("$type", "").ends_with(".UI.Text")) line = c.value("text", "");
    }
    if (holds) return line;
  }
  return {};
}

// The program's own usage names the options it has.
bool NarrioHas(const std::string& option) {
  const std::string command = "'" + Narrio.string() + "' --help 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string usage;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) usage.append(buffer, n);
  pclose(pipe);
  return usage.find(option) != std::string::npos;
}

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NarrioHas("--autoplay")) GTEST_SKIP() << "this narrio has no --autoplay";
    tools::LoopbackBackend::Options options;
    options.dramaDir = Demo.string();
    options.testStoreKey = StoreKey;
    backend = std::make_unique<tools::LoopbackBackend>(options);
    ASSERT_NE(backend->Start(), 0) << backend->LastError();
    fs::create_directories(data);
    std::ofstream(data / "backend.json")
        << Json{{"api_address", backend->ApiUrl()}, {"token_address", backend->TokenUrl()}}.dump();
  }
  void TearDown() override {
    if (backend) backend->Stop();
    platform::Application::Configure({});
  }

  // The backend serves `drama` instead, on a port of its own that the app's settings name.
  void Serve(const fs::path& drama) {
    backend->Stop();
    tools::LoopbackBackend::Options options;
    options.dramaDir = drama.string();
    options.testStoreKey = StoreKey;
    backend = std::make_unique<tools::LoopbackBackend>(options);
    ASSERT_NE(backend->Start(), 0) << backend->LastError();
    std::ofstream(data / "backend.json")
        << Json{{"api_address", backend->ApiUrl()}, {"token_address", backend->TokenUrl()}}.dump();
  }

  // The log of the last run.
  std::string LastLog() const { return ReadText(dir / ("narrio-" + std::to_string(runs) + ".log")); }

  // What the "see PATH" steps of the last run found: each time, the texts of the view's labels.
  std::vector<std::vector<std::string>> Seen(const std::string& path) const {
    std::vector<std::vector<std::string>> found;
    std::istringstream lines(LastLog());
    const std::string mark = "seen " + path + ":";
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      std::vector<std::string> texts;
      for (size_t open = line.find('[', at); open != std::string::npos; open = line.find('[', open + 1)) {
        const size_t close = line.find(']', open);
        if (close == std::string::npos) break;
        texts.push_back(line.substr(open + 1, close - open - 1));
        open = close;
      }
      found.push_back(std::move(texts));
    }
    return found;
  }

  // narrio as a child with `script`; its exit status, or -1 when it had to be stopped.
  // `frames`, when given, is the folder for every `every`-th frame.
  int Run(const fs::path& script, const fs::path& frames = {}, int every = 5) {
    const fs::path log = dir / ("narrio-" + std::to_string(++runs) + ".log");
    std::vector<std::string> args = {"--headless", "--data-dir", data.string(), "--frames",   "9000",
                                     "--fixed-step", "0.0333", "--autoplay", script.string()};
    if (!frames.empty()) {
      for (const std::string& arg : {std::string("--frame-dump"), frames.string(), std::string("--frame-every"),
                                     std::to_string(every)})
        args.push_back(arg);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return e2e::RunNarrio(Narrio, args, log, dir / "cache");
  }

  // Every params record the app sent under `code`, in order.
  std::vector<Json> Sent(std::string_view code) const {
    std::vector<Json> found;
    for (const auto& request : backend->ApiRequests()) {
      const Json envelope = Json::parse(request.json, nullptr, false);
      if (!envelope.is_array() && !envelope.is_object()) continue;
      for (const Json& params : envelope) {
        if (params.is_object() && params.value("id", "") == code) found.push_back(params);
      }
    }
    return found;
  }

  std::optional<storage::SaveData> LocalSave() const {
    const auto bytes = storage::UserDataStore::Read(Language + "/save.data");
    if (!bytes) return std::nullopt;
    auto record = storage::BinarySerializer::Deserialize<storage::LocalSaveData>(*bytes);
    if (!record || !record->data) return std::nullopt;
    return record->data;
  }

  static constexpr const char* StoreKey = "e2e-test-store-key";
  std::vector<std::string> extraArgs;  // given to every run after the others
  testing_support::TempDir dir;
  fs::path data = dir / "data";
  std::unique_ptr<tools::LoopbackBackend> backend;
  int runs = 0;
};

TEST_F(DemoRun, PlaysThroughThePaidChoiceToTheSecondChapterAndResumesThere) {
  ASSERT_EQ(Run(TestData / "demo-run.txt"), 0);

  EXPECT_EQ(Sent(Codes::Login).size(), 1u);
  for (const Json& save : Sent(Codes::SaveProgress)) EXPECT_EQ(Int(save, "episode_id"), 101) << save.dump();
  // The paid choice is bought once, for its rubies.
  const std::vector<Json> purchases = Sent(Codes::LocalPurchase);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].value("product_key", ""), "demo_new_net");
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  const Json status = Json::parse(backend->UserStatus(users[0]));
  const Json site = Json::parse(ReadText(Demo / "loopback.json"));
  const int price = site["local_products"][0]["ruby_price"];
  const int bonus = site["chapter_bonus"]["ruby"];
  EXPECT_EQ(status["ruby"].get<int>(), site["new_user"]["ruby"].get<int>() - price + bonus);
  // One chapter end, of the first chapter, then the second chapter.
  const std::vector<Json> ends = Sent(Codes::EndChapter);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(Int(ends[0], "episode_id"), 101);
  EXPECT_EQ(Int(ends[0], "chapter_id"), 1);

  // On the device: the settings and the save at chapter 2.
  platform::Application::Configure({data, {}});
  const auto settings = storage::UserDataStore::PathOf("cfg.dat");
  EXPECT_TRUE(settings && fs::exists(*settings));
  const std::optional<storage::SaveData> save = LocalSave();
  ASSERT_TRUE(save);
  EXPECT_EQ(save->episodeId, "ep1");
  EXPECT_EQ(save->chapterId, "ep1-ch2");
  if (save->commandId) EXPECT_TRUE(save->commandId->starts_with("e1c2-")) << *save->commandId;
  // The typed name replaced the proposed one.
  EXPECT_EQ(save->nickName.value_or(""), "Sam");

  // A second start goes on from there, not from the beginning: the story screen shows the saved
  // line (and its "hidden" step waits for the menu page to give way).
  const std::string savedLine = LineOfState(Demo / "src/ep1/ch2.json", save->commandId);
  ASSERT_FALSE(savedLine.empty());
  ASSERT_EQ(Run(TestData / "demo-resume.txt"), 0);
  const std::vector<std::vector<std::string>> shown = Seen("TextBg/Text");
  ASSERT_EQ(shown.size(), 1u) << LastLog();
  EXPECT_EQ(shown[0], std::vector<std::string>{savedLine});
  const std::optional<storage::SaveData> resumed = LocalSave();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->chapterId, "ep1-ch2");
  if (resumed->commandId) EXPECT_TRUE(resumed->commandId->starts_with("e1c2-")) << *resumed->commandId;
  EXPECT_EQ(Sent(Codes::LocalPurchase).size(), 1u);
  EXPECT_EQ(Sent(Codes::EndChapter).size(), 1u);
}

using e2e::Frame;
using e2e::Near;
using e2e::ReadFrame;

// The app's frames, not only its records: once the chapter plays, the harbour's sky is drawn with
// the text box over it, and no menu backdrop hides the scene; the chapter-end menu shows too.
TEST_F(DemoRun, DrawsTheSceneWithTheTextBoxAndTheChapterEndMenu) {
  const fs::path frames = dir / "frames";
  ASSERT_EQ(Run(TestData / "demo-run.txt", frames), 0);
  int storyFrames = 0, backdropFrames = 0, endMenuFrames = 0, read = 0;
  for (const auto& entry : fs::directory_iterator(frames)) {
    const std::optional<Frame> frame = ReadFrame(entry.path());
    ASSERT_TRUE(frame) << entry.path();
    ASSERT_EQ(frame->width, 1280u);
    ASSERT_EQ(frame->height, 720u);
    ++read;
    const unsigned char* sky = frame->At(640, 80);
    const bool skyDrawn = sky[2] > 150 && sky[2] > sky[0] + 40;
    // The text box's plain background, below its line of text and left of its buttons.
    const bool textBox = Near(frame->At(640, 690), 0x10, 0x14, 0x20);
    if (skyDrawn && textBox) ++storyFrames;
    // The menu's opaque backdrop over the whole screen, page or not.
    if (Near(frame->At(640, 80), 0x14, 0x17, 0x26) && Near(frame->At(1100, 400), 0x14, 0x17, 0x26)) ++backdropFrames;
    // The chapter-end panel in the middle, over the dimmed scene.
    if (Near(frame->At(640, 450), 0x2c, 0x30, 0x48) || Near(frame->At(640, 450), 0x2b, 0x2e, 0x4a)) ++endMenuFrames;
  }
  ASSERT_GT(read, 0);
  EXPECT_GT(storyFrames, 3) << "no frame shows the scene with the text box over it";
  EXPECT_LT(backdropFrames, read / 2) << "the menu's backdrop covers most frames";
  EXPECT_GT(endMenuFrames, 0) << "no frame shows the chapter-end menu";
}

// What the run should leave besides: the picks' variables in the saves of episode 1, the
// backlog's "Speaker: line"s and an upload with the "choice" metric.
TEST_F(DemoRun, SavesThePicksVariablesKeepsTheBacklogAndUploadsTheChoiceMetric) {
  ASSERT_EQ(Run(TestData / "demo-run-further.txt"), 0);
  bool savedPicks = false;
  for (const Json& save : Sent(Codes::SaveProgress)) {
    const std::string record = save.dump();
    if (record.find("trust") != std::string::npos && record.find("new_net") != std::string::npos) savedPicks = true;
  }
  EXPECT_TRUE(savedPicks) << "no save of episode 1 holds the paid pick's variables";
  bool choiceMetric = false;
  for (const std::string& upload : backend->AnalyticsUploads()) {
    if (upload.find("choice") != std::string::npos) choiceMetric = true;
  }
  EXPECT_TRUE(choiceMetric) << "no upload carries a \"choice\" metric";
  platform::Application::Configure({data, {}});
  const std::optional<std::string> backlog = storage::UserDataStore::ReadText(Language + "/backlog");
  ASSERT_TRUE(backlog);
  EXPECT_NE(backlog->find("Leo: "), std::string::npos) << *backlog;

  // Read past a step whose target is a state, the place names that state; a second start plays
  // that state, so its tap finds a line to act on.
  const std::optional<storage::SaveData> left = LocalSave();
  ASSERT_TRUE(left && left->commandId);
  ASSERT_EQ(Run(TestData / "demo-resume.txt"), 0);
  const std::optional<storage::SaveData> resumed = LocalSave();
  ASSERT_TRUE(resumed && resumed->commandId);
  EXPECT_EQ(resumed->chapterId, "ep1-ch2");
  EXPECT_EQ(Sent(Codes::EndChapter).size(), 1u);
}

// The shop's run of the demo: from the chapter-end menu the header opens the shop over the story,
// a pack is bought through the test store (the user's yes, the receipt the backend checks), and
// the backend credits it once.
TEST_F(DemoRun, BuysAPackFromTheChapterEndThroughTheTestStore) {
  std::ofstream(data / "services.json") << Json{{"test_store_key", StoreKey}}.dump();
  ASSERT_EQ(Run(Demo / "shop.txt"), 0);
  const std::vector<Json> receipts = Sent(Codes::Receipt060006);
  ASSERT_EQ(receipts.size(), 1u);
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  const Json status = Json::parse(backend->UserStatus(users[0]));
  const Json site = Json::parse(ReadText(Demo / "loopback.json"));
  const Json& pack = site["shop_products"][0];
  const int paid = site["local_products"][0]["ruby_price"];
  const int bonus = site["chapter_bonus"]["ruby"];
  EXPECT_EQ(status["ruby"].get<int>(),
            site["new_user"]["ruby"].get<int>() - paid + bonus + pack[6].get<int>() + pack[7].get<int>());
}

// Both episodes: each chapter's end with its ruby bonus, the review prompt at the end of episode 1
// with its texts, the episode's end that leads on to episode 2, and the end of the story, which says
// something else. The steps name the texts they wait for; these are the drama's own.
TEST_F(DemoRun, PlaysEpisodeOneIntoEpisodeTwoToTheEnd) {
  const Json site = Json::parse(ReadText(Demo / "loopback.json"));
  // Every language of the drama, and the table a layout shown alone reads, has the prompt's texts.
  for (const Json& language : site["languages"]) {
    for (const char* key : {"REVIEW_TITLE", "REVIEW_MESSAGE", "EPISODE_END_MESSAGE", "GAME_END_MESSAGE"}) {
      EXPECT_FALSE(language["texts"].value(key, "").empty()) << language.value("title", "") << " lacks " << key;
    }
  }
  const ui::I18nText::Table& builtIn = ui::BuiltInLayoutTable();
  for (const char* key : {"REVIEW_TITLE", "REVIEW_MESSAGE", "EPISODE_END_MESSAGE", "GAME_END_MESSAGE"}) {
    const bool has = std::any_of(builtIn.begin(), builtIn.end(),
                                 [&](const auto& entry) { return entry.first == key && entry.second && !entry.second->empty(); });
    EXPECT_TRUE(has) << "the built-in table lacks " << key;
  }
  const Json& texts = site["languages"][0]["texts"];
  EXPECT_NE(texts["EPISODE_END_MESSAGE"], texts["GAME_END_MESSAGE"]);

  ASSERT_EQ(Run(TestData / "demo-episodes.txt"), 0);
  const std::vector<std::vector<std::string>> caption = Seen("Review/Caption");
  ASSERT_EQ(caption.size(), 1u);
  EXPECT_EQ(caption[0], std::vector<std::string>{texts["REVIEW_TITLE"].get<std::string>()});
  const std::vector<std::vector<std::string>> ends = Seen("GameEnd/Message");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].at(0), texts["EPISODE_END_MESSAGE"].get<std::string>());
  EXPECT_EQ(ends[1].at(0), texts["GAME_END_MESSAGE"].get<std::string>());

  // Four chapters ended, two of each episode, each paying its bonus once.
  std::vector<std::pair<int64_t, int64_t>> ended;
  for (const Json& end : Sent(Codes::EndChapter)) ended.emplace_back(Int(end, "episode_id"), Int(end, "chapter_id"));
  EXPECT_EQ(ended, (std::vector<std::pair<int64_t, int64_t>>{{101, 1}, {101, 2}, {102, 1}, {102, 2}}));
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  const Json status = Json::parse(backend->UserStatus(users[0]));
  EXPECT_EQ(status["ruby"].get<int>(), site["new_user"]["ruby"].get<int>() + 4 * site["chapter_bonus"]["ruby"].get<int>());
  platform::Application::Configure({data, {}});
  const std::optional<storage::SaveData> save = LocalSave();
  ASSERT_TRUE(save);
  EXPECT_EQ(save->episodeId, "ep2");
  EXPECT_EQ(save->chapterId, "ep2-ch2");
}

// A new player with fewer rubies than the paid choice costs: the not-enough dialog shows, the back
// key declines it without opening the shop, and a free choice plays on. Nothing is bought.
TEST_F(DemoRun, DeclinesThePaidChoiceWithoutTheRubiesForIt) {
  const fs::path poor = dir / "poor-demo";
  fs::copy(Demo, poor, fs::copy_options::recursive);
  Json site = Json::parse(ReadText(poor / "loopback.json"));
  const int price = site["local_products"][0]["ruby_price"];
  site["new_user"]["ruby"] = price - 5;
  std::ofstream(poor / "loopback.json", std::ios::trunc) << site.dump(2) << "\n";
  Serve(poor);

  ASSERT_EQ(Run(TestData / "demo-decline.txt"), 0);
  EXPECT_TRUE(Sent(Codes::LocalPurchase).empty());
  EXPECT_EQ(Seen("NotEnoughRuby/Message").size(), 1u);
  const std::vector<std::vector<std::string>> line = Seen("TextBg/Text");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0], std::vector<std::string>{"Hand me a needle. Two of us are twice as fast."});
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(Json::parse(backend->UserStatus(users[0]))["ruby"].get<int>(), price - 5);
}

// The menu's minigame button opens the slot machine: one play asks the backend once, the machine
// shows the points balance the backend keeps, and the back key closes it over the story again.
TEST_F(DemoRun, PlaysTheSlotMachineFromTheMenu) {
  ASSERT_EQ(Run(TestData / "demo-slot.txt"), 0);
  EXPECT_EQ(Sent(Codes::MinigameStart).size(), 1u);
  const std::vector<std::string> users = backend->UserNames();
  ASSERT_EQ(users.size(), 1u);
  const int points = Json::parse(backend->UserStatus(users[0]))["point"].get<int>();
  const std::vector<std::vector<std::string>> shown = Seen("Machine/Points");
  ASSERT_EQ(shown.size(), 1u) << LastLog();
  EXPECT_EQ(shown[0].at(0), std::to_string(points));
  EXPECT_EQ(Seen("TextBg/Text").size(), 2u);
}

// The figures of one "memory GROUP key=value..." line of a --memory-report; empty when absent.
std::map<std::string, int64_t> ReportLine(const std::string& log, const std::string& group) {
  std::map<std::string, int64_t> figures;
  std::istringstream lines(log);
  const std::string mark = "memory " + group + " ";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(mark)) continue;
    std::istringstream words(line.substr(mark.size()));
    for (std::string word; words >> word;) {
      const size_t equals = word.find('=');
      if (equals == std::string::npos) continue;
      try {
        figures[word.substr(0, equals)] = std::stoll(word.substr(equals + 1));
      } catch (...) {
        figures[word.substr(0, equals)] = -1;  // a name, not a figure
      }
    }
    break;
  }
  return figures;
}

constexpr int64_t MiB = 1024 * 1024;

// The report at the first story frame names what the player holds: the scene's and the UI's
// textures given to GL, the glyphs drawn, the faces loaded, the views and the scene's nodes.
TEST_F(DemoRun, ReportsItsMemoryAtTheFirstStoryFrame) {
  extraArgs = {"--memory-report"};
  ASSERT_EQ(Run(TestData / "demo-first-story-frame.txt"), 0);
  const std::string log = LastLog();
  ASSERT_EQ(Seen("TextBg/Text").size(), 1u) << log;
  ASSERT_NE(log.find("memory report frame="), std::string::npos) << log;
  auto textures = ReportLine(log, "textures");
  EXPECT_GT(textures["count"], 10) << log;
  EXPECT_GT(textures["gl_count"], 10);
  EXPECT_LE(textures["gl_count"], textures["count"]);
  // A 1280x720 background alone is 3.5 MiB; the whole report stays within what a process holds.
  EXPECT_GT(textures["gl_bytes"], 3 * MiB);
  // Nothing reads the pixels of these textures back, so no CPU copy outlives its upload.
  EXPECT_GE(textures["cpu_bytes"], 0);
  EXPECT_LT(textures["cpu_bytes"], 64 * 1024) << log;
  auto atlas = ReportLine(log, "glyph_atlas");
  EXPECT_GT(atlas["glyphs"], 10);
  EXPECT_EQ(atlas["cpu_bytes"], atlas["width"] * atlas["height"]);
  EXPECT_LE(atlas["cpu_bytes"], atlas["max_bytes"]);
  auto faces = ReportLine(log, "font_faces");
  EXPECT_GE(faces["count"], 1);
  EXPECT_GT(faces["mapped_bytes"], 10000);
  auto audio = ReportLine(log, "audio");
  for (const char* key : {"decoded_clips", "decoded_bytes", "stream_sources", "stream_bytes", "buffer_bytes"}) {
    EXPECT_GE(audio.count(key) ? audio[key] : -1, 0) << key;
  }
  EXPECT_GT(ReportLine(log, "ui")["views"], 20);
  auto scene = ReportLine(log, "scene");
  EXPECT_GT(scene["objects"], ReportLine(log, "ui")["views"] / 2);
  EXPECT_GT(scene["nodes"], 0);
  EXPECT_TRUE(ReportLine(log, "allocator").count("name")) << log;
  auto process = ReportLine(log, "process");
  EXPECT_GT(process["rss_anon_bytes"], 0);
  EXPECT_GT(process["rss_file_bytes"], 0);
  EXPECT_GE(process["peak_rss_bytes"], process["rss_bytes"]);
  EXPECT_LT(textures["gl_bytes"] + textures["cpu_bytes"], process["peak_rss_bytes"]);
}

using testing_support::Sanitized;

// The first story frame's anonymous memory stays where it is: 46-50 MiB in a Release build, of
// which the player's own textures, clips and atlas are under 7 MiB and the software GL driver
// (its context, texture storage and compiled shaders in the heap, LLVM's relocated data) holds
// about 35 MiB. The bound leaves room for another driver build, not for the player to grow.
TEST_F(DemoRun, FirstStoryFrameAnonymousMemoryStaysBounded) {
  if (Sanitized) GTEST_SKIP() << "sanitizers' shadow memory and quarantine inflate anonymous memory";
#ifndef NDEBUG
  GTEST_SKIP() << "an unoptimised build holds more than the Release program does";
#endif
  extraArgs = {"--memory-report"};
  ASSERT_EQ(Run(TestData / "demo-first-story-frame.txt"), 0);
  const std::string log = LastLog();
  ASSERT_EQ(Seen("TextBg/Text").size(), 1u) << log;
  const int64_t anon = ReportLine(log, "process")["rss_anon_bytes"];
  ASSERT_GT(anon, 0) << log;
  EXPECT_LE(anon, 56 * MiB) << log;
  // What the player holds itself, as its counters say.
  auto textures = ReportLine(log, "textures");
  auto audio = ReportLine(log, "audio");
  EXPECT_LE(textures["cpu_bytes"] + textures["gl_bytes"] + audio["decoded_bytes"] + audio["stream_bytes"] +
                ReportLine(log, "glyph_atlas")["cpu_bytes"],
            10 * MiB)
      << log;
}

}  // namespace
