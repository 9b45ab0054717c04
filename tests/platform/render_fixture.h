#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/camera.h"
#include "platform/color.h"
#include "platform/display.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/render_texture.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "platform/world.h"

namespace testing_support {

// A headless screen shared by the tests of a process (64x64 unless a fixture asks for another
// size; a new size reopens it), and a world whose main camera maps one world unit to one pixel:
// world (0, 0) is the lower-left corner of the screen.
class RenderTest : public ::testing::Test {
 protected:
  static constexpr int Size = 64;

  RenderTest() = default;
  RenderTest(int width, int height) : screenWidth(width), screenHeight(height) {}

  // The open screen, opened at 64x64 when there is none.
  static platform::Display* SharedDisplay();
  // The screen at this size, reopened when it has another.
  static platform::Display* SharedDisplay(int width, int height);
  static void CloseSharedDisplay();

  void SetUp() override;

  platform::Camera* AddCamera(const char* name, platform::Color background = platform::Color::Black(),
                              uint32_t mask = 0xFFFFFFFFu);
  // An axis-aligned quad from (x0, y0) to (x1, y1) at depth z, with uvs 0..1.
  static std::shared_ptr<platform::Mesh> Quad(float x0, float y0, float x1, float y1, float z = 0.0f);
  // An object with a mesh renderer drawing `mesh` with `material`.
  platform::MeshRenderer* AddQuad(std::shared_ptr<platform::Mesh> mesh, std::shared_ptr<platform::Material> material,
                                  int layer = 0);
  static std::shared_ptr<platform::Material> Unlit(platform::Color color, platform::Texture* texture = nullptr);
  static std::unique_ptr<platform::Texture2D> Pixels(int width, int height, std::vector<platform::Color32> pixels);

  // Renders one frame of the world.
  void Frame();
  // Pixels of the screen or a render texture, bottom row first.
  static platform::Color32 ScreenPixel(int x, int y);
  static platform::Color32 TargetPixel(platform::RenderTexture* target, int x, int y);
  // The whole screen in one read, RGBA, top row first.
  static std::vector<uint8_t> ScreenRgba();
  // Every pixel of a render texture (the screen for none) with its alpha, bottom row first.
  static std::vector<platform::Color32> TargetPixels(platform::RenderTexture* target);

  const int screenWidth = Size;
  const int screenHeight = Size;

  platform::World world;
  platform::Camera* camera = nullptr;
};

::testing::AssertionResult Near(platform::Color32 actual, platform::Color32 expected, int tolerance = 0);

// A test shader: registered by the first test that asks, found by name by the others.
inline const platform::Shader* FindOrRegister(platform::ShaderSource source) {
  if (const platform::Shader* found = platform::Shader::Find(source.name)) return found;
  return platform::Shader::Register(std::move(source));
}

}  // namespace testing_support
