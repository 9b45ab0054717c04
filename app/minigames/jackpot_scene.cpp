// The machine's layout kinds, and the pictures and sounds it falls back on when the scene names
// none: simple symbols drawn here and short synthesised tones.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/minigames/jackpot.h"
#include "app/minigames/sprite_burst.h"
#include "platform/audio/audio_clip.h"
#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_file.h"
#include "ui/built_in_resource_provider.h"

namespace app {
namespace {

using platform::ui::LayoutBuild;
using platform::ui::LayoutValue;

struct SymbolLook {
  const char* name;
  platform::Color32 color;
  int shape;  // 0 disc, 1 diamond, 2 square, 3 star, 4 heart-ish, 5 ring
};

// Symbols drawn once per process and kept for its life.
std::vector<platform::Sprite> DrawnSymbols() {
  // The returned sprites only point at these textures, so the list must outlive the sprites handed
  // out. Being static, it also spares later calls the drawing.
  static std::vector<std::unique_ptr<platform::Texture2D>> textures;
  static const SymbolLook looks[] = {
      {"cherry", {220, 40, 60, 255}, 0},  {"diamond", {70, 190, 240, 255}, 1}, {"bar", {240, 200, 60, 255}, 2},
      {"star", {250, 230, 90, 255}, 3},   {"seven", {200, 60, 200, 255}, 4},   {"bell", {120, 220, 110, 255}, 5},
  };
  // A later call draws again only if no texture at all could be created; a partial set is kept as
  // it is.
  if (textures.empty()) {
    const int size = 96;
    for (const SymbolLook& look : looks) {
      std::vector<platform::Color32> pixels(static_cast<size_t>(size * size));
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // Pixel centres are mapped to -1..1 on both axes, which keeps the shapes symmetric: with
          // 96 pixels, x = 0 gives about -0.99 and x = 95 about 0.99.
          const float u = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
          const float v = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
          const float r = std::sqrt(u * u + v * v);
          const float a = std::atan2(v, u);
          bool in = false;
          switch (look.shape) {
            case 0: in = r < 0.8f; break;
            case 1: in = std::fabs(u) + std::fabs(v) < 0.9f; break;
            case 2: in = std::fabs(u) < 0.8f && std::fabs(v) < 0.45f; break;
            // The cosine of 2.5 times the angle peaks in size every 72 degrees, which gives five
            // points: the edge lies at 0.85 on a point and at 0.45 midway between two. The jump of
            // atan2 from pi to -pi falls midway between points, where both sides give 0.45, so no
            // seam shows.
            case 3: in = r < 0.45f + 0.4f * std::pow(std::fabs(std::cos(2.5f * a)), 3.0f); break;
            // A wide bar for v above 0.45, joined to a narrow stem that reaches down to v = -0.8.
            case 4: in = std::fabs(u) < 0.7f && v > 0.45f ? true : (std::fabs(u) < 0.25f && v > -0.8f && v <= 0.45f); break;
            default: in = r < 0.85f && r > 0.45f; break;
          }
          platform::Color32 c = in ? look.color : platform::Color32{0, 0, 0, 0};
          // A lighter rim makes the shapes read on any background.
          if (in && r > 0.7f) c = {static_cast<uint8_t>(std::min(255, c.r + 40)), static_cast<uint8_t>(std::min(255, c.g + 40)),
                                   static_cast<uint8_t>(std::min(255, c.b + 40)), 255};
          pixels[static_cast<size_t>(y * size + x)] = c;
        }
      }
      auto texture = platform::Texture2D::Create(size, size, platform::TextureFormat::RGBA32, false, false);
      if (!texture) continue;
      texture->SetName(look.name);
      texture->SetPixels32(pixels);
      texture->Apply(false);
      textures.push_back(std::move(texture));
    }
  }
  std::vector<platform::Sprite> sprites;
  for (const auto& texture : textures) {
    platform::Sprite sprite = platform::ui::SpriteOverTexture(texture.get());
    sprite.pixelsPerUnit = 100.0f;
    sprites.push_back(sprite);
  }
  return sprites;
}

// A short tone for a clip the data folder lacks: a click, a sweep or a few notes by the name.
std::shared_ptr<platform::AudioClip> Synthesised(const std::string& name) {
  const int rate = 22050;
  std::vector<float> samples;
  // Appends one decaying sine, so successive calls sound one after the other. The envelope falls
  // from 1 to exp(-4), about 0.02, over any length, and the phase starts at 0, so notes join with
  // hardly a step.
  const auto note = [&](float hz, float seconds, float volume) {
    const int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / rate;
      const float envelope = std::exp(-4.0f * t / seconds);
      samples.push_back(volume * envelope * std::sin(2.0f * std::numbers::pi_v<float> * hz * t));
    }
  };
  if (name.starts_with("click")) {
    note(name == "click001" ? 1400.0f : name == "click002" ? 1000.0f : 1800.0f, 0.06f, 0.5f);
  } else if (name == "charge001") {
    // A rising sweep in eight steps, 300 to 860 Hz, 0.64 seconds in all.
    for (int i = 0; i < 8; ++i) note(300.0f + 80.0f * i, 0.08f, 0.4f);
  } else if (name == "coins001") {
    for (int i = 0; i < 6; ++i) note(i % 2 ? 2200.0f : 2600.0f, 0.07f, 0.35f);
  } else if (name == "chest001") {
    note(110.0f, 0.3f, 0.6f);
  } else if (name == "win001" || name == "win003") {
    for (float hz : {523.25f, 659.25f, 783.99f, 1046.5f}) note(hz, 0.15f, 0.4f);
  } else {
    // The music: a slow four-note loop.
    for (int bar = 0; bar < 2; ++bar) {
      // Each note is 0.5 * 22050 = 11025 samples, so two bars of four notes make 88200 samples, or
      // 4 seconds. Any name not matched above ends here too.
      for (float hz : {261.63f, 329.63f, 392.0f, 329.63f}) note(hz, 0.5f, 0.15f);
    }
  }
  return platform::AudioClip::FromSamples(name, 1, rate, std::move(samples));
}

// Prefers a wav file from the folder and falls back on a tone. With an empty folder path no file
// is looked for. A missing file falls back silently, while one that is there but cannot be read or
// decoded leaves a warning first.
std::shared_ptr<platform::AudioClip> LoadClip(const std::filesystem::path& dir, const std::string& name) {
  if (!dir.empty()) {
    const std::filesystem::path file = dir / (name + ".wav");
    std::error_code exists;
    if (std::filesystem::exists(file, exists)) {
      if (auto bytes = platform::ReadFile(file)) {
        if (auto clip = platform::AudioClip::Decode(name, *bytes)) return clip;
      }
      platform::Log::Warning("jackpot", "Unreadable sound " + file.string() + "; a tone plays instead");
    }
  }
  return Synthesised(name);
}

}  // namespace

// Registers two layout kinds, each as a list of its keys with their value types and a function
// that adds the component to the object and fills it from the layout node.
void RegisterMinigameKinds() {
  platform::ui::RegisterKind(
      "spriteBurst",
      {{{"sprite", LayoutValue::Text, {}},
        {"count", LayoutValue::Int, {}},
        {"size", LayoutValue::Extent, {}},
        {"upward", LayoutValue::Bool, {}}},
       [](platform::GameObject& object, const nlohmann::json& node, LayoutBuild& build) {
         auto* burst = object.AddComponent<SpriteBurst>();
         if (node.contains("sprite")) burst->sprite = build.FindSprite(node["sprite"].get<std::string>());
         // Each unit becomes a game object on every Play, hence the bounds: 500 gives 200 and -3
         // gives 0.
         burst->count = std::clamp(LayoutBuild::Get(node, "count", 24), 0, 200);
         burst->size = LayoutBuild::Get(node, "size", 36.0f);
         burst->upward = LayoutBuild::Get(node, "upward", true);
       }});
  platform::ui::RegisterKind(
      "jackpot",
      {{{"symbols", LayoutValue::TextList, {}},
        {"names", LayoutValue::TextList, {}},
        {"sounds", LayoutValue::TextList, {}},
        {"soundDir", LayoutValue::Text, {}},
        {"music", LayoutValue::Text, {}}},
       [](platform::GameObject& object, const nlohmann::json& node, LayoutBuild& build) {
         auto* machine = object.AddComponent<Jackpot>();
         std::vector<platform::Sprite> images;
         // The drawn set stands in only when the key is absent; a list that is present but empty
         // yields no images. A symbol that does not resolve is skipped.
         if (node.contains("symbols")) {
           for (const auto& name : node["symbols"]) {
             if (auto sprite = build.FindSprite(name.get<std::string>())) images.push_back(*sprite);
           }
         } else {
           images = DrawnSymbols();
         }
         std::vector<std::string> names;
         if (node.contains("names")) {
           for (const auto& name : node["names"]) names.push_back(name.get<std::string>());
         } else {
           // For the drawn set this gives the names of the look table, such as cherry, because
           // DrawnSymbols set them on the textures.
           for (const platform::Sprite& sprite : images) names.push_back(sprite.texture ? sprite.texture->Name() : "");
         }
         machine->SetSymbols(std::move(images), std::move(names));
         // Stays empty without soundDir, which makes LoadClip go straight to tones.
         std::filesystem::path dir;
         if (node.contains("soundDir")) dir = ui::BuiltInResourceProvider::DefaultRoot() / node["soundDir"].get<std::string>();
         std::vector<std::shared_ptr<platform::AudioClip>> clips;
         if (node.contains("sounds")) {
           for (const auto& name : node["sounds"]) {
             if (auto clip = LoadClip(dir, name.get<std::string>())) clips.push_back(std::move(clip));
           }
         }
         // Stays null when the layout names no music; the synthesised loop is not put in its
         // place.
         std::shared_ptr<platform::AudioClip> music;
         if (node.contains("music")) music = LoadClip(dir, node["music"].get<std::string>());
         machine->SetClips(std::move(clips), std::move(music));
       }});
}

}  // namespace app
