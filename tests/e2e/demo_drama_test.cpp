// The bundled demo drama as the player and the loopback backend see it: the packed files read
// back, every file a chapter needs is in the manifest under its hash, the commands it promises
// are there and their jumps land, and the backend serves it with a price the new user can pay.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend/client/content_manifest.h"
#include "engine/audio_commands.h"
#include "engine/chapter.h"
#include "engine/drama_data.h"
#include "engine/drama_script_loader.h"
#include "engine/flow_commands.h"
#include "engine/scene_commands.h"
#include "engine/scene_data.h"
#include "engine/ui_commands.h"
#include "scene/image_node.h"
#include "scene/scene_records.h"
#include "scene/transform_node.h"
#include "scene/variants_node.h"
#include "storage/binary_serializer.h"
#include "tests/common/temp_dir.h"
#include "tools/loopback_backend.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path Demo = NARRIO_DEMO_DIR;

using testing_support::ReadText;

// A file that cannot be read gives an empty vector, so failure shows up in whatever parses the
// bytes.
std::vector<std::byte> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  // The braces choose the vector's constructor from a pair of pointers, which copies the bytes;
  // the local text may then go.
  return {data, data + text.size()};
}

// Gives 32 lower-case hex digits, the form in which the manifest must write its hashes for the
// comparisons to hold.
std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static constexpr char Digits[] = "0123456789abcdef";
    // High half of the byte first: 0xa3 becomes "a3".
    hex += Digits[digest[i] >> 4];
    hex += Digits[digest[i] & 15];
  }
  return hex;
}

// The image files a scene description and everything under it may show.
void CollectImages(const scene::NodeDescription* description, std::set<std::string>& images) {
  // Null is allowed, so callers and the recursion pass children on unchecked.
  if (!description) return;
  if (const auto* image = dynamic_cast<const scene::ImageNode::Description*>(description)) {
    if (!image->path.empty()) images.insert(image->path);
  }
  if (const auto* group = dynamic_cast<const scene::TransformNode::Description*>(description)) {
    for (const auto& child : group->children) CollectImages(child.get(), images);
  }
  // All the variants count, not just the one shown first, since a command may switch to another
  // during play.
  if (const auto* variants = dynamic_cast<const scene::VariantsNode::Description*>(description)) {
    for (const auto& [name, value] : variants->values) CollectImages(value.get(), images);
  }
}

// A chapter of the drama with its script and scene loaded. The entry points into the fixture's
// drama and is valid only while that stays as it is; the script and the scene are owned here.
struct PlayedChapter {
  std::string episode;
  const engine::DramaData::Chapter* entry = nullptr;
  std::unique_ptr<engine::Chapter> chapter;
  std::unique_ptr<engine::Scene2DData> scene;
};

class DemoDrama : public ::testing::Test {
 protected:
  // Loads everything the tests look at, each step finding its files through the one before:
  // manifest, drama data, then each chapter's script and scene. A fatal failure here keeps the
  // test body from running, so the tests use the optionals and pointers without checking them
  // again.
  void SetUp() override {
    // Both registrations come before the first load, which needs the record types to be known.
    engine::DramaScriptLoader::RegisterRecords();
    scene::RegisterSceneRecords();
    ASSERT_TRUE(fs::is_directory(Demo)) << Demo;
    manifestText = ReadText(Demo / "manifest.xml");
    manifest = backend::client::ContentManifest::ParseManifest(manifestText);
    ASSERT_TRUE(manifest && manifest->data && manifest->episodes);
    const std::vector<std::byte> dramaBytes = ReadBytes(Demo / std::string(*manifest->data));
    drama = storage::BinarySerializer::Deserialize<engine::DramaData>(dramaBytes);
    ASSERT_TRUE(drama);
    for (const auto& episode : drama->episodes) {
      ASSERT_TRUE(episode);
      for (const auto& chapter : episode->chapters) {
        ASSERT_TRUE(chapter);
        // Script and scene start out null and are filled just below, each checked before the
        // chapter is kept.
        PlayedChapter played{episode->id, chapter.get(), nullptr, nullptr};
        std::string why;
        played.chapter = engine::DramaScriptLoader::LoadChapter(ReadBytes(Demo / chapter->path), why);
        ASSERT_TRUE(played.chapter) << chapter->path << ": " << why;
        // The lookup with at() throws when a chapter has no Scene2D module, and the test then
        // fails.
        played.scene = engine::DramaScriptLoader::LoadScene2DData(ReadBytes(Demo / chapter->modules.at("Scene2D")), why);
        ASSERT_TRUE(played.scene) << chapter->modules.at("Scene2D") << ": " << why;
        // Chapters of all episodes go into one flat list, in episode order; the manifest test
        // finds them again by position.
        chapters.push_back(std::move(played));
      }
    }
    site = Json::parse(ReadText(Demo / "loopback.json"));
  }

  // Collects a chapter's commands of one type, in state order and then command order. The cast
  // also matches types derived from T, and skips a null command. The pointers belong to the
  // chapter and are valid as long as it is.
  template <class T>
  std::vector<const T*> Commands(const PlayedChapter& played) const {
    std::vector<const T*> found;
    for (const auto& state : played.chapter->states) {
      for (const auto& command : state->commands) {
        if (const auto* typed = dynamic_cast<const T*>(command.get())) found.push_back(typed);
      }
    }
    return found;
  }

  std::string manifestText;
  std::optional<backend::client::ContentManifest> manifest;
  std::optional<engine::DramaData> drama;
  std::vector<PlayedChapter> chapters;
  Json site;
};

TEST_F(DemoDrama, HasTwoEpisodesOfTwoChaptersInTheManifestAndTheBackendRecord) {
  ASSERT_EQ(drama->episodes.size(), 2u);
  ASSERT_EQ(manifest->episodes->size(), 2u);
  ASSERT_EQ(site["episodes"].size(), 2u);
  // Three separate sources have to agree episode by episode: the packed drama, the manifest and
  // the backend's record.
  for (size_t e = 0; e < 2; ++e) {
    EXPECT_EQ(drama->episodes[e]->chapters.size(), 2u);
    ASSERT_TRUE((*manifest->episodes)[e].chapters);
    EXPECT_EQ((*manifest->episodes)[e].chapters->size(), 2u);
    EXPECT_EQ(site["episodes"][e]["chapter_num"], 2);
    EXPECT_EQ(site["episodes"][e]["title"], drama->episodes[e]->name);
  }
}

// The app downloads a chapter's files by the manifest before it plays: a file the chapter shows
// or plays that the manifest leaves out would be missing on the device.
TEST_F(DemoDrama, EveryFileAChapterUsesIsInItsManifestEntryWithItsHash) {
  // Path to hash over all episodes, checked against the files once at the end. A path listed
  // several times keeps the hash read last.
  std::map<std::string, std::string> hashes;
  for (size_t e = 0; e < manifest->episodes->size(); ++e) {
    const auto& episode = (*manifest->episodes)[e];
    std::set<std::string> episodeAssets;
    // A missing asset list counts as an empty one, so what is lacking is reported path by path
    // further down.
    for (const auto& asset : episode.assets.value_or(std::vector<backend::client::ManifestAsset>{})) {
      episodeAssets.insert(std::string(*asset.path));
      hashes[std::string(*asset.path)] = std::string(*asset.hash);
    }
    EXPECT_TRUE(episodeAssets.contains(drama->episodes[e]->thumbnail));
    for (size_t c = 0; c < episode.chapters->size(); ++c) {
      const auto& entry = (*episode.chapters)[c];
      // The flat list is indexed as two chapters to an episode: the first chapter of the second
      // episode is 1 * 2 + 0 = 2. An episode of another length would pair entries with the wrong
      // chapters.
      const PlayedChapter& played = chapters[e * 2 + c];
      SCOPED_TRACE(played.entry->path);
      // A chapter element that named its script or scene would keep them from the downloads.
      EXPECT_FALSE(entry.path) << *entry.path;
      EXPECT_FALSE(entry.canvas) << *entry.canvas;
      std::set<std::string> listed;
      for (const auto& asset : entry.assets.value_or(std::vector<backend::client::ManifestAsset>{})) {
        listed.insert(std::string(*asset.path));
        hashes[std::string(*asset.path)] = std::string(*asset.hash);
      }
      // Script and scene are needed in any case; images and sounds are added below.
      std::set<std::string> needed{played.entry->path, played.entry->modules.at("Scene2D")};
      std::set<std::string> shown;
      for (const auto& description : played.scene->descriptions) CollectImages(description.get(), shown);
      // A scene lists every object of its episode; the chapter needs those it adds.
      std::set<std::string> added;
      // Objects are tied to the scene by description id, so only descriptions that some AddObject
      // of this chapter names have their images required.
      for (const auto* add : Commands<engine::AddObject>(played)) added.insert(add->descriptionID);
      for (const auto& description : played.scene->descriptions) {
        if (added.contains(description->id)) CollectImages(description.get(), needed);
      }
      // A play command's name is the path of its sound file, so it can stand in the same set as
      // the images.
      for (const auto* play : Commands<engine::PlayCommand>(played)) needed.insert(play->name);
      // What the chapter's download fetches before it plays.
      const std::set<std::string> fetched(played.entry->assets.begin(), played.entry->assets.end());
      // Three separate conditions: the manifest lists the file, the chapter's own asset list
      // fetches it, and it exists on disk.
      for (const std::string& path : needed) {
        EXPECT_TRUE(listed.contains(path)) << path << " is not in the manifest's entry";
        EXPECT_TRUE(fetched.contains(path)) << path << " is not among the chapter's assets";
        EXPECT_TRUE(fs::is_regular_file(Demo / path)) << path;
      }
      EXPECT_FALSE(Commands<engine::PlayCommand>(played).empty());
    }
  }
  // A missing file reads as empty text and gives the wrong hash, so this also catches listed files
  // that do not exist.
  for (const auto& [path, hash] : hashes) EXPECT_EQ(Md5(ReadText(Demo / path)), hash) << path;
  // And nothing lies in the folder that nobody names.
  for (const auto& file : fs::recursive_directory_iterator(Demo)) {
    if (!file.is_regular_file()) continue;
    // Forward slashes on every platform, as in the manifest's paths.
    const std::string relative = fs::relative(file.path(), Demo).generic_string();
    // The files left out are the sources and the settings kept beside the content. The drama data
    // file is not among them, so some asset list has to name it too.
    if (relative.starts_with("src/") || relative == "loopback.json" || relative == "manifest.xml" ||
        relative == "autoplay.txt" || relative == "shop.txt")
      continue;
    EXPECT_TRUE(hashes.contains(relative)) << relative << " is in data/demo but not in its manifest";
  }
}

// Jumps are checked within each chapter, while command counts and variable names are gathered over
// all of them and judged after the loop.
TEST_F(DemoDrama, HoldsTheCommandsItShowsOffAndEveryJumpLands) {
  std::map<std::string, int> kinds;
  std::set<std::string> setInFirstEpisode;
  std::set<std::string> testedInSecondEpisode;
  for (const PlayedChapter& played : chapters) {
    SCOPED_TRACE(played.entry->path);
    // A jump may land on a state or on a single command. All the ids are collected before any jump
    // is checked, because jumps may go forwards.
    std::set<std::string> targets;
    for (const auto& state : played.chapter->states) targets.insert(state->id);
    for (const auto& state : played.chapter->states) {
      for (const auto& command : state->commands) {
        // A command that could not be recognised is a null entry in its state, and reading its id
        // below would crash.
        ASSERT_TRUE(command) << "an unknown command in state " << state->id;
        targets.insert(command->id);
      }
    }
    // An empty target passes, as it names no place to go; choices are held to a stricter rule
    // below.
    const auto lands = [&](const std::string& target) {
      EXPECT_TRUE(target.empty() || targets.contains(target)) << "no state or command " << target;
    };
    for (const auto* wait : Commands<engine::WaitInput>(played)) lands(wait->nextID);
    for (const auto* choice : Commands<engine::Choice>(played)) {
      // A choice must say where it leads.
      EXPECT_FALSE(choice->nextID.empty());
      lands(choice->nextID);
    }
    for (const auto* branch : Commands<engine::Condition>(played)) {
      lands(branch->nextID);
      lands(branch->elseID);
      // The names the condition reads: words that are not numbers.
      std::string word;
      // The added space closes the last word, which would otherwise be lost. From "trust >= 2 "
      // the loop takes "trust" and drops "2", because it starts with a digit.
      for (char c : branch->condition + " ") {
        // The cast is needed because isalnum is undefined for negative char values, which bytes
        // outside ASCII can be.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
          word += c;
        } else {
          if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) && played.episode == "ep2")
            testedInSecondEpisode.insert(word);
          word.clear();
        }
      }
    }
    for (const auto* statement : Commands<engine::Expression>(played)) {
      // The name is what stands before the first equals sign, with trailing spaces cut in the next
      // line: "trust = 3" gives "trust " and then "trust".
      const std::string name = statement->expression.substr(0, statement->expression.find('='));
      if (played.episode == "ep1") setInFirstEpisode.insert(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    // Exactly one end for each chapter, however many branches lead to it.
    EXPECT_EQ(Commands<engine::ChapterEnd>(played).size(), 1u);
    kinds["PremiumChoice"] += static_cast<int>(Commands<engine::PremiumChoice>(played).size());
    kinds["Expression"] += static_cast<int>(Commands<engine::Expression>(played).size());
    kinds["Condition"] += static_cast<int>(Commands<engine::Condition>(played).size());
    kinds["PlayBGM"] += static_cast<int>(Commands<engine::PlayBGM>(played).size());
    kinds["PlaySFX"] += static_cast<int>(Commands<engine::PlaySFX>(played).size());
    kinds["MoveCameraXY"] += static_cast<int>(Commands<engine::MoveCameraXY>(played).size());
    kinds["ShakeCamera"] += static_cast<int>(Commands<engine::ShakeCamera>(played).size());
    kinds["SetObjectVars"] += static_cast<int>(Commands<engine::SetObjectVars>(played).size());
    // Counts distinct speakers; an empty speaker name counts as one of them.
    std::set<std::string> speakers;
    for (const auto* line : Commands<engine::Text>(played)) speakers.insert(line->speaker);
    EXPECT_GE(speakers.size(), 2u);
  }
  // One paid choice in the whole drama. The other kinds need only appear somewhere, not in each
  // chapter.
  EXPECT_EQ(kinds["PremiumChoice"], 1);
  for (const char* kind : {"Expression", "Condition", "PlayBGM", "PlaySFX", "MoveCameraXY", "ShakeCamera", "SetObjectVars"})
    EXPECT_GT(kinds[kind], 0) << kind;
  // Names set in the first episode and tested in the second. One is enough to show that variables
  // carry over from episode to episode.
  std::vector<std::string> carried;
  for (const std::string& name : testedInSecondEpisode)
    if (setInFirstEpisode.contains(name)) carried.push_back(name);
  EXPECT_FALSE(carried.empty()) << "episode 2 reads no variable that episode 1 sets";
}

// What the paid choice costs, a new user can pay; the served files are the manifest's bytes.
TEST_F(DemoDrama, TheLoopbackServesItsFilesAndProductsAndANewUserCanPay) {
  // Adds up all paid choices, so a new user must be able to afford every one of them and not just
  // the dearest.
  int64_t rubies = 0;
  for (const PlayedChapter& played : chapters) {
    for (const auto* choice : Commands<engine::PremiumChoice>(played)) {
      const Json* product = nullptr;
      // Products are matched by the id the choice carries. The pointer leads into the site record,
      // which is not changed while it is used.
      for (const Json& candidate : site["local_products"]) {
        if (candidate["id"] == choice->purchaseID) product = &candidate;
      }
      ASSERT_TRUE(product) << choice->purchaseID << " is no local product";
      EXPECT_GT((*product)["ruby_price"].get<int>(), 0);
      rubies += (*product)["ruby_price"].get<int>();
    }
  }
  EXPECT_GE(site["new_user"]["ruby"].get<int64_t>(), rubies);
  // Moving on costs a ticket at each chapter end but the last.
  EXPECT_GE(site["new_user"]["ticket"].get<int64_t>(), static_cast<int64_t>(chapters.size()) - 1);

  tools::LoopbackBackend::Options options;
  options.dramaDir = Demo.string();
  tools::LoopbackBackend backend(options);
  // Start gives 0 on failure, and the reason is then in LastError. The port is asked for only
  // after a successful start.
  ASSERT_NE(backend.Start(), 0) << backend.LastError();
  httplib::Client client("127.0.0.1", backend.Port());
  size_t served = 0;
  for (const auto& episode : *manifest->episodes) {
    // A copy, because the assets of the episode's chapters are appended to it below.
    std::vector<backend::client::ManifestAsset> assets = episode.assets.value_or(std::vector<backend::client::ManifestAsset>{});
    for (const auto& chapter : *episode.chapters) {
      for (const auto& asset : chapter.assets.value_or(std::vector<backend::client::ManifestAsset>{})) assets.push_back(asset);
    }
    for (const auto& asset : assets) {
      const auto answer = client.Get("/files/" + std::string(*asset.path));
      // No answer at all is a failed connection, and the status can be read only once there is
      // one.
      ASSERT_TRUE(answer) << *asset.path;
      EXPECT_EQ(answer->status, 200) << *asset.path;
      // Hashing the received body compares it with the manifest itself, without going through the
      // files on disk.
      EXPECT_EQ(Md5(answer->body), std::string(*asset.hash)) << *asset.path;
      ++served;
    }
  }
  // Keeps the test from passing on a manifest with few or no assets, where the loops above would
  // check next to nothing. A file listed in several places counts each time.
  EXPECT_GT(served, 20u);
  backend.Stop();
}

}  // namespace
