#pragma once

// The demo's pictures, drawn by code: backgrounds, characters with their faces, thumbnails.
// Everything is computed from fixed numbers, so every run gives the same pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// Straight (not premultiplied) RGBA, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct NamedPicture {
  std::string path;  // relative to the drama folder
  Picture picture;
};

std::vector<NamedPicture> DrawPictures();

}  // namespace demo
