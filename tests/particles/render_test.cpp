/*
 * Draws particles offscreen and compares slots, meshes and pixels with stored files or values
 * worked out by hand. Main runs the seeded main bundle through a whole ParticleSystemInstance,
 * whose slots are compared as text and whose screen as a PNG. Fixed makes identical particles
 * instead, to be handed straight to a renderer, so that batch sizes, slot values and array growth
 * can be checked alone. With NARRIO_UPDATE_GOLDEN set, the stored files are written and not
 * compared. The last test counts allocations once the number of particles has settled.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "particles/particle_renderers.h"
#include "particles/particle_system.h"
#include "platform/file_io.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/png_writer.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "tests/particles/allocation_counter.h"
#include "tests/particles/particles_fixture.h"
#include "tests/platform/render_fixture.h"

namespace {

using particles::MeshUpdateRenderer;
using particles::Particle;
using particles::ParticleSystemInstance;
using particles::ShaderUniformRendrer;

const std::string DataDir = NARRIO_TEST_DATA_DIR;

// Rewrites the committed expectations instead of comparing with them.
bool Updating() { return std::getenv("NARRIO_UPDATE_GOLDEN") != nullptr; }

// The fixture owns the atlas texture and lends it to instances as a plain pointer. An instance
// made inside a test body is destroyed before the fixture's members, so the texture outlives it.
class ParticleRenderTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    atlas = Pixels(64, 16, particles_testing::AtlasPixels());
    parent = world.CreateObject("layer");
    parent->Local().position = {32.0f, 32.0f, 0.0f};
  }

  // The stored slots and picture belong to seed 11; another default seed means writing them again.
  std::unique_ptr<ParticleSystemInstance> Main(uint64_t seed = 11) {
    return std::make_unique<ParticleSystemInstance>(1, particles_testing::Bundle(particles_testing::MainBundle),
                                                    particles_testing::Atlas(particles_testing::MainAtlas),
                                                    atlas.get(), parent, seed);
  }

  // Pixel (x, y) ends up at y * Size + x, the layout WriteScreenPng expects and ReadPng produces.
  std::vector<platform::Color32> Screen() {
    std::vector<platform::Color32> pixels;
    for (int y = 0; y < Size; ++y)
      for (int x = 0; x < Size; ++x) pixels.push_back(ScreenPixel(x, y));
    return pixels;
  }

  std::unique_ptr<platform::Texture2D> atlas;
  platform::GameObject* parent = nullptr;
};

// Writes one line of twelve numbers per particle. Nine significant digits are enough to read a
// float back unchanged, so the text itself adds no error to the comparison.
std::string SlotText(const particles::UniformBuffers& buffers, size_t count) {
  std::ostringstream out;
  out.precision(9);
  for (size_t i = 0; i < count; ++i) {
    for (const auto* array : {&buffers.bufferA, &buffers.bufferB, &buffers.bufferC}) {
      const glm::vec4 v = (*array)[i];
      out << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.w << ' ';
    }
    out << '\n';
  }
  return out.str();
}

// Stops at the first word that isn't a number, so a damaged file gives a shorter list and fails
// the size check before values are compared.
std::vector<float> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<float> values;
  float v = 0.0f;
  while (in >> v) values.push_back(v);
  return values;
}

std::optional<std::string> ReadText(const std::string& path) {
  auto bytes = platform::ReadFile(path);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// The three arrays after frames 1, 10 and 60 of the seeded main bundle.
TEST_F(ParticleRenderTest, SlotsOfTheMainBundleAfterFramesOneTenAndSixty) {
  auto instance = Main();
  for (int frame = 1; frame <= 60; ++frame) {
    instance->Advance(1.0f / 60.0f);
    Frame();
    // All sixty frames must still be advanced and drawn, because each state grows out of the one
    // before.
    if (frame != 1 && frame != 10 && frame != 60) continue;
    const size_t count = instance->Particles().size();
    ASSERT_GT(count, 0u) << frame;
    // Below 170 one batch holds everything, so the first `count` slots are those of the particles
    // in the list.
    ASSERT_LT(count, 170u);
    const std::string actual = SlotText(*instance->Renderer()->Buffers(), count);
    const std::string path = DataDir + "/main_slots_" + std::to_string(frame) + ".txt";
    if (Updating()) {
      std::ofstream(path) << actual;
      continue;
    }
    const auto expected = ReadText(path);
    ASSERT_TRUE(expected) << path;
    // Compared as numbers, so that small floating-point differences between machines pass where a
    // text comparison would fail.
    const std::vector<float> a = Numbers(actual), e = Numbers(*expected);
    ASSERT_EQ(a.size(), e.size()) << "frame " << frame;
    // The tolerance grows with the value: a packed colour of 33023 may be off by about 3.3, while
    // values up to 1 may be off by 0.0001.
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_NEAR(a[i], e[i], 1e-4f * std::max(1.0f, std::abs(e[i]))) << "frame " << frame << " value " << i;
  }
}

// Returns an empty list when the file is absent or unreadable; the caller's size check then fails
// and prints the path.
std::vector<platform::Color32> ReadPng(const std::string& path) {
  std::vector<platform::Color32> pixels;
  auto bytes = platform::ReadFile(path);
  if (!bytes) return pixels;
  png_image image{};
  // libpng checks this field first and refuses the image if it isn't set.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) return pixels;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it. The result is four bytes a pixel whatever the file holds.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return pixels;
  // PNG rows run top down; the screen's bottom up.
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
      pixels.push_back({p[0], p[1], p[2], p[3]});
    }
  return pixels;
}

// Turns the rows over, as ReadPng does on the way back, so a written picture compares equal to the
// screen it came from. The ASSERT leaves only this function, not the test that called it.
void WriteScreenPng(const std::string& path, const std::vector<platform::Color32>& pixels, int size) {
  std::vector<uint8_t> rgba;
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      const auto& c = pixels[static_cast<size_t>(y * size + x)];
      rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
  ASSERT_TRUE(platform::WritePng(path, size, size, rgba));
}

// Pixels further apart than `tolerance` in any channel, counted.
size_t Differing(const std::vector<platform::Color32>& a, const std::vector<platform::Color32>& b, int tolerance) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Widened to int, since the difference may be negative.
    const auto d = [&](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) > tolerance; };
    // Alpha is not compared, only red, green and blue.
    if (d(a[i].r, b[i].r) || d(a[i].g, b[i].g) || d(a[i].b, b[i].b)) ++n;
  }
  // Surplus pixels count as different, so lists of unequal length can't pass as equal.
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST_F(ParticleRenderTest, AFrameOfTheMainBundleMatchesItsPictureAndTheMeshRendererDrawsTheSame) {
  auto instance = Main();
  // Each frame shows what that frame's update drew, and only that.
  for (int frame = 0; frame < 30; ++frame) {
    instance->Advance(1.0f / 60.0f);
    Frame();
  }
  const std::vector<platform::Color32> drawn = Screen();
  const std::string path = DataDir + "/main_frame_30.png";
  if (Updating()) {
    WriteScreenPng(path, drawn, Size);
  } else {
    const auto golden = ReadPng(path);
    ASSERT_EQ(golden.size(), drawn.size()) << path;
    EXPECT_LE(Differing(drawn, golden, 3), 2u);
  }
  // Guards against a blank screen that agrees with a blank stored picture.
  size_t lit = 0;
  for (const auto& c : drawn) lit += (c.r | c.g | c.b) != 0;
  EXPECT_GT(lit, 100u);

  // The same particles through the mesh-update renderer, on an object where the instance's is.
  platform::GameObject* other = world.CreateObject("mesh particles", parent);
  // A child of the same parent with no offset of its own, so its vertices land where the
  // instance's particles did.
  MeshUpdateRenderer mesh(other);
  mesh.Init(atlas.get());
  mesh.UpdateParticles(instance->Particles());
  Frame();  // the instance draws only in frames it advanced: this one shows the mesh alone
  EXPECT_LE(Differing(Screen(), drawn, 3), 2u);
}

// Playing for 0.3 s, longer than the 0.2 s that may pass between spawns, gives the stop something
// to clear. The screen must stay dark even though Advance is called again.
TEST_F(ParticleRenderTest, AStoppedBundleDrawsNothing) {
  auto instance = Main();
  instance->Advance(0.3f);
  Frame();
  instance->SetPlaying(false);
  instance->Advance(0.1f);
  Frame();
  for (const auto& c : Screen()) ASSERT_EQ(c.r | c.g | c.b, 0);
}

// A particle with a fixed frame for the renderer tables.
struct Fixed {
  // Kept as a member so that the emitter the particles are reset from lives as long as they do.
  std::shared_ptr<const particles::BundleData> bundle = particles_testing::Bundle(particles_testing::MainBundle);
  // `store` owns the particles, and `list` holds the plain pointers in the form UpdateParticles
  // takes.
  std::vector<std::unique_ptr<Particle>> store;
  std::vector<Particle*> list;
  particles::SpriteFrameQuad quad;

  explicit Fixed(size_t n, bool rotated = false) {
    particles::Frame f;
    f.frame = particles::PosSize{48, 0, 8, 8};
    f.spriteSourceSize = particles::PosSize{0, 0, 6, 4};
    f.pivot = particles::Pos{0.5f, 0.5f};
    f.rotated = rotated;
    // Filled before the loop, which hands the address of this member to every particle. With a
    // pivot of 0.5 and anchor 0, a 6 by 4 source gives extents (3, 2, 3, 2).
    quad = *particles::SpriteFrameQuad::Build(f, {0.0f, 0.0f});
    for (size_t i = 0; i < n; ++i) {
      auto p = std::make_unique<Particle>();
      // Reset comes first, so that the fixed values below are the ones that stay.
      p->Reset(bundle->emitters[0], &quad);
      p->position = {10.0f, 0.0f};
      p->scale = {2.0f, 1.0f};
      p->color = {1.0f, 0.5f, 0.0f, 0.3f};
      list.push_back(p.get());
      store.push_back(std::move(p));
    }
  }
};

// Each quad takes six indices, so a full batch draws 170 * 6 = 1020. With 171 particles one is
// left over and goes to a second draw of 6 indices, moved by -0.001 in z. One renderer serves all
// cases, so leftovers of an earlier case would show.
TEST_F(ParticleRenderTest, BatchesOfOneHundredAndSeventy) {
  ShaderUniformRendrer renderer(parent);
  renderer.Init(atlas.get());
  ASSERT_EQ(renderer.BatchSize(), 170);
  struct Case {
    size_t particles;
    std::vector<ShaderUniformRendrer::DrawRecord> draws;
  };
  const Case cases[] = {
      {0, {}},
      {170, {{1020, 0.0f, true}}},
      {171, {{1020, 0.0f, true}, {6, -0.001f, false}}},
      {340, {{1020, 0.0f, true}, {1020, -0.001f, true}}},
      {1, {{6, 0.0f, false}}},
  };
  for (const Case& c : cases) {
    const uint32_t before = renderer.PartialMesh()->GetSubMesh(0).indexCount;
    Fixed fixed(c.particles);
    renderer.UpdateParticles(fixed.list);
    const auto& draws = renderer.Draws();
    ASSERT_EQ(draws.size(), c.draws.size()) << c.particles;
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].indexCount, c.draws[i].indexCount) << c.particles;
      EXPECT_FLOAT_EQ(draws[i].z, c.draws[i].z) << c.particles;
      EXPECT_EQ(draws[i].full, c.draws[i].full) << c.particles;
    }
    // A multiple of 170 leaves no remainder, so the partial mesh must keep the index count of the
    // case before; zero particles count as such a multiple.
    if (c.particles % 170 == 0) {
      EXPECT_EQ(renderer.PartialMesh()->GetSubMesh(0).indexCount, before);
    }
  }
  Frame();
}

// The values fit (uniforms - 16) / 3, rounded down and capped at 170, with three vectors per
// particle: 526 gives 510 / 3 = 170, 525 gives 169 and 256 gives 240 / 3 = 80.
TEST(ShaderUniformBatch, ShrinksToTheVertexUniformsThereAre) {
  EXPECT_EQ(ShaderUniformRendrer::BatchSizeFor(256), 80);  // the least GL ES 3.0 promises
  EXPECT_EQ(ShaderUniformRendrer::BatchSizeFor(4096), 170);
  EXPECT_EQ(ShaderUniformRendrer::BatchSizeFor(526), 170);
  EXPECT_EQ(ShaderUniformRendrer::BatchSizeFor(525), 169);
  EXPECT_EQ(ShaderUniformRendrer::BatchSizeFor(0), 170);  // no context: nothing to fit
}

TEST_F(ParticleRenderTest, SlotValuesOfPlainAndRotatedFrames) {
  for (bool rotated : {false, true}) {
    ShaderUniformRendrer renderer(parent);
    renderer.Init(atlas.get());
    Fixed fixed(1, rotated);
    fixed.list[0]->rotation = 1.5707964f;
    renderer.UpdateParticles(fixed.list);
    const auto& b = *renderer.Buffers();
    // Extents (3, 2, 3, 2): the centre (3, 2), scaled (6, 2) and turned a quarter, from (10, 0).
    const float X = 10.0f + std::cos(1.5707964f) * 6.0f - std::sin(1.5707964f) * 2.0f;
    const float Y = 0.0f + std::sin(1.5707964f) * 6.0f + std::cos(1.5707964f) * 2.0f;
    // A rotated frame swaps its half sizes and, below, adds a quarter turn to the angle; the
    // centre stays the same.
    const glm::vec4 a = rotated ? glm::vec4(2.0f, 6.0f, X, Y) : glm::vec4(6.0f, 2.0f, X, Y);
    EXPECT_EQ(b.bufferA[0], a) << rotated;
    EXPECT_EQ(b.bufferB[0], glm::vec4(8, 8, 48, 0));
    EXPECT_FLOAT_EQ(b.bufferC[0].x, 1.5707964f + (rotated ? 1.5707964f : 0.0f));
    EXPECT_EQ(b.bufferC[0].y, 1.0f);
    // Green 0.5 becomes 128 and red 255: 128 * 256 + 255 = 33023. Alpha isn't packed but has a
    // component to itself.
    EXPECT_EQ(b.bufferC[0].z, 33023.0f);
    EXPECT_FLOAT_EQ(b.bufferC[0].w, 0.3f);
  }
  Frame();
}

// Red is the low byte here, the reverse of ColorFromRgb. Channels are clamped first, so (2, -1,
// 0.2) packs as 255 + 0 + 51 * 65536 = 3342591. White, 2^24 - 1, is still exact in a float, and a
// NaN channel counts as 0.
TEST(PackColor, EightBitChannelsRoundedHalfToEven) {
  EXPECT_EQ(particles::PackColor({1.0f, 0.5f, 0.0f, 0.3f}), 33023.0f);
  EXPECT_EQ(particles::PackColor({2.0f, -1.0f, 0.2f, 1.5f}), 3342591.0f);
  EXPECT_EQ(particles::PackColor({0.0f, 0.0f, 0.0f, 0.0f}), 0.0f);
  EXPECT_EQ(particles::PackColor({1.0f, 1.0f, 1.0f, 1.0f}), 16777215.0f);
  EXPECT_EQ(particles::PackColor({std::nanf(""), 0.0f, 0.0f, 0.0f}), 0.0f);
}

TEST_F(ParticleRenderTest, TintAndTheSaturationKeyword) {
  ShaderUniformRendrer renderer(parent);
  // There is no material yet to take the tint, so the saturation of 3 must not be remembered
  // either.
  renderer.SetTint({1, 1, 1, 1}, 3.0f);  // before Init: ignored
  EXPECT_FALSE(renderer.SaturationEnabled());
  renderer.Init(atlas.get());
  // A saturation of 1.0005 is close enough to 1 to leave the keyword off; 1.002 turns it on.
  renderer.SetTint({0.5f, 0.25f, 1.0f, 0.5f}, 1.0005f);
  EXPECT_FALSE(renderer.GetMaterial()->IsKeywordEnabled("SATURATION"));
  EXPECT_EQ(renderer.GetMaterial()->MainColor().g, 0.25f);
  renderer.SetTint({1, 1, 1, 1}, 1.002f);
  EXPECT_TRUE(renderer.GetMaterial()->IsKeywordEnabled("SATURATION"));
  // Going back to 1 leaves the keyword on, so the neutral value has to reach _Saturation or the
  // old one would still show.
  renderer.SetTint({1, 1, 1, 1}, 1.0f);
  EXPECT_TRUE(renderer.GetMaterial()->IsKeywordEnabled("SATURATION"));
  EXPECT_EQ(renderer.GetMaterial()->GetFloat("_Saturation"), 1.0f);
}

// Uses 171 particles to fill more than one batch. They are all alike, so slot 0 reads the same
// whichever batch was written last.
TEST_F(ParticleRenderTest, TheObjectsTurnAndScaleReachEveryBatchNotTheSlots) {
  parent->Local().scale = {2.0f, 2.0f, 1.0f};
  parent->Local().rotationZ = 90.0f;
  ShaderUniformRendrer renderer(parent);
  renderer.Init(atlas.get());
  Fixed fixed(171);
  renderer.UpdateParticles(fixed.list);
  // The centre is 10 + 3 * 2 = 16 in the object's own space; the parent's scale of 2 and turn of
  // 90 degrees must not be in it.
  EXPECT_EQ(renderer.Buffers()->bufferA[0].z, 10.0f + 3.0f * 2.0f);
  Frame();
}

TEST_F(ParticleRenderTest, MeshUpdateArraysGrowAndStay) {
  platform::GameObject* object = world.CreateObject("mesh", parent);
  MeshUpdateRenderer renderer(object);
  renderer.Init(atlas.get());
  // This reference is used across all updates; with at most five particles, the first part is
  // enough for every case.
  const auto& part = renderer.Parts().at(0);
  EXPECT_FALSE(part.meshRenderer->Enabled());
  struct Case {
    size_t particles;
    size_t vertices;
    size_t indices;
    uint32_t drawn;
    bool enabled;
  };
  // Each particle takes four vertices and six indices. After 3 particles, 2 leave the arrays at 12
  // and 18 and draw only 12 indices; 5 make them grow. With 0 the index count stays at 30, and the
  // disabled renderer is what stops the drawing.
  const Case cases[] = {{3, 12, 18, 18, true}, {2, 12, 18, 12, true}, {5, 20, 30, 30, true}, {0, 20, 30, 30, false}};
  for (const Case& c : cases) {
    Fixed fixed(c.particles);
    if (c.particles) fixed.list[0]->rotation = 1.5707964f;
    renderer.UpdateParticles(fixed.list);
    EXPECT_EQ(part.vertices.size(), c.vertices) << c.particles;
    EXPECT_EQ(part.uvs.size(), c.vertices) << c.particles;
    EXPECT_EQ(part.colors.size(), c.vertices) << c.particles;
    EXPECT_EQ(part.indices.size(), c.indices) << c.particles;
    EXPECT_EQ(part.mesh->GetSubMesh(0).indexCount, c.drawn) << c.particles;
    EXPECT_EQ(part.meshRenderer->Enabled(), c.enabled) << c.particles;
    if (c.particles) {
      // Quad corner 1 is (6, 4) with anchor (0, 0); scaled (12, 4), turned a quarter: (-4, 12).
      EXPECT_NEAR(part.vertices[1].x, 10.0f - 4.0f, 1e-5f);
      EXPECT_NEAR(part.vertices[1].y, 12.0f, 1e-5f);
      EXPECT_EQ(part.vertices[1].z, 1.0f);
    }
  }
  Frame();
}

TEST_F(ParticleRenderTest, MeshesSplitAtSixteenBitIndices) {
  platform::GameObject* object = world.CreateObject("mesh", parent);
  MeshUpdateRenderer quads(object);
  quads.Init(atlas.get());
  // A 16-bit index reaches 65536 vertices, which is 16384 quads of four. One more quad has to open
  // a second mesh.
  Fixed many(16385);
  quads.UpdateParticles(many.list);
  ASSERT_EQ(quads.Parts().size(), 2u);
  EXPECT_EQ(quads.Parts()[0].mesh->GetSubMesh(0).indexCount, 16384u * 6u);
  EXPECT_EQ(quads.Parts()[1].mesh->GetSubMesh(0).indexCount, 6u);

  platform::GameObject* dots = world.CreateObject("dots", parent);
  particles::DebugPointRenderer points(dots);
  points.Init(nullptr);
  Fixed three(3);
  points.UpdateParticles(three.list);
  Fixed two(2);
  points.UpdateParticles(two.list);
  // Points take one vertex and one index each. The arrays keep the size needed for three while
  // only two are drawn.
  EXPECT_EQ(points.Parts()[0].vertices.size(), 3u);
  EXPECT_EQ(points.Parts()[0].mesh->GetSubMesh(0).indexCount, 2u);
  EXPECT_EQ(points.Parts()[0].mesh->GetSubMesh(0).topology, platform::MeshTopology::Points);
  points.UpdateParticles({});
  EXPECT_FALSE(points.Parts()[0].meshRenderer->Enabled());
  Frame();
}

// Twenty particles every 0.02 s, each living 1 s, settle at about a thousand. The 90 frames before
// the count last 1.5 s, long enough for the first ones to die and for buffers to reach their full
// size.
TEST_F(ParticleRenderTest, ASteadyFrameAllocatesNothing) {
  auto bundle = particles_testing::Bundle(R"({"emitters": [{"id": 1, "name": "rain", "infinite": true,
      "spawnFrequencyMin": 0.02, "spawnFrequencyMax": 0.02, "spawnCountMin": 20, "spawnCountMax": 20,
      "core": {"type": "box", "params": {"width": 60, "height": 60}},
      "particleSettings": {"componentType": 1, "componentID": "star", "durationMin": 1, "durationMax": 1,
        "componentParams": {"animationSpeedMin": 0.1, "animationSpeedMax": 0.1, "loop": true}}}]})");
  ParticleSystemInstance instance(1, bundle, particles_testing::Atlas(particles_testing::MainAtlas), atlas.get(),
                                  parent, 3);
  for (int i = 0; i < 90; ++i) {
    instance.Advance(1.0f / 60.0f);
    Frame();
  }
  ASSERT_GT(instance.Particles().size(), 500u);
  const uint64_t before = testing_support::AllocationCount();
  // Nothing else belongs in this loop, since an allocation by a check or a message would be
  // counted too.
  for (int i = 0; i < 30; ++i) {
    instance.Advance(1.0f / 60.0f);
    Frame();
  }
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

}  // namespace
