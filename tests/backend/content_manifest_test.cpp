#include "backend/client/content_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/log_capture.h"

namespace {

using backend::client::ContentManifest;
using backend::client::ManifestAsset;

std::vector<std::string> Paths(const std::vector<ManifestAsset>& assets) {
  std::vector<std::string> paths;
  for (const ManifestAsset& asset : assets) paths.push_back(std::string(*asset.path) + "=" + std::string(asset.hash.value_or("-")));
  return paths;
}

TEST(ContentManifest, ReadsTheFixtureAndCollectsItsDownloadableAssets) {
  std::ifstream in(std::string(NARRIO_TEST_DATA_DIR) + "/drama/manifest.xml");
  std::stringstream text;
  text << in.rdbuf();
  const auto manifest = ContentManifest::ParseManifest(text.str());
  ASSERT_TRUE(manifest && manifest->episodes);
  EXPECT_EQ(manifest->data, "drama.bytes");
  ASSERT_EQ(manifest->episodes->size(), 2u);
  const auto& chapter = manifest->episodes->at(0).chapters->at(0);
  EXPECT_EQ(chapter.canvas, "ep1/ch1.scene");
  ASSERT_TRUE(chapter.metrics);
  EXPECT_EQ(chapter.metrics->at(1).value, "ep1_left");
  // Chapter scripts and scenes are never downloadable assets, even where an asset list names them.
  std::vector<std::string> paths;
  for (const ManifestAsset& asset : manifest->CollectAssets()) paths.push_back(std::string(*asset.path));
  EXPECT_EQ(paths, (std::vector<std::string>{"images/ep1.png", "images/harbour.png", "sounds/gulls.ogg",
                                             "images/ep2.png", "images/storm.png", "sounds/thunder.ogg",
                                             "drama.bytes"}));
}

TEST(ContentManifest, ALaterPathKeepsTheFirstPlaceAndCanvasAndPathEntriesGo) {
  const auto manifest = ContentManifest::ParseManifest(R"(<ContentManifest data="d">
    <episodes>
      <e><assets><a path="x" hash="1"/><a path="" hash="9"/><a hash="8"/><a path="c1.scene" hash="5"/></assets>
        <chapters>
          <c path="c1" canvas="c1.scene"><assets><a path="y" hash="2"/><a path="x" hash="3"/></assets></c>
        </chapters>
      </e>
      <e><assets><a path="c1" hash="6"/><a path="z" hash="4"/></assets><chapters/></e>
      <e/>
    </episodes>
  </ContentManifest>)");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(Paths(manifest->CollectAssets()), (std::vector<std::string>{"x=3", "y=2", "z=4"}));
}

TEST(ContentManifest, AbsentListsAndAttributesCountAsEmpty) {
  for (const char* text : {"<ContentManifest/>", "<ContentManifest><episodes/></ContentManifest>",
                           "<ContentManifest><episodes><e><chapters><c/></chapters></e></episodes></ContentManifest>"}) {
    const auto manifest = ContentManifest::ParseManifest(text);
    ASSERT_TRUE(manifest) << text;
    EXPECT_FALSE(manifest->data);
    EXPECT_TRUE(manifest->CollectAssets().empty()) << text;
  }
  EXPECT_FALSE(ContentManifest::ParseManifest("<ContentManifest/>")->episodes);
}

TEST(ContentManifest, RefusesWhatItCannotReadSafely) {
  testing_support::LogCapture log;
  EXPECT_FALSE(ContentManifest::ParseManifest(""));
  EXPECT_TRUE(log.Lines().empty());
  struct Case {
    std::string text;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"not xml at all <", "Unable to read manifest"},
      {"<ContentManifest><episodes></ContentManifest>", "Unable to read manifest"},
      {"<Other data=\"d\"/>", "root element"},
      {"<!DOCTYPE ContentManifest [<!ENTITY big \"aaaa\">]><ContentManifest data=\"&big;\"/>", "document type"},
      {"<ContentManifest data=\"" + std::string(ContentManifest::MaxBytes, 'x') + "\"/>", "larger than"},
      {"<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<ContentManifest data=\"&b;&b;&b;&b;&b;&b;&b;&b;\"/>",
       "document type"},
      {"<!DOCTYPE ContentManifest SYSTEM \"file:///etc/passwd\"><ContentManifest/>", "document type"},
  };
  for (const Case& c : cases) {
    const size_t before = log.Lines().size();
    EXPECT_FALSE(ContentManifest::ParseManifest(c.text)) << c.logged;
    ASSERT_EQ(log.Lines().size(), before + 1) << c.logged;
    EXPECT_NE(log.Lines().back().text.find(c.logged), std::string::npos) << log.Lines().back().text;
  }
}

TEST(ContentManifest, ValuesAreDecodedAndOutliveTheTextAndTheFirstCopy) {
  std::optional<ContentManifest> copy;
  {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ContentManifest data=\"a&amp;b&#x41;&#66;\">"
        "<episodes><e><assets><a path=\"caf\xc3\xa9.png\" hash=\"&lt;h&gt;\"/></assets></e></episodes>"
        "</ContentManifest>";
    const auto manifest = ContentManifest::ParseManifest(text);
    ASSERT_TRUE(manifest);
    copy = *manifest;
    text.assign(text.size(), '?');
  }
  EXPECT_EQ(copy->data, "a&bAB");
  // Read as UTF-8 whatever the declaration says.
  EXPECT_EQ(Paths(copy->CollectAssets()), (std::vector<std::string>{"caf\xc3\xa9.png=<h>"}));
}

}  // namespace
