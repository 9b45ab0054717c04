// Writes the hand-made test skeleton "hero": its skeleton text, its atlas (LF and CRLF line
// ends) and the two page pictures, each region a block of one colour.
// usage: narrio_make_test_skeletons OUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/png_writer.h"

namespace {

constexpr const char* Skeleton = R"({
  "skeleton": { "hash": "test", "spine": "4.1.20", "x": -20, "y": 0, "width": 60, "height": 110 },
  "bones": [
    { "name": "root" },
    { "name": "hip", "parent": "root", "y": 40 },
    { "name": "torso", "parent": "hip", "y": 10, "rotation": 90, "length": 30 },
    { "name": "head", "parent": "torso", "x": 30, "transform": "noScale" },
    { "name": "arm", "parent": "torso", "x": 20, "y": -10, "transform": "onlyTranslation" },
    { "name": "hand", "parent": "arm", "y": -20, "transform": "noRotationOrReflection" },
    { "name": "leg", "parent": "hip", "x": 5, "y": -5, "transform": "noScaleOrReflection" }
  ],
  "slots": [
    { "name": "leg", "bone": "leg", "attachment": "leg" },
    { "name": "body", "bone": "hip", "attachment": "body" },
    { "name": "head", "bone": "head", "color": "ffffffff", "attachment": "head" },
    { "name": "arm", "bone": "arm", "attachment": "arm" },
    { "name": "hand", "bone": "hand", "attachment": "grip" }
  ],
  "ik": [ { "name": "reach", "bones": [ "arm" ], "target": "hand" } ],
  "skins": [
    {
      "name": "default",
      "attachments": {
        "leg": { "leg": { "y": -16, "width": 16, "height": 32 } },
        "body": {
          "body": {
            "type": "mesh",
            "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
            "triangles": [ 0, 1, 2, 2, 3, 0 ],
            "vertices": [ 1, 1, -16, 0, 1, 1, 1, 16, 0, 1, 2, 1, 16, 32, 0.5, 2, 22, -16, 0.5, 2, 1, -16, 32, 0.5, 2, 22, 16, 0.5 ],
            "hull": 4, "width": 32, "height": 32
          }
        },
        "arm": { "arm": { "rotation": -90, "width": 8, "height": 24 } },
        "hand": { "grip": { "type": "point", "x": 0, "y": 0 } }
      }
    },
    {
      "name": "red",
      "attachments": { "head": { "head": { "path": "head-red", "x": 10, "rotation": -90, "width": 20, "height": 20 } } }
    },
    {
      "name": "blue",
      "attachments": { "head": { "head": { "path": "head-blue", "x": 8, "rotation": -90, "width": 16, "height": 16 } } }
    }
  ],
  "events": { "step": {} },
  "animations": {
    "walk": {
      "bones": {
        "hip": { "rotate": [ { "value": 0 }, { "time": 0.5, "value": 40 }, { "time": 1, "value": 0 } ] },
        "torso": {
          "translate": [
            { "x": 0, "y": 0, "curve": [ 0.25, 0, 0.75, 0, 0.25, 0, 0.75, 0 ] },
            { "time": 1, "x": 10, "y": 0 }
          ]
        },
        "leg": {
          "scale": [ { "curve": "stepped" }, { "time": 0.5, "x": 2, "y": 1 }, { "time": 1 } ],
          "shear": [ { "x": 0, "y": 0 }, { "time": 1, "x": 20, "y": 0 } ]
        }
      },
      "slots": {
        "head": { "rgba": [ { "color": "ffffffff" }, { "time": 1, "color": "ff0000ff" } ] },
        "arm": { "attachment": [ { "time": 0.5, "name": null }, { "time": 0.75, "name": "arm" } ] }
      },
      "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "leg", "offset": 2 } ] }, { "time": 0.9 } ],
      "events": [ { "time": 0.5, "name": "step" } ]
    },
    "wave": {
      "bones": { "torso": { "rotate": [ { "value": 0 }, { "time": 1, "value": 90 } ] } }
    }
  }
}
)";

constexpr const char* Atlas = R"(hero.png
	size: 64, 64
	filter: Linear, Linear
leg
	bounds: 0, 0, 16, 32
body
	bounds: 16, 0, 32, 32
head-red
	bounds: 0, 32, 16, 16
	offsets: 2, 2, 20, 20
head-blue
	bounds: 16, 32, 16, 16

hero2.png
	size: 32, 32
	filter: Linear, Linear
arm
	bounds: 0, 0, 8, 24
	rotate: 90
)";

struct Block {
  int x, y, w, h;
  uint8_t r, g, b;
};

bool WritePage(const std::filesystem::path& path, int size, const std::vector<Block>& blocks) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
  for (const Block& block : blocks) {
    for (int y = block.y; y < block.y + block.h; ++y) {
      for (int x = block.x; x < block.x + block.w; ++x) {
        uint8_t* pixel = &rgba[static_cast<size_t>((y * size + x) * 4)];
        pixel[0] = block.r;
        pixel[1] = block.g;
        pixel[2] = block.b;
        pixel[3] = 255;
      }
    }
  }
  return platform::WritePng(path, size, size, rgba);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  return platform::WriteFileAtomic(path, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: narrio_make_test_skeletons OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out, error);
  std::string crlf;
  for (const char c : std::string(Atlas)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const bool ok = WriteText(out / "hero.json", Skeleton) && WriteText(out / "hero.atlas", Atlas) &&
                  WriteText(out / "hero_crlf.atlas", crlf) &&
                  WritePage(out / "hero.png", 64,
                            {{0, 0, 16, 32, 40, 160, 40},
                             {16, 0, 32, 32, 200, 180, 120},
                             {0, 32, 16, 16, 220, 40, 40},
                             {16, 32, 16, 16, 40, 80, 220}}) &&
                  WritePage(out / "hero2.png", 32, {{0, 0, 24, 8, 240, 200, 40}});
  if (!ok) {
    std::fprintf(stderr, "narrio_make_test_skeletons: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
