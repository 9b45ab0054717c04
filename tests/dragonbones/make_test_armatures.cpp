// Writes the hand-made test armatures: "a" (skeleton, atlas, page) with images, a weighted mesh,
// a rotated and a trimmed sub-texture, a looping and a play-once animation; and "b", a second
// data set whose default skin re-dresses the head of "a". Each sub-texture is a block of one
// colour; the body's right half is transparent, for pixel hit tests.
// usage: narrio_make_test_armatures OUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/png_writer.h"

namespace {

// Lengths are in frames: idle is 24 frames or 1 second, wave 48 or 2, and the keys of a timeline
// add up to that. Mesh weights give, for each vertex, a bone count and then pairs of bone index
// and weight: 1, 2, 1 is all on the arm, and 2, 1, 0.5, 2, 0.5 is half body, half arm. Each
// bonePose group must match the setup pose, as in the arm's x 10 and y -20 - 10 = -30; otherwise
// the resting mesh leaves its vertices.
constexpr const char* SkeletonA = R"({
  "frameRate": 24, "name": "a", "version": "5.5", "compatibleVersion": "5.5",
  "armature": [
    {
      "type": "Armature", "frameRate": 24, "name": "hero",
      "bone": [
        { "name": "root" },
        { "name": "body", "parent": "root", "length": 40, "transform": { "y": -20 } },
        { "name": "arm", "parent": "body", "length": 20, "transform": { "x": 10, "y": -10 } },
        { "name": "head", "parent": "body", "transform": { "y": -40, "skX": 0, "skY": 0 } }
      ],
      "slot": [
        { "name": "body", "parent": "body" },
        { "name": "arm", "parent": "arm" },
        { "name": "head", "parent": "head", "color": { "aM": 100 } },
        { "name": "hat", "parent": "head", "displayIndex": 0 }
      ],
      "skin": [
        {
          "slot": [
            { "name": "body", "display": [ { "name": "body", "transform": { "y": 0 } } ] },
            { "name": "arm", "display": [ {
              "type": "mesh", "name": "arm",
              "vertices": [ 0, -4, 20, -4, 20, 4, 0, 4 ],
              "uvs": [ 0, 0, 1, 0, 1, 1, 0, 1 ],
              "triangles": [ 0, 1, 2, 0, 2, 3 ],
              "weights": [ 1, 2, 1, 2, 1, 0.5, 2, 0.5, 2, 1, 0.5, 2, 0.5, 1, 2, 1 ],
              "bonePose": [ 1, 1, 0, 0, 1, 0, -20, 2, 1, 0, 0, 1, 10, -30 ]
            } ] },
            { "name": "head", "display": [ { "name": "head" }, { "name": "head_alt" } ] },
            { "name": "hat", "display": [ { "name": "hat_red" }, { "name": "hat_blue" } ] }
          ]
        }
      ],
      "animation": [
        {
          "name": "idle", "duration": 24, "playTimes": 0,
          "bone": [
            { "name": "arm", "rotateFrame": [
              { "duration": 12, "tweenEasing": 0, "rotate": 0 },
              { "duration": 12, "tweenEasing": 0, "rotate": 30 },
              { "duration": 0, "rotate": 0 } ] },
            { "name": "body", "translateFrame": [
              { "duration": 24, "curve": [ 0.5, 0, 0.5, 1 ], "x": 0, "y": 0 },
              { "duration": 0, "x": 0, "y": -4 } ] }
          ]
        },
        {
          "name": "wave", "duration": 48, "playTimes": 1,
          "bone": [
            { "name": "arm", "rotateFrame": [
              { "duration": 48, "tweenEasing": 0, "rotate": 0 },
              { "duration": 0, "rotate": -90 } ] },
            { "name": "head", "scaleFrame": [
              { "duration": 24, "x": 1, "y": 1 },
              { "duration": 24, "x": 2, "y": 2 } ] }
          ],
          "slot": [
            { "name": "hat", "displayFrame": [ { "duration": 24, "value": 0 }, { "duration": 24, "value": 1 } ] },
            { "name": "head", "colorFrame": [
              { "duration": 48, "tweenEasing": 0, "value": { "aM": 100 } },
              { "duration": 0, "value": { "aM": 50, "rM": 50 } } ] }
          ]
        }
      ],
      "defaultActions": [ { "gotoAndPlay": "idle" } ]
    },
    {
      "type": "Armature", "frameRate": 24, "name": "prop",
      "bone": [ { "name": "root" } ],
      "slot": [ { "name": "prop", "parent": "root" } ],
      "skin": [ { "slot": [ { "name": "prop", "display": [ { "name": "hat_blue" } ] } ] } ]
    }
  ]
}
)";

// Each rectangle here has a matching block in main, so the two lists change together. The arm is
// stored turned, 8 wide and 20 high, and shown 20 wide and 8 high. The head is stored as 16x16
// inside a 20x20 frame, which leaves a margin of 2 on each side.
constexpr const char* AtlasA = R"({
  "imagePath": "a_tex.png", "name": "a", "width": 64, "height": 64,
  "SubTexture": [
    { "name": "body", "x": 0, "y": 0, "width": 24, "height": 40 },
    { "name": "arm", "x": 24, "y": 0, "width": 8, "height": 20, "rotated": true },
    { "name": "head", "x": 32, "y": 0, "width": 16, "height": 16, "frameX": -2, "frameY": -2, "frameWidth": 20, "frameHeight": 20 },
    { "name": "head_alt", "x": 48, "y": 0, "width": 16, "height": 16 },
    { "name": "hat_red", "x": 32, "y": 16, "width": 12, "height": 6 },
    { "name": "hat_blue", "x": 44, "y": 16, "width": 12, "height": 6 }
  ]
}
)";

// The slot has to be called "head", since a skin swap matches slots by name. It lists the mask
// twice because the head of "a" has two displays and either may be chosen when the skin is
// swapped.
constexpr const char* SkeletonB = R"({
  "frameRate": 24, "name": "b", "version": "5.5",
  "armature": [
    {
      "type": "Armature", "name": "hero_skin",
      "bone": [ { "name": "root" }, { "name": "head", "parent": "root" } ],
      "slot": [ { "name": "head", "parent": "head" } ],
      "skin": [ { "name": "", "slot": [ { "name": "head", "display": [ { "name": "mask" }, { "name": "mask" } ] } ] } ]
    }
  ]
}
)";

// The mask fills the page, so its size, the page size here and the size passed to WritePage in
// main are all 16.
constexpr const char* AtlasB = R"({
  "imagePath": "b_tex.png", "name": "b", "width": 16, "height": 16,
  "SubTexture": [ { "name": "mask", "x": 0, "y": 0, "width": 16, "height": 16 } ]
}
)";

// A filled rectangle in page pixels with y down from the top; x + w and y + h are just outside it.
// It has no alpha, because painted pixels are opaque.
struct Block {
  int x, y, w, h;
  uint8_t r, g, b;
};

// Paints the blocks onto a square page and returns whether the PNG was written. Blocks are not
// clipped, so each must lie within the page; where two overlap, the later one wins.
bool WritePage(const std::filesystem::path& path, int size, const std::vector<Block>& blocks) {
  // Zero in all four channels, so whatever no block covers stays transparent.
  std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
  for (const Block& block : blocks) {
    for (int y = block.y; y < block.y + block.h; ++y) {
      for (int x = block.x; x < block.x + block.w; ++x) {
        // Rows follow each other with four bytes a pixel: on a 64 wide page, x 12 in row 1 is
        // pixel 76, at byte 304.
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
  // Passes exactly the text's characters, without a terminating zero.
  return platform::WriteFileAtomic(path, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace

// Exits with 2 for wrong usage, 1 when a file could not be written and 0 when all six are in
// place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: narrio_make_test_armatures OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  // The error_code overload does not throw. The code is not looked at, because a folder that could
  // not be made shows up as a failed write below, and one that already exists is fine.
  std::filesystem::create_directories(out, error);
  // The chain stops at the first failure, so files written before it stay in the folder. The
  // message below names the folder and not the file that failed.
  const bool ok = WriteText(out / "a_ske.json", SkeletonA) && WriteText(out / "a_tex.json", AtlasA) &&
                  WriteText(out / "b_ske.json", SkeletonB) && WriteText(out / "b_tex.json", AtlasB) &&
                  // The body's right half (x 12..24) stays transparent.
                  WritePage(out / "a_tex.png", 64,
                            {{0, 0, 12, 40, 60, 160, 60},
                             {24, 0, 8, 20, 200, 180, 120},
                             {32, 0, 16, 16, 230, 200, 170},
                             {48, 0, 16, 16, 120, 120, 230},
                             {32, 16, 12, 6, 220, 40, 40},
                             {44, 16, 12, 6, 40, 80, 220}}) &&
                  WritePage(out / "b_tex.png", 16, {{0, 0, 16, 16, 250, 220, 40}});
  if (!ok) {
    std::fprintf(stderr, "narrio_make_test_armatures: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
