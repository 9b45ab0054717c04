#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "spine/atlas.h"
#include "spine/spine_error.h"

namespace {

std::string ReadFixture(const char* name) {
  auto bytes = platform::ReadFile(std::string(NARRIO_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

TEST(SpineAtlasTest, ReadsPagesRegionsOffsetsAndRotation) {
  const spine::Atlas atlas = spine::ParseAtlas(ReadFixture("hero.atlas"));
  ASSERT_EQ(atlas.pages.size(), 2u);
  EXPECT_EQ(atlas.pages[0].name, "hero.png");
  EXPECT_EQ(atlas.pages[0].width, 64);
  EXPECT_EQ(atlas.pages[1].name, "hero2.png");
  ASSERT_EQ(atlas.regions.size(), 5u);

  const spine::AtlasRegion* head = atlas.FindRegion("head-red");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->page, 0);
  EXPECT_EQ(head->x, 0);
  EXPECT_EQ(head->y, 32);
  EXPECT_EQ(head->originalWidth, 20);
  EXPECT_FLOAT_EQ(head->offsetX, 2.0f);
  EXPECT_FLOAT_EQ(head->v2, 0.75f);

  const spine::AtlasRegion* arm = atlas.FindRegion("arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->page, 1);
  EXPECT_EQ(arm->degrees, 90);
  // Turned, the 8x24 picture lies 24 wide and 8 high on the page.
  EXPECT_FLOAT_EQ(arm->u2, 24.0f / 32.0f);
  EXPECT_FLOAT_EQ(arm->v2, 8.0f / 32.0f);
  EXPECT_EQ(arm->originalWidth, 8);
}

TEST(SpineAtlasTest, CrlfLineEndsReadAsLf) {
  const spine::Atlas lf = spine::ParseAtlas(ReadFixture("hero.atlas"));
  const spine::Atlas crlf = spine::ParseAtlas(ReadFixture("hero_crlf.atlas"));
  ASSERT_EQ(lf.regions.size(), crlf.regions.size());
  for (size_t i = 0; i < lf.regions.size(); ++i) {
    EXPECT_EQ(lf.regions[i].name, crlf.regions[i].name);
    EXPECT_EQ(lf.regions[i].x, crlf.regions[i].x);
    EXPECT_EQ(lf.regions[i].height, crlf.regions[i].height);
  }
  EXPECT_EQ(crlf.pages[1].name, "hero2.png");
}

TEST(SpineAtlasTest, OlderLayoutGivesTheSameRegions) {
  const spine::Atlas old = spine::ParseAtlas(
      "\nhero2.png\nsize: 32,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
      "arm\n  rotate: true\n  xy: 0, 0\n  size: 8, 24\n  orig: 8, 24\n  offset: 0, 0\n  index: -1\n");
  const spine::Atlas fresh = spine::ParseAtlas(ReadFixture("hero.atlas"));
  const spine::AtlasRegion* a = old.FindRegion("arm");
  const spine::AtlasRegion* b = fresh.FindRegion("arm");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->degrees, b->degrees);
  EXPECT_FLOAT_EQ(a->u2, b->u2);
  EXPECT_FLOAT_EQ(a->v2, b->v2);
  EXPECT_EQ(a->originalHeight, b->originalHeight);
}

TEST(SpineAtlasTest, RefusesWhatItCannotRead) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no page", ""},
      {"blank lines only", "\n\n\n"},
      {"size not numbers", "p.png\nsize: a, b\n"},
      {"bounds cut short", "p.png\nsize: 4, 4\nr\nbounds: 1, 2\n"},
      {"turned by 45", "p.png\nsize: 4, 4\nr\nrotate: 45\n"},
      {"negative size", "p.png\nsize: 4, 4\nr\nbounds: 0, 0, -1, 2\n"},
      {"over 1 MiB", "p.png\n" + std::string(spine::MaxAtlasTextBytes, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(spine::ParseAtlas(c.text), spine::FormatError) << c.name;
  }
}

TEST(SpineAtlasTest, PageTextureNamesDropFoldersAndExtension) {
  EXPECT_EQ(spine::PageTextureName("hero.png"), "hero");
  EXPECT_EQ(spine::PageTextureName("pages/hero2.png"), "hero2");
  EXPECT_EQ(spine::PageTextureName("noext"), "noext");
}

}  // namespace
