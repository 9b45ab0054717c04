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

// The last error logged while reading the text, or "" when it was read.
std::string Refusal(const std::string& text) {
  testing_support::LogCapture log;
  if (ContentManifest::ParseManifest(text)) return "";
  return log.Lines().empty() ? "(nothing logged)" : std::string(log.Lines().back().text);
}

TEST(ContentManifest, RefusesTextThatIsNotWellFormed) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"<ContentManifest><episodes><e></episodes></ContentManifest>", "does not match"},
      {"<ContentManifest><episodes></episode></ContentManifest>", "does not match"},
      {"<ContentManifest></ContentManifestX>", "does not match"},
      {"<ContentManifest><a>", "not closed"},
      {"<ContentManifest data=d/>", "without quotes"},
      {"<ContentManifest data/>", "without a value"},
      {"<ContentManifest data=\"a\"path=\"b\"/>", "without space"},
      {"<ContentManifest data=\"a/>", "not closed"},
      {"<ContentManifest data='a\"/>", "not closed"},
      {"<ContentManifest / >", "bad start tag"},
      {"<ContentManifest></ContentManifest x>", "bad end tag"},
      {"<ContentManifest><!-- open </ContentManifest>", "comment is not closed"},
      {"<ContentManifest><? x?></ContentManifest>", "processing instruction"},
      {"<ContentManifest><?x </ContentManifest>", "processing instruction is not closed"},
      {"<ContentManifest><![CDATA[ x </ContentManifest>", "CDATA section is not closed"},
      {"<ContentManifest><!ELEMENT x></ContentManifest>", "unrecognised tag"},
      {"<ContentManifest>< a/></ContentManifest>", "unrecognised tag"},
      {"<ContentManifest/><", "unrecognised tag"},
      {"</ContentManifest>", "without its start tag"},
      {"<ContentManifest><!DOCTYPE x></ContentManifest>", "document type"},
      {"<!-- only a comment -->", "no root element"},
  };
  for (const Case& c : cases) {
    const std::string reason = Refusal(c.text);
    EXPECT_NE(reason.find("Unable to read manifest"), std::string::npos) << c.text << ": " << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
}

// Texts an XML library may read anyway are refused: nothing a manifest needs looks like them, and
// each would let bytes pass unread or turn a value into something else than it says.
TEST(ContentManifest, RefusesWhatALenientReaderWouldSkipOrGarble) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {std::string("<ContentManifest data=\"d\"/>\0<Other/>", 37), "NUL byte"},
      {std::string("<ContentManifest data=\"a\0b\"/>", 30), "NUL byte"},
      {"<ContentManifest/><ContentManifest data=\"second\"/>", "second root element"},
      {"<ContentManifest/>\n<Other/>", "second root element"},
      {"garbage<ContentManifest/>", "text outside the root element"},
      {"<ContentManifest/> trailing", "text outside the root element"},
      {"<![CDATA[x]]><ContentManifest/>", "text outside the root element"},
      {"<ContentManifest data=\"a&#0;b\"/>", "character reference to no character"},
      {"<ContentManifest data=\"&#x0000;\"/>", "character reference to no character"},
      {"<ContentManifest data=\"&#x110000;\"/>", "character reference to no character"},
      {"<ContentManifest data=\"&#4294967361;\"/>", "character reference to no character"},
  };
  for (const Case& c : cases) {
    const std::string reason = Refusal(c.text);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
}

// What manifests read so far may hold and still reads the same: markup around and inside the
// root, the forms of attributes XML allows, and references that are no reference kept as written.
TEST(ContentManifest, ReadsTheFormsOfMarkupItIgnoresAndKeepsUnknownReferencesAsWritten) {
  const auto manifest = ContentManifest::ParseManifest(
      "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- made -- by hand -->\r\n<?style sheet?>"
      "<ContentManifest\tdata = 'd&quot;q' data=\"second\" other=\"<&>\">"
      "text <![CDATA[<episodes><e/></episodes>]]> &unknown; <?xml inside?><!---->"
      "<info><episodes><e/></episodes></info>"
      "<episodes>"
      "  <Episode note=\"&amp\">"
      "    <assets><a path=\"p&am;&#x41;&#X41;&#65x;&#;&#x;&unknown;&lt\" hash=\"&#233;&#x20AC;&#x1F600;&apos;\"/></assets>"
      "    <assets><a path=\"ignored\"/></assets>"
      "    <chapters><Chapter path=\"c\" canvas=\"s\"><metrics><m k=\"a\" v=\"1\"><m k=\"nested\"/></m></metrics>"
      "      <metrics><m k=\"ignored\"/></metrics></Chapter></chapters>"
      "  </Episode >"
      "</episodes><episodes><e/><e/></episodes>"
      "</ContentManifest >\n<!-- end --><?done?>\n");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->data, "d\"q");
  ASSERT_TRUE(manifest->episodes);
  ASSERT_EQ(manifest->episodes->size(), 1u);
  const auto& episode = manifest->episodes->front();
  ASSERT_TRUE(episode.assets && episode.chapters);
  EXPECT_EQ(Paths(*episode.assets),
            (std::vector<std::string>{"p&am;A&#X41;&#65x;&#;&#x;&unknown;&lt=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'"}));
  ASSERT_EQ(episode.chapters->size(), 1u);
  const auto& chapter = episode.chapters->front();
  EXPECT_EQ(chapter.path, "c");
  EXPECT_EQ(chapter.canvas, "s");
  EXPECT_FALSE(chapter.assets);
  ASSERT_TRUE(chapter.metrics);
  ASSERT_EQ(chapter.metrics->size(), 1u);
  EXPECT_EQ(chapter.metrics->front().key, "a");
  EXPECT_EQ(chapter.metrics->front().value, "1");
}

// The reader keeps its own list of open elements, so depth costs memory in step with the text and
// never the stack.
TEST(ContentManifest, ReadsAndRefusesDeepDocumentsWithoutRecursion) {
  constexpr size_t Depth = 400000;
  std::string text = "<ContentManifest data=\"deep\">";
  for (size_t i = 0; i < Depth; ++i) text += "<a>";
  for (size_t i = 0; i < Depth; ++i) text += "</a>";
  text += "</ContentManifest>";
  ASSERT_LE(text.size(), ContentManifest::MaxBytes);
  const auto manifest = ContentManifest::ParseManifest(text);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->data, "deep");
  text.erase(text.size() - std::string("</a></ContentManifest>").size());
  text += "</ContentManifest>";
  EXPECT_NE(Refusal(text).find("does not match"), std::string::npos);
}

}  // namespace
