#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {

struct FontFamily;

// Text in a rectangle: markup (<color>, <size>, <b>, <i>), a font family from the library,
// alignment, wrapping at the rectangle's width, line spacing, best fit between two sizes.
// Glyphs are drawn at the pixels they cover on screen, from the shared glyph atlas. Queries
// (sizes, glyph places) lay the text out at once, so they are right straight after SetText.
class Label : public Graphic, public LayoutSource {
 public:
  void Awake() override;

  const std::string& Text() const { return _text; }
  void SetText(std::string text);
  // Draws only the glyphs of the first `count` code points (negative: all), while the layout stays
  // that of the whole text: typing reveals a laid-out line without laying it out again. SetText
  // shows all again.
  void ShowCodePoints(int32_t count);
  int32_t ShownCodePoints() const { return _shown; }
  // A family name of the font library; empty: the default family.
  const std::string& Font() const { return _font; }
  void SetFont(std::string family);
  // Clamped to 1..TextLimits::MaxFontSize, with a warning.
  float FontSize() const { return _fontSize; }
  void SetFontSize(float size);
  TextAnchor Alignment() const { return _alignment; }
  void SetAlignment(TextAnchor alignment);
  bool Wrap() const { return _wrap; }
  void SetWrap(bool wrap);
  float LineSpacing() const { return _lineSpacing; }
  void SetLineSpacing(float spacing);
  bool RichText() const { return _richText; }
  void SetRichText(bool rich);
  void SetBold(bool bold);
  void SetItalic(bool italic);
  bool BestFit() const { return _bestFit; }
  int MinSize() const { return _minSize; }
  int MaxSize() const { return _maxSize; }
  void SetBestFit(bool bestFit, int minSize = 10, int maxSize = 40);

  // The text laid out in the current rectangle (glyph boxes relative to its lower left).
  const TextLayoutResult& Layout();
  // The size best fit chose, else the font size.
  float UsedFontSize() { return Layout().fontSize; }
  // Unwrapped width, and height at the given width (negative: the current one).
  float PreferredWidth() override;
  float PreferredHeight(float width) override;
  float PreferredHeight() { return PreferredHeight(-1.0f); }
  // How far the pen moves for one code point at the font size, through the fallback.
  float CharacterAdvance(char32_t c);
  // Pixels per unit of the canvas above (1 without one).
  float PixelScale() const;
  const FontFamily* Family() const;

  void Populate(std::vector<UiVertex>& quads) override;
  Texture* MainTexture() const override;

 protected:
  const std::shared_ptr<Material>& DefaultMaterial() const override { return UiShaders::TextMaterial(); }

 private:
  void TextChanged();
  TextSettings Settings() const { return Settings(PixelScale()); }
  TextSettings Settings(float pixelScale) const;
  float TagSizeCap(const TextSettings& settings, glm::vec2 size) const;

  std::string _text;
  std::string _font;
  float _fontSize = 14.0f;
  TextAnchor _alignment = TextAnchor::UpperLeft;
  bool _wrap = true;
  float _lineSpacing = 1.0f;
  bool _richText = true;
  bool _bold = false;
  bool _italic = false;
  int32_t _shown = -1;
  bool _bestFit = false;
  int _minSize = 10;
  int _maxSize = 40;

  MarkupText _markup;
  bool _markupDirty = true;
  bool _warnedClamp = false;
  bool _warnedCut = false;
  Color _markupColor;
  TextLayoutResult _layout;
  bool _layoutValid = false;
  glm::vec2 _layoutSize{-1.0f};
  float _layoutScale = 0.0f;
  uint64_t _layoutAtlas = 0;
  // Preferred sizes, asked every frame by stacks: kept until the text or a setting changes.
  float _preferredWidth = 0.0f;
  bool _preferredWidthValid = false;
  float _preferredScale = 0.0f;
  float _preferredHeight = 0.0f;
  float _preferredHeightWidth = -1.0f;
  float _preferredHeightScale = 0.0f;
};

// Where a text mesh's block sits relative to its object's origin.
enum class TextMeshAnchor : uint8_t { UpperLeft, UpperRight, LowerLeft, LowerRight };

// One line (or lines split by "\n") of text drawn as a mesh in its object's layer, outside any
// canvas: the text at `pixelSize` pixels, `unitsPerPixel` local units per pixel, its block's
// corner `anchor` at the object's origin. The same shaping, fallback, atlas and markup limits
// as labels. World bounds come from Renderer::GetBounds.
class TextMesh final : public Renderer {
 public:
  void Awake() override;

  const std::string& Text() const { return _text; }
  void SetText(std::string text);
  void SetFont(std::string family);
  int PixelSize() const { return _pixelSize; }
  void SetPixelSize(int pixels);
  float UnitsPerPixel() const { return _unitsPerPixel; }
  void SetUnitsPerPixel(float units);
  TextMeshAnchor Anchor() const { return _anchor; }
  void SetAnchor(TextMeshAnchor anchor);
  Color GetColor() const { return _color; }
  void SetColor(Color color);
  void SetRichText(bool rich);
  // The block's size in local units.
  glm::vec2 Size();

  Mesh* RenderMesh() override;
  const PropertySheet* DrawProperties() override;

 private:
  void Build();

  std::string _text;
  std::string _font;
  int _pixelSize = 32;
  float _unitsPerPixel = 1.0f;
  TextMeshAnchor _anchor = TextMeshAnchor::UpperLeft;
  Color _color = Color::White();
  bool _richText = true;
  bool _dirty = true;
  uint64_t _builtAtlas = 0;
  glm::vec2 _size{0.0f};
  std::unique_ptr<Mesh> _mesh;
  PropertySheet _drawSheet;
};

}  // namespace platform::ui
