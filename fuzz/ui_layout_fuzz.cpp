// Layout files and text from outside. The first byte chooses: even, the bytes are a layout file,
// read and, when it reads, built (every sprite a white one) and laid out for a frame; odd, the
// next bytes give a width and a size and the rest is marked-up text shaped, broken and placed.
// Either may refuse the input with an error, and nothing else may happen; glyphs and the atlas
// stay within their bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/text_layout.h"
#include "platform/world.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (platform::Log::SetMinimumLevel(platform::Log::Level::Error), true);
  (void)quiet;
  if (size < 1) return 0;
  using namespace platform::ui;
  if ((data[0] & 1) == 0) {
    const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    auto file = LayoutFile::Parse(json, "fuzz.json", error);
    if (!file) {
      Check(!error.empty(), "a refused file without an error");
      return 0;
    }
    platform::World world;
    const SpriteSource white = [](std::string_view, std::string&) {
      return std::optional<platform::Sprite>(SpriteOverTexture(platform::Texture2D::WhiteTexture()));
    };
    platform::GameObject* root = file->Instantiate(world, nullptr, white, error);
    if (!root) {
      Check(!error.empty(), "a failed build without an error");
      return 0;
    }
    world.Step(1.0 / 30.0);
    return 0;
  }
  if (size < 4) return 0;
  const float width = static_cast<float>(data[1] | (data[2] << 8)) / 16.0f;
  TextSettings settings;
  settings.family = FontLibrary::Instance().DefaultFamily();
  settings.fontSize = 1.0f + static_cast<float>(data[3] % 64);
  settings.wrap = (data[3] & 0x40) == 0;
  settings.alignment = static_cast<TextAnchor>(data[1] % 9);
  const MarkupText text =
      ParseMarkup(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4), {}, true);
  Check(text.text.size() <= TextLimits::MaxGlyphs, "more code points than the cap");
  const TextLayoutResult layout = LayoutText(text, settings, {width, 100.0f}, true);
  Check(layout.glyphs.size() <= text.text.size() * 4 + 4, "more glyphs than text");
  Check(GlyphAtlas::Instance().Bytes() <= GlyphAtlas::Instance().MaxBytes(), "the atlas outgrew its bound");
  return 0;
}
