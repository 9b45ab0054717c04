/*
 * Checks the small steps around starting the program: reading the build info, picking a chapter
 * and a language, forming texts and file names, finding and migrating the cache folder, and
 * showing a menu with its built-in texts. Most tests are tables of inputs run through one
 * function, with the failing input in the message. Log sink, crash-report metadata, application
 * folders and the text table are shared by the whole process, so the tests that change them put
 * them back or clear them for those that follow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/find_chapter.h"
#include "app/localize.h"
#include "app/ui_view.h"
#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"

namespace {

// Collects the "app" log lines for as long as it lives and then restores the sink it replaced. The
// sink holds a pointer to this object, so the object must stay where it was built and must not be
// copied.
struct LogCapture {
  std::vector<std::string> lines;
  platform::Log::Sink previous;
  LogCapture() {
    previous = platform::Log::SetSink([this](const platform::Log::Entry& e) {
      // The crash-report metadata logs its own changes.
      if (e.tag == "app") lines.emplace_back(e.text);
    });
  }
  ~LogCapture() { platform::Log::SetSink(previous); }
};

struct BuildInfoCase {
  std::string text;
  const char* line;       // nullptr: nothing logged
  const char* buildId;    // expected "buildID" metadata, nullptr: unset
};

TEST(BuildInfo, LogsTheBuildOrUnknown) {
  // There are three outcomes. An object with a text buildID is logged, with missing fields left
  // blank, as in "b1 commit  date ". A JSON null is silent and sets nothing. The rest, such as a
  // number as buildID, an unclosed object or an empty text, counts as unknown. The long case holds
  // MaxBytes letters plus 15 bytes of JSON around them, so it is over the limit although it is
  // well formed.
  const BuildInfoCase cases[] = {
      {R"({"buildID": "b1", "date": "d", "gitCommit": "c", "other": 1})", "BuildInfo: b1 commit c date d", "b1"},
      {R"({"buildID": "b1"})", "BuildInfo: b1 commit  date ", "b1"},
      {"null", nullptr, nullptr},
      {"not json", "BuildInfo: unknown", "unknown"},
      {"[1, 2]", "BuildInfo: unknown", "unknown"},
      {R"("text")", "BuildInfo: unknown", "unknown"},
      {R"({"buildID": 7})", "BuildInfo: unknown", "unknown"},
      {R"({"buildID": "b1", "date": "d")", "BuildInfo: unknown", "unknown"},
      {"{\"buildID\": \"" + std::string(app::BuildInfo::MaxBytes, 'x') + "\"}", "BuildInfo: unknown", "unknown"},
      {"", "BuildInfo: unknown", "unknown"},
  };
  for (const BuildInfoCase& c : cases) {
    // The metadata outlives each case; without this the id of the case before would still be there
    // when the null case expects none.
    platform::CrashReportMetadata::Clear();
    LogCapture log;
    app::BuildInfo::Initialize(std::optional<std::string>(c.text));
    if (c.line) {
      // The message is cut to 60 characters because one of the cases is longer than MaxBytes.
      EXPECT_EQ(log.lines, std::vector<std::string>{c.line}) << c.text.substr(0, 60);
    } else {
      EXPECT_TRUE(log.lines.empty()) << c.text.substr(0, 60);
    }
    auto id = platform::CrashReportMetadata::Get("buildID");
    if (c.buildId) {
      EXPECT_EQ(id.value_or("<none>"), c.buildId) << c.text.substr(0, 60);
    } else {
      // Either no entry or an empty one passes as unset.
      EXPECT_FALSE(id && !id->empty()) << c.text.substr(0, 60);
    }
  }
  platform::CrashReportMetadata::Clear();
}

TEST(BuildInfo, SetsTheCommitAndIsSilentWithoutAFile) {
  platform::CrashReportMetadata::Clear();
  LogCapture log;
  // A path that leads to no file logs nothing, unlike an empty text, which is logged as unknown.
  // The two overloads must keep this difference.
  app::BuildInfo::Initialize(std::filesystem::path("/nonexistent/build-info"));
  EXPECT_TRUE(log.lines.empty());
  app::BuildInfo::Initialize(std::optional<std::string>(R"({"buildID": "b", "gitCommit": "abc"})"));
  EXPECT_EQ(platform::CrashReportMetadata::Get("gitCommit").value_or(""), "abc");
  platform::CrashReportMetadata::Clear();
}

TEST(BuildInfo, TheBuildWritesOneBesideTheProgram) {
  // The test binary's build folder is below the one that holds narrio and its build-info.
  std::filesystem::path file = std::filesystem::path(NARRIO_BUILD_DIR) / "build-info";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  app::BuildInfo info;
  // Parse alone is used here, so neither the log nor the metadata is touched.
  ASSERT_EQ(app::BuildInfo::Parse(text, info), app::BuildInfo::ReadResult::Read) << text;
  EXPECT_FALSE(info.buildID.empty());
  EXPECT_FALSE(info.gitCommit.empty());
  EXPECT_FALSE(info.date.empty());
}

// Builds episodes e1 and e2 with two chapters each. A chapter's id starts with that of its
// episode, so e2c1 is the first chapter of e2 and the ids are unique across the drama.
engine::DramaData TwoEpisodes() {
  engine::DramaData drama;
  for (const char* e : {"e1", "e2"}) {
    auto episode = std::make_unique<engine::DramaData::Episode>();
    episode->id = e;
    for (const char* c : {"c1", "c2"}) {
      auto chapter = std::make_unique<engine::DramaData::Chapter>();
      chapter->id = std::string(e) + c;
      episode->chapters.push_back(std::move(chapter));
    }
    drama.episodes.push_back(std::move(episode));
  }
  return drama;
}

TEST(FindChapter, Cases) {
  engine::DramaData drama = TwoEpisodes();
  // Holds a null episode, an episode without chapters and one whose first chapter is null. The
  // search has to step over all three gaps to reach "only".
  engine::DramaData damaged;
  damaged.episodes.push_back(nullptr);
  damaged.episodes.push_back(std::make_unique<engine::DramaData::Episode>());  // no chapters
  damaged.episodes.push_back(std::make_unique<engine::DramaData::Episode>());
  damaged.episodes.back()->chapters.push_back(nullptr);
  damaged.episodes.back()->chapters.push_back(std::make_unique<engine::DramaData::Chapter>());
  damaged.episodes.back()->chapters.back()->id = "only";
  struct Case {
    const engine::DramaData* drama;
    const char* episode;
    const char* chapter;
    const char* found;  // nullptr: none
  };
  // An empty episode or chapter means no preference: both empty give the first chapter, e2 alone
  // gives e2c1, and e2c2 alone is looked for in every episode. A named episode limits the search,
  // so e1 with e2c2 finds nothing, and an unknown name does not fall back to the first chapter.
  const Case cases[] = {
      {nullptr, "", "", nullptr},
      {&drama, "", "", "e1c1"},
      {&drama, "e2", "", "e2c1"},
      {&drama, "e2", "e2c2", "e2c2"},
      {&drama, "", "e2c2", "e2c2"},
      {&drama, "e1", "e2c2", nullptr},
      {&drama, "e9", "", nullptr},
      {&drama, "", "nope", nullptr},
      {&damaged, "", "", "only"},
  };
  for (const Case& c : cases) {
    const engine::DramaData::Chapter* chapter = app::FindChapter(c.drama, c.episode, c.chapter);
    if (c.found) {
      ASSERT_NE(chapter, nullptr) << c.episode << "/" << c.chapter;
      EXPECT_EQ(chapter->id, c.found);
    } else {
      EXPECT_EQ(chapter, nullptr) << c.episode << "/" << c.chapter;
    }
  }
}

// The name becomes one folder below the cache root, so separators and the two names with a meaning
// in paths, "." and "..", are refused. Three dots are an ordinary name and pass. Blanks, line
// breaks and letters outside ASCII are refused too.
TEST(PackageFolderName, OneSafeSegmentOnly) {
  for (const char* good : {"com.vantor.drama", "a", "A-b_c.9", "..."}) EXPECT_TRUE(app::IsPackageFolderName(good)) << good;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs", "a\\b", "a b", "caf\xc3\xa9", "x\n"}) {
    EXPECT_FALSE(app::IsPackageFolderName(bad)) << bad;
  }
}

TEST(Localize, BuiltInTableHasTheStartTexts) {
  const auto& table = app::BuiltInLanguageTable();
  EXPECT_EQ(table.at("NETWORK_DEFAULT_ERROR"), "Something went wrong. Please try again later.");
  EXPECT_NE(table.at("MAINTENANCE_MESSAGE2").find("We\u2019re currently"), std::string::npos);
  EXPECT_NE(table.at("MAINTENANCE_MESSAGE2").find("{0}"), std::string::npos);
  // Pins the number of entries, so adding or removing a built-in text means changing this line as
  // well.
  EXPECT_EQ(table.size(), 8u);
}

TEST(Localize, ShortTimeKeepsItsSpacesUnbroken) {
  // 2026-01-01 15:30 UTC.
  const int64_t at = 1767281400;
  // The locale may carry an encoding suffix such as ".UTF-8", as the system reports it, and the
  // German form keeps the 24-hour clock.
  EXPECT_EQ(app::FormatShortTime(at, "de_DE.UTF-8", "UTC"), "15:30");
  std::string us = app::FormatShortTime(at, "en_US", "UTC");
  // A plain space would let the text wrap between the time and PM.
  EXPECT_EQ(us.find(' '), std::string::npos) << us;
  EXPECT_EQ(us.rfind("3:30", 0), 0u) << us;
  EXPECT_NE(us.find("PM"), std::string::npos) << us;
  // ICU's own narrow no-break space before PM stays as it is.
  EXPECT_TRUE(us.find("\u202f") != std::string::npos || us.find("\u00a0") != std::string::npos) << us;
  // Moscow is three hours ahead of UTC, so 15:30 becomes 18:30: the zone argument decides, not the
  // zone of the machine.
  EXPECT_EQ(app::FormatShortTime(at, "en_GB", "Europe/Moscow"), "18:30");
  EXPECT_FALSE(app::FormatShortTime(at, "C", "UTC").empty());
}

// The Russian link is used only for the Russian title and only if there is one; otherwise the
// English link is taken, even when it is empty. FormatText fills every {0}, not just the first,
// and a store address without a base stays empty instead of becoming a bare "?id=com.a".
TEST(Localize, MaintenanceLinkAndTexts) {
  const std::string en = "https://en", ru = "https://ru", none;
  EXPECT_EQ(app::ChooseMaintenanceLink("Русский", en, ru), ru);
  EXPECT_EQ(app::ChooseMaintenanceLink("Русский", en, none), en);
  EXPECT_EQ(app::ChooseMaintenanceLink("English", en, ru), en);
  EXPECT_EQ(app::ChooseMaintenanceLink("Русский", none, none), none);
  EXPECT_EQ(app::FormatText("by {0}, {0}!", "15:30"), "by 15:30, 15:30!");
  EXPECT_EQ(app::FormatText("no arg", "x"), "no arg");
  EXPECT_EQ(app::StorePageUrl("https://store/details", "com.a"), "https://store/details?id=com.a");
  EXPECT_EQ(app::StorePageUrl("", "com.a"), "");
}

}  // namespace

#include "app/language_code.h"

namespace {

// A short title of plain characters is its own code. Other titles become "l" and 15 hex digits, 16
// characters in all, whatever their length: the empty title and one of 10000 letters both give 16.
// The fixed value for the Russian title pins the hash, because a changed hash would give the same
// language another file name.
TEST(LanguageFileCode, TitlesThatAreNoCodeAreHashed) {
  EXPECT_EQ(app::LanguageFileCode("English"), "English");
  EXPECT_EQ(app::LanguageFileCode("pt-BR"), "pt-BR");
  EXPECT_EQ(app::LanguageFileCode("Русский"), "la5c072fa947c0f5");
  for (const char* title : {"Русский", "日本語", "", "a/b", "../x", "SixteenCharsLong!", "ThisIsSeventeenXX"}) {
    std::string code = app::LanguageFileCode(title);
    EXPECT_EQ(code.size(), 16u) << title;
    EXPECT_EQ(code[0], 'l') << title;
    EXPECT_EQ(code.find_first_not_of("0123456789abcdef", 1), std::string::npos) << code;
  }
  EXPECT_NE(app::LanguageFileCode("Русский"), app::LanguageFileCode("日本語"));
  EXPECT_EQ(app::LanguageFileCode(std::string(10000, 'x')).size(), 16u);
}

}  // namespace

#include "app/drama_cache.h"
#include "platform/application.h"
#include "tests/common/temp_dir.h"

namespace {

// Makes the missing parent folders first, since opening a stream does not create them.
void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}
// A missing file reads as an empty text, so comparing with a non-empty text also proves that the
// file is there.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Both folders end in the package name, so a name that is not one plain segment gives no folder at
// all and callers have to handle the empty result.
TEST(DramaCache, FoldersOnlyForSafePackages) {
  testing_support::TempDir dir;
  platform::Application::Configure({dir / "data", dir / "cache"});
  EXPECT_EQ(app::DramaCacheFolder("tiny-drama"), dir / "data" / "data" / "tiny-drama");
  EXPECT_EQ(app::FormerCacheFolder("tiny-drama"), dir / "cache" / "app" / "assets" / "tiny-drama");
  EXPECT_EQ(app::DramaCacheFolder("../x"), std::nullopt);
  EXPECT_EQ(app::FormerCacheFolder(".."), std::nullopt);
  platform::Application::Configure({});
}

// Only plain files at the top of the former folder are moved: "a" arrives, while "sub" with its
// nested file is dropped. The former folder is gone afterwards in any case, so what was not moved
// is lost. The link points outside the folder to show that deleting it leaves its target alone.
TEST(DramaCache, MigrationMovesFilesTheCacheLacksAndDeletesTheRest) {
  testing_support::TempDir dir;
  const auto former = dir / "former", cache = dir / "cache";
  Write(former / "a", "old a");
  Write(former / "b", "old b");
  Write(former / "sub" / "c", "nested");
  Write(cache / "b", "new b");
  Write(dir / "outside" / "keep", "keep");
  std::filesystem::create_directory_symlink(dir / "outside", former / "link");
  app::MigrateFormerCache(former, cache);
  EXPECT_FALSE(std::filesystem::exists(former));
  EXPECT_EQ(Read(cache / "a"), "old a");
  EXPECT_EQ(Read(cache / "b"), "new b");  // the cache's copy wins
  EXPECT_FALSE(std::filesystem::exists(cache / "sub"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cache / "link")));
  EXPECT_EQ(Read(dir / "outside" / "keep"), "keep");  // a link is deleted, never followed

  // No former folder, or a file in its place: nothing breaks.
  app::MigrateFormerCache(dir / "missing", dir / "cache2");
  EXPECT_FALSE(std::filesystem::exists(dir / "cache2"));
  Write(dir / "plain", "x");
  // A file standing where the folder should be is deleted, not moved into the cache.
  app::MigrateFormerCache(dir / "plain", cache);
  EXPECT_FALSE(std::filesystem::exists(dir / "plain"));
}

}  // namespace

namespace {

TEST(Localize, LanguageChoiceCases) {
  using C = app::LanguageChoice;
  struct Case {
    std::string stored;
    std::vector<std::string> offered;
    C choice;
  };
  // A stored title counts only if it is offered in exactly the same form. Without a match, a
  // single offer is taken, several are asked about and none gives Empty, even if a title is
  // stored. In the last case the stored text equals both offers, yet an empty title is no choice,
  // so the user is asked.
  const Case cases[] = {
      {"Русский", {"English", "Русский"}, C::Stored},
      {"Deutsch", {"English", "Русский"}, C::Ask},
      {"", {"English", "Русский"}, C::Ask},
      {"", {"English"}, C::TakeOnly},
      {"Deutsch", {"English"}, C::TakeOnly},
      {"english", {"English"}, C::TakeOnly},  // matched exactly, as the backend does
      {"", {}, C::Empty},
      {"English", {}, C::Empty},
      {"", {"", ""}, C::Ask},
  };
  for (const Case& c : cases) EXPECT_EQ(app::ChooseLanguage(c.stored, c.offered), c.choice) << c.stored;
}

}  // namespace

namespace {

// A layout shown on its own has no drama's table: its keys read the built-in English, on the
// pages that show at once and on those opened later.
TEST(UiViewAlone, TheMenuReadsTheBuiltInTextsOfItsKeys) {
  // The text table is shared by the process, so texts loaded by an earlier test could otherwise
  // show up here.
  ui::I18nText::Reset();
  platform::World world;
  platform::GameObject* eye = world.CreateObject("Main Camera");
  auto* camera = eye->AddComponent<platform::Camera>();
  std::string error;
  auto view = app::UiView::Open(world, *camera, ui::BuiltInResourceProvider::DefaultRoot() / "menu.json", error);
  ASSERT_TRUE(view) << error;
  platform::GameObject* root = view->Root();
  // Switches on parts of the layout before the step, so that the labels below them are also
  // checked.
  for (const char* page : {"Pages/Seasons", "Header", "Buttons/VideoBtn"}) platform::ui::FindByPath(root, page)->SetActive(true);
  world.Step(1.0 / 30.0);
  const std::pair<const char*, const char*> shown[] = {
      {"Pages/MainMenu/Content/BtnRestart/Label", "Restart"},
      {"Pages/MainMenu/Content/BtnSettings/Label", "Settings"},
      {"Pages/Seasons/Title", "Choose an episode"},
      {"Pages/Seasons/CloseBtn/Label", "Close"},
      {"Header/RubyBtn/Label", "Rubies"},
      {"Header/TicketBtn/Label", "Tickets"},
      {"Buttons/VideoBtn/On/Label", "Watch a video"},
  };
  for (const auto& [path, text] : shown) {
    platform::GameObject* object = platform::ui::FindByPath(root, path);
    ASSERT_TRUE(object) << path;
    EXPECT_EQ(object->GetComponent<platform::ui::Label>()->Text(), text) << path;
  }
  // The view is dropped while the world and camera it was opened with still exist.
  view.reset();
  world.Step(1.0 / 30.0);
  ui::I18nText::Reset();
}

}  // namespace
