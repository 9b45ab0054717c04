#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace bench {

// The benchmark's yardstick: the same textured, alpha-blended quads drawn by a hand-written GL
// loop with one program, into the current screen. Its shader does the same work as "Narrio/Unlit"
// (the colour per vertex, one multiply per fragment), so the difference is the renderer's own.
// It puts back every GL binding it changes, so the renderer's view of the state stays true.
class RawQuadBaseline {
 public:
  struct Quad {
    float x = 0.0f;  // lower-left corner, pixels
    float y = 0.0f;
    float size = 0.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    int texture = 0;  // which of the textures, for the batched form
  };

  // `rgba` is a square texture of `textureSize` pixels, bottom row first.
  RawQuadBaseline(std::vector<Quad> quads, std::span<const uint8_t> rgba, int textureSize);
  // The batched form: every quad's vertices in one buffer (colour per vertex), one draw for each
  // run of quads on one texture. `textures` are square, of `textureSize` pixels.
  RawQuadBaseline(std::vector<Quad> quads, const std::vector<std::vector<uint8_t>>& textures, int textureSize);
  ~RawQuadBaseline();
  RawQuadBaseline(const RawQuadBaseline&) = delete;
  RawQuadBaseline& operator=(const RawQuadBaseline&) = delete;

  // Clears the screen, draws every quad and waits for the GPU.
  void DrawFrame(int width, int height);

 private:
  struct Gl;
  void DrawBatched(int width, int height);
  std::vector<Quad> _quads;
  std::unique_ptr<Gl> _gl;
};

}  // namespace bench
