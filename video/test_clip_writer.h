#pragma once

// Writes small clips for tests and demos: a picture that changes colour every 10 frames over a
// 440 Hz tone, H.264 and AAC in MP4 through FFmpeg's own libraries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace video {

struct TestClipOptions {
  int width = 320;
  int height = 240;
  int frames = 60;
  int framesPerSecond = 30;
  // Colour in the left half, alpha in the right half (grey level TestClipAlpha).
  bool alphaRight = false;
  bool sound = true;
  // The bottom quarter of the colour in the next colour of the palette, so that a picture shown
  // upside down or shifted can be told apart.
  bool stripe = false;
  // Encoded with BT.709 in full range, and tagged so; BT.601 in limited range (untagged) else.
  bool bt709FullRange = false;
};

constexpr uint8_t TestClipAlpha = 128;

// The colour of frame `frame` (its left half with alphaRight; above the stripe with stripe).
std::array<uint8_t, 3> TestClipColour(int frame);
// The stripe's colour in frame `frame`.
std::array<uint8_t, 3> TestClipStripeColour(int frame);
// The H.264 encoder FFmpeg offers here ("libx264"), or the closest one it has.
std::string TestClipVideoEncoder();

bool WriteTestClip(const std::string& path, const TestClipOptions& options, std::string& error);

// The first picture of a clip as FFmpeg's own conversion gives it (swscale, with the matrix and
// range it is tagged with): RGBA, top row first; empty when it cannot be decoded. The yardstick of
// the tests that compare what reaches the screen.
std::vector<uint8_t> ReferenceFirstPictureRgba(const std::string& path);

}  // namespace video
