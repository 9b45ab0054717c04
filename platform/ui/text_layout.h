#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/graphics_types.h"

namespace platform::ui {

struct FontFamily;

enum class TextAnchor : uint8_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// Limits that keep text from outside (story texts, language tables) within bounds.
struct TextLimits {
  static constexpr int MaxFontSize = 512;
  static constexpr int MaxTagDepth = 32;
  static constexpr size_t MaxGlyphs = 32768;
};

// Style of one code point after markup.
struct TextStyle {
  Color color = Color::White();
  float size = 0.0f;
  bool bold = false;
  bool italic = false;
};

// Markup read into plain code points with a style each. Tags: <color=#RRGGBB>, <color=#RRGGBBAA>,
// <color=name>, <size=n>, <b>, <i> and their closing forms; anything else, a closing tag with
// nothing open, or a tag deeper than MaxTagDepth stays as typed. Sizes are clamped to
// 1..MaxFontSize (`clamped` tells); text past MaxGlyphs code points is cut (`cut` tells).
struct MarkupText {
  std::u32string text;
  std::vector<TextStyle> styles;
  bool clamped = false;
  bool cut = false;
};
MarkupText ParseMarkup(std::string_view utf8, const TextStyle& base, bool richText);

struct TextSettings {
  const FontFamily* family = nullptr;
  float fontSize = 14.0f;
  Color color = Color::White();
  bool bold = false;
  bool italic = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1.0f;
  bool richText = true;
  // Pixels per layout unit: glyphs are drawn at the size they cover on screen.
  float pixelScale = 1.0f;
  // <size> tags above it are drawn at it (0: no cap): a label shrinks a tag that would push
  // the text out of its rectangle.
  float maxTagSize = 0.0f;
};

// A glyph set in place: the box in layout units (origin at the rectangle's lower left for
// Layout, at the first baseline's start for LayoutLine), its atlas rectangle in texels, and the
// code point it came from.
struct PlacedGlyph {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  int atlasX = 0, atlasY = 0, atlasWidth = 0, atlasHeight = 0;
  Color color;
  uint32_t source = 0;
  bool colour = false;  // a colour glyph: its atlas rectangle is in the colour texture
};

struct TextLine {
  uint32_t firstSource = 0;  // code point index where it starts
  float width = 0.0f;
  float height = 0.0f;
  float baseline = 0.0f;  // from the rectangle's lower left
};

struct TextLayoutResult {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;
  float width = 0.0f;   // widest line
  float height = 0.0f;  // all lines
  float fontSize = 0.0f;  // the size used (best fit may lower it)
  uint64_t atlasGeneration = 0;
};

// Texture coordinates of a placed glyph in the atlas as it is now: in the coverage texture, or
// for a colour glyph in the colour texture with u shifted by 2 (the text shader reads it there).
Rect GlyphUvRect(const PlacedGlyph& glyph);
// The vertex colour of a placed glyph: a colour glyph keeps its own colours, only the alpha.
Color GlyphVertexColor(const PlacedGlyph& glyph);

// Shapes (HarfBuzz, per-code-point font fallback), breaks (ICU plus the line-start table) and
// places text in a rectangle of `size` layout units. With rasterise the glyphs get atlas places;
// without, only the measures are filled (for preferred sizes and best fit).
TextLayoutResult LayoutText(const MarkupText& text, const TextSettings& settings, glm::vec2 size, bool rasterise);

// The largest whole size in [minSize, maxSize] at which the text fits `size` (minSize when none).
float BestFitSize(const MarkupText& text, TextSettings settings, glm::vec2 size, int minSize, int maxSize);

// Advance of one code point at `fontSize` in layout units, through the family's fallback.
float CharacterAdvance(const FontFamily& family, char32_t c, float fontSize, bool bold = false);

// Code points from UTF-8 (malformed bytes become U+FFFD).
std::u32string DecodeUtf8(std::string_view text);

}  // namespace platform::ui
