// Writes the sample scene (data/sample): the scene data file, its JSON source (records as
// objects with "$type" first, then their members as the file names them) and its images.
// usage: narrio_make_sample_scene OUT_DIR
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene_data.h"
#include "platform/file_io.h"
#include "platform/png_writer.h"
#include "scene/scene_records.h"
#include "storage/binary_serializer.h"
#include "storage/value.h"

namespace {

using scene::DescriptionPtr;

// Sets only what the images have in common. Callers change the returned description for a blend
// mode or a colour, and fields left alone keep the defaults of the description.
std::shared_ptr<scene::ImageNode::Description> Image(std::string id, std::string path, std::string layer, float x,
                                                     float y, float w, float h) {
  auto image = std::make_shared<scene::ImageNode::Description>();
  image->id = std::move(id);
  image->path = std::move(path);
  image->layer = std::move(layer);
  image->x = x;
  image->y = y;
  image->w = w;
  image->h = h;
  return image;
}

// Builds the whole scene in memory. It stores paths only: main writes the three PNG files named
// here, while the skeleton, particle and armature files have to come from elsewhere.
engine::Scene2DData SampleScene() {
  engine::Scene2DData data;
  data.width = 1280;
  data.height = 720;
  auto back = std::make_shared<scene::LayerDescription>();
  back->name = "back";
  back->influence = 0.5f;
  auto front = std::make_shared<scene::LayerDescription>();
  front->name = "front";
  data.layers = {back, front};

  auto glow = Image("glow", "glow.png", "back", 880, 80, 240, 240);
  glow->blendMode = 8;  // LinearDodge

  // Both moods use the same rectangle and no image path, so switching between them changes only
  // the colour.
  auto happy = Image("hero_smile", "", "front", 110, 250, 100, 20);
  happy->r = 0.1f;
  happy->g = 0.8f;
  happy->b = 0.2f;
  auto sad = Image("hero_frown", "", "front", 110, 250, 100, 20);
  sad->r = 0.2f;
  sad->g = 0.2f;
  sad->b = 0.9f;
  auto mood = std::make_shared<scene::VariantsNode::Description>();
  mood->id = "hero_mood";
  mood->name = "mood";
  // The keys are values of the variable "mood": with mood = "sad" the hero_frown image is chosen,
  // and a value that is not a key chooses neither.
  mood->values["happy"] = happy;
  mood->values["sad"] = sad;
  auto head = std::make_shared<scene::AnchorNode::Description>();
  head->id = "hero_head";
  head->layer = "front";
  head->x = 160;
  head->y = 300;
  auto hero = std::make_shared<scene::TransformNode::Description>();
  hero->id = "hero";
  hero->x = 200;
  hero->y = 100;
  // Body, mood and anchor are children of one transform, so they share the position set on the
  // hero.
  hero->children = {Image("hero_body", "hero.png", "front", 0, 0, 320, 320), mood, head};

  auto sign = Image("sign", "", "front", 860, 480, 300, 140);
  sign->r = 1.0f;
  sign->g = 0.9f;
  sign->b = 0.2f;

  auto skeleton = std::make_shared<scene::SpineNode::Description>();
  skeleton->id = "walker_skeleton";
  skeleton->path = "spine/hero.json";
  skeleton->atlasPath = "spine/hero.atlas";
  skeleton->layer = "front";
  skeleton->skin = "red";
  skeleton->animation = "walk";
  auto walker = std::make_shared<scene::TransformNode::Description>();
  walker->id = "walker";
  walker->x = 700;
  walker->y = 120;
  walker->scale = 2.5f;
  walker->children = {skeleton};

  auto sparkles = std::make_shared<scene::ParticlesNode::Description>();
  sparkles->id = "sparkles";
  sparkles->path = "particles/sparkle.json";
  sparkles->atlasPath = "particles/sparkle_atlas.json";
  sparkles->emitter = "sparkle";
  sparkles->layer = "front";
  sparkles->x = 1010;
  sparkles->y = 380;
  sparkles->scale = 1.5f;

  auto armature = std::make_shared<scene::DragonbonesNode::Description>();
  armature->id = "waver_armature";
  armature->path = "dragonbones/a_ske.json";
  armature->layer = "front";
  armature->animation = "idle";
  // The list is optional and starts out absent, so it must be created before anything is pushed
  // through the arrow operator.
  armature->interactions.emplace();
  armature->interactions->push_back({});
  armature->interactions->back().bone = "arm";
  armature->interactions->back().limitX = 8.0f;
  armature->interactions->back().limitY = 8.0f;
  armature->interactions->back().interactRadius = 20.0f;
  auto waver = std::make_shared<scene::TransformNode::Description>();
  waver->id = "waver";
  waver->x = 100;
  waver->y = 80;
  waver->scale = 3.0f;
  waver->children = {armature};

  // The sky covers exactly the width and height given to the scene above; change them together.
  data.descriptions = {Image("sky", "sky.png", "back", 0, 0, 1280, 720), glow, hero, sign, walker, sparkles, waver};
  return data;
}

// A disc of `rgb` on transparent, with a soft edge; `solid` fills it instead.
std::vector<uint8_t> Picture(int size, uint8_t r, uint8_t g, uint8_t b, bool solid, bool fade) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size * size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Measures from the pixel centre, so the picture is symmetric: with size 32 the first column
      // lies at 0.5 / 32 - 0.5 = -0.484 and the last at +0.484.
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 0.5f;
      // Doubled so that 1 is the circle touching the sides; corners lie beyond it, about 1.37 for
      // size 32.
      const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
      // The outer tenth of the radius is the soft edge: d = 0.95 gives an alpha of about one half.
      float alpha = solid ? 1.0f : (d < 0.9f ? 1.0f : d < 1.0f ? (1.0f - d) * 10.0f : 0.0f);
      // For example d = 0.25 gives 0.75, stored below as 191.
      if (fade) alpha = d < 1.0f ? 1.0f - d : 0.0f;
      uint8_t* p = &rgba[static_cast<size_t>(y * size + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
    }
  }
  return rgba;
}

void Escape(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters and the terminator need seven bytes. The unsigned test above keeps bytes
      // from 0x80 up out of this branch where char is signed.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Writes one value and recurses into lists and maps. The caller has already placed the indent or
// the key before it, so only inner lines and the closing bracket are indented here, at depth + 1
// and depth. A value of none of the handled kinds becomes null.
void Json(std::string& out, const storage::Value& value, int depth) {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  const std::string close(static_cast<size_t>(depth) * 2, ' ');
  if (const int32_t* i = value.AsInt()) {
    out += std::to_string(*i);
  } else if (const float* f = value.AsFloat()) {
    char buffer[32];
    // Gives the shortest digits that read back as the same float. No terminator is written, so the
    // string is cut at `end`.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *f);
    std::string text(buffer, end);
    // Keeps whole floats apart from integers in the text: 3 is written as 3.0, while a form with a
    // point or an exponent stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out += text;
  } else if (const std::string* s = value.AsString()) {
    Escape(out, *s);
  } else if (const auto* list = value.AsList()) {
    if (list->empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (size_t k = 0; k < list->size(); ++k) {
      out += indent;
      Json(out, (*list)[k], depth + 1);
      out += k + 1 < list->size() ? ",\n" : "\n";
    }
    out += close + "]";
  } else if (const auto* map = value.AsMap()) {
    if (map->empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (size_t k = 0; k < map->size(); ++k) {
      out += indent;
      const storage::Value& key = (*map)[k].first;
      Escape(out, key.AsString() ? *key.AsString() : std::string());
      out += ": ";
      Json(out, (*map)[k].second, depth + 1);
      out += k + 1 < map->size() ? ",\n" : "\n";
    }
    out += close + "}";
  } else {
    out += "null";
  }
}

// A view, not a copy: the string must outlive the span and stay unchanged while it is in use.
std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text.data(), text.size())); }

}  // namespace

// The JSON is made from the serialized bytes read back, not from the descriptions, so both files
// show the same data. Returns 2 for wrong usage, 1 when serializing, reading back or writing
// fails, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: narrio_make_sample_scene OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Comes before the serializer meets any scene record.
  scene::RegisterSceneRecords();
  const auto bytes = storage::BinarySerializer::Serialize(SampleScene());
  if (!bytes) return 1;
  // Without a type argument the result is a generic value tree, which is what Json walks.
  const auto tree = storage::BinarySerializer::Deserialize(*bytes);
  if (!tree) return 1;
  std::string json;
  Json(json, *tree, 0);
  json += '\n';
  constexpr int Size = 32;
  // The chain stops at the first failed write: later files are not attempted and those already
  // written stay.
  const bool written = platform::WriteFileAtomic(out / "scene.bytes", *bytes) &&
                       platform::WriteFileAtomic(out / "scene.json", Bytes(json)) &&
                       platform::WritePng(out / "sky.png", 4, 4, Picture(4, 60, 110, 200, true, false)) &&
                       platform::WritePng(out / "hero.png", Size, Size, Picture(Size, 230, 120, 40, false, false)) &&
                       platform::WritePng(out / "glow.png", Size, Size, Picture(Size, 255, 220, 160, false, true));
  if (!written) {
    std::fprintf(stderr, "narrio_make_sample_scene: cannot write to %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}
