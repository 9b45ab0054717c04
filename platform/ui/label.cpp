/*
 * Turns marked-up text into glyph quads for a canvas, or into a mesh for text drawn outside one.
 * Setters store their value and mark the cached result stale; parsing and layout wait until a
 * size, a layout or the drawing is asked for. Both classes take glyphs from the one shared atlas
 * and remember the atlas generation they were laid out against, so a change of generation makes
 * them lay out again even when nothing about the text has changed. Colour glyphs sit in a second
 * atlas texture, which is bound to the shared text material just before drawing data is handed
 * out.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/material.h"
#include "platform/shader_property.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
namespace {

// An unknown family is logged through ErrorOnce and replaced by the default one, so a wrong name
// still gives text. The default is passed on unchecked, and CharacterAdvance allows for a null
// family.
const FontFamily* ResolveFamily(const std::string& name) {
  std::string error;
  if (const FontFamily* family = FontLibrary::Instance().Family(name, &error)) return family;
  Log::ErrorOnce("ui", "Font: " + error + "; using the default family");
  return FontLibrary::Instance().DefaultFamily();
}

// Label passes a filtered copy of the flags to avoid repeats; TextMesh passes its markup as parsed
// and so warns at each build that breaks a limit.
void WarnLimits(const MarkupText& markup) {
  if (markup.clamped) Log::Warning("ui", "Text: a <size> tag outside 1.." + std::to_string(TextLimits::MaxFontSize) + " was clamped");
  if (markup.cut) Log::Warning("ui", "Text: cut after " + std::to_string(TextLimits::MaxGlyphs) + " characters");
}

// The largest size any <size> tag asks for (0 without one).
float LargestTagSize(const MarkupText& markup) {
  // Styles without a size tag count as 0 here, so 0 tells TagSizeCap that there is nothing to
  // bring down.
  float largest = 0.0f;
  for (const TextStyle& style : markup.styles) largest = std::max(largest, style.size);
  return largest;
}

float ClampSize(float size) {
  // Tested before the clamp because std::clamp hands NaN back unchanged: its comparisons are false
  // for NaN. Infinities also end up as 14 rather than at the nearest limit.
  if (!std::isfinite(size)) {
    Log::Warning("ui", "Text: a font size that is not a number; 14 used");
    return 14.0f;
  }
  const float clamped = std::clamp(size, 1.0f, static_cast<float>(TextLimits::MaxFontSize));
  if (clamped != size) Log::Warning("ui", "Text: font size " + std::to_string(size) + " clamped");
  return clamped;
}

}  // namespace

void Label::Awake() {
  Graphic::Awake();
  UiShaders::RegisterAll();
}

// Common end of the setters that can change the layout. The layout mark on the rectangle above
// lets stacks and fitted parents measure again; without an owner there is no rectangle to tell.
void Label::TextChanged() {
  _markupDirty = true;
  _layoutValid = false;
  _preferredWidthValid = false;
  _preferredHeightWidth = -1.0f;
  SetDirty();
  if (Owner()) {
    if (RectTransform* rect = RectAbove(Owner())) rect->MarkLayout();
  }
}

void Label::SetText(std::string text) {
  // Comes before the comparison below, so setting the same text again still ends a partial reveal.
  if (_shown >= 0) {
    _shown = -1;
    SetDirty();
  }
  if (text == _text && !_markupDirty) return;
  _text = std::move(text);
  TextChanged();
}

void Label::ShowCodePoints(int32_t count) {
  // Negative counts are folded into -1, so that -5 after -1 is seen as no change. The layout stays
  // valid and only the drawing is marked.
  if (count < 0) count = -1;
  if (count == _shown) return;
  _shown = count;
  SetDirty();
}

void Label::SetFont(std::string family) {
  _font = std::move(family);
  TextChanged();
}

void Label::SetFontSize(float size) {
  _fontSize = ClampSize(size);
  TextChanged();
}

void Label::SetAlignment(TextAnchor alignment) {
  _alignment = alignment;
  TextChanged();
}

void Label::SetWrap(bool wrap) {
  _wrap = wrap;
  TextChanged();
}

void Label::SetLineSpacing(float spacing) {
  _lineSpacing = std::isfinite(spacing) ? std::clamp(spacing, 0.0f, 16.0f) : 1.0f;
  TextChanged();
}

void Label::SetRichText(bool rich) {
  _richText = rich;
  TextChanged();
}

void Label::SetBold(bool bold) {
  _bold = bold;
  TextChanged();
}

void Label::SetItalic(bool italic) {
  _italic = italic;
  TextChanged();
}

void Label::SetBestFit(bool bestFit, int minSize, int maxSize) {
  _bestFit = bestFit;
  // The minimum is settled first and then bounds the maximum, which keeps the range valid: minSize
  // 0 with maxSize -5 gives 1 and 1.
  _minSize = std::clamp(minSize, 1, TextLimits::MaxFontSize);
  _maxSize = std::clamp(maxSize, _minSize, TextLimits::MaxFontSize);
  TextChanged();
}

const FontFamily* Label::Family() const { return ResolveFamily(_font); }

float Label::PixelScale() const {
  // The search starts at the label's own object and climbs, so the nearest canvas decides the
  // scale.
  for (GameObject* object = Owner(); object; object = object->Parent()) {
    if (const auto* canvas = object->GetComponent<Canvas>()) return canvas->ScaleFactor();
  }
  return 1.0f;
}

// Leaves maxTagSize at its default. Layout fills it in afterwards, and with best fit also replaces
// the font size.
TextSettings Label::Settings(float pixelScale) const {
  TextSettings settings;
  settings.family = Family();
  settings.fontSize = _fontSize;
  settings.color = _color;
  settings.bold = _bold;
  settings.italic = _italic;
  settings.alignment = _alignment;
  settings.wrap = _wrap;
  settings.lineSpacing = _lineSpacing;
  settings.richText = _richText;
  settings.pixelScale = pixelScale;
  return settings;
}

const TextLayoutResult& Label::Layout() {
  // The colour is set in Graphic, which does not pass through TextChanged, yet it is baked into
  // the parsed styles; comparing it here is what makes a new colour parse again.
  if (_markupDirty || _markupColor != _color) {
    _markupColor = _color;
    TextStyle base;
    base.color = _color;
    _markup = ParseMarkup(_text, base, _richText);
    // Typing sets a longer piece of the same text every character: the warning is said once,
    // until a text comes within the limits again.
    MarkupText limits;
    limits.clamped = _markup.clamped && !_warnedClamp;
    limits.cut = _markup.cut && !_warnedCut;
    WarnLimits(limits);
    _warnedClamp = _markup.clamped;
    _warnedCut = _markup.cut;
    _markupDirty = false;
    _layoutValid = false;
  }
  // Size, scale and atlas generation are compared at each call, because they can change without
  // any setter of the label being called.
  const glm::vec2 size = GetRectTransform()->Size();
  const float scale = PixelScale();
  if (_layoutValid && size == _layoutSize && scale == _layoutScale &&
      _layoutAtlas == GlyphAtlas::Instance().Generation()) {
    return _layout;
  }
  TextSettings settings = Settings(scale);
  // Best fit has to come first: TagSizeCap compares the tags with the font size that will really
  // be used.
  if (_bestFit) settings.fontSize = BestFitSize(_markup, settings, size, _minSize, _maxSize);
  settings.maxTagSize = TagSizeCap(settings, size);
  _layout = LayoutText(_markup, settings, size, true);
  _layoutValid = true;
  _layoutSize = size;
  _layoutScale = scale;
  _layoutAtlas = _layout.atlasGeneration;
  return _layout;
}

float Label::TagSizeCap(const TextSettings& settings, glm::vec2 size) const {
  // A tag larger than the text around it that pushes lines out of the rectangle is brought down
  // to the largest size at which the text fits (never below the label's own size), so that the
  // rest of the text stays in view.
  const float largest = LargestTagSize(_markup);
  // Zero means no cap. A rectangle without height sets no limit either.
  if (largest <= settings.fontSize || size.y <= 0.0f) return 0.0f;
  const auto fits = [&](float cap) {
    TextSettings trial = settings;
    trial.maxTagSize = cap;
    return LayoutText(_markup, trial, size, false).height <= size.y + 0.01f;
  };
  if (fits(0.0f)) return 0.0f;
  float lo = std::floor(settings.fontSize);
  float hi = std::floor(largest);
  if (!fits(lo)) return std::max(lo, 1.0f);
  // Halves the range while lo fits and hi is taken not to. With size 14 and a tag of 40 the first
  // trial is 27; if it fits, the next is 33. It ends when the two are 1 apart.
  while (hi - lo > 1.0f) {
    const float mid = std::floor((lo + hi) / 2.0f);
    (fits(mid) ? lo : hi) = mid;
  }
  // At least 1, since 0 would be read as no cap.
  return std::max(lo, 1.0f);
}

float Label::PreferredWidth() {
  // Called for its parsing, so that _markup matches the current text; the measuring below is a
  // separate layout without wrapping.
  Layout();
  TextSettings settings = Settings();
  settings.wrap = false;
  return LayoutText(_markup, settings, {0.0f, 0.0f}, false).width;
}

float Label::PreferredHeight(float width) {
  Layout();
  if (width < 0.0f) width = GetRectTransform()->Size().x;
  return LayoutText(_markup, Settings(), {width, 0.0f}, false).height;
}

float Label::CharacterAdvance(char32_t c) {
  const FontFamily* family = Family();
  return family ? ui::CharacterAdvance(*family, c, _fontSize, _bold) : 0.0f;
}

namespace {
// The text material reads colour glyphs from the colour atlas as last uploaded.
void BindColourGlyphs() {
  // A colour atlas of zero width has nothing to bind. The material is shared, so its texture is
  // set only when it differs.
  GlyphAtlas& atlas = GlyphAtlas::Instance();
  if (atlas.ColourWidth() == 0) return;
  static const PropertyId id = ShaderPropertyId("_ColourTex");
  Texture2D* texture = atlas.ColourTexture();
  const std::shared_ptr<Material>& material = UiShaders::TextMaterial();
  if (material->GetTexture(id) != texture) material->SetTexture(id, texture);
}
}  // namespace

Texture* Label::MainTexture() const {
  BindColourGlyphs();
  return GlyphAtlas::Instance().Texture();
}

void Label::Populate(std::vector<UiVertex>& quads) {
  // Must run before _layoutSize is read below, as it refreshes it.
  const TextLayoutResult& layout = Layout();
  // The rectangle as just measured by Layout, without walking up the parents again.
  const glm::vec2 pivot = GetRectTransform()->Pivot();
  // The rectangle's origin is its pivot: 200 x 50 with pivot (0.5, 0.5) starts at (-100, -25).
  // Glyph boxes count from the lower left, hence the added r.x and r.y.
  const platform::Rect r{-pivot.x * _layoutSize.x, -pivot.y * _layoutSize.y, _layoutSize.x, _layoutSize.y};
  quads.reserve(quads.size() + layout.glyphs.size() * 4);
  for (const PlacedGlyph& g : layout.glyphs) {
    if (g.color.a <= 0.0f) continue;  // hidden text keeps its place but draws nothing
    // Glyphs not shown yet go in transparent, so the canvas has room for the whole line.
    Color color = GlyphVertexColor(g);
    // With _shown at 3, glyphs from code points 0, 1 and 2 keep their alpha and the rest get 0.
    if (_shown >= 0 && g.source >= static_cast<uint32_t>(_shown)) color.a = 0.0f;
    AddQuad(quads, {r.x + g.x0, r.y + g.y0, g.x1 - g.x0, g.y1 - g.y0}, GlyphUvRect(g), color);
  }
}

// ---- TextMesh

void TextMesh::Awake() {
  UiShaders::RegisterAll();
  // A material that was assigned earlier is kept.
  if (!SharedMaterial()) SetSharedMaterial(UiShaders::TextMaterial());
}

void TextMesh::SetText(std::string text) {
  _text = std::move(text);
  _dirty = true;
}
void TextMesh::SetFont(std::string family) {
  _font = std::move(family);
  _dirty = true;
}
void TextMesh::SetPixelSize(int pixels) {
  _pixelSize = std::clamp(pixels, 1, TextLimits::MaxFontSize);
  if (_pixelSize != pixels) Log::Warning("ui", "Text mesh: pixel size " + std::to_string(pixels) + " clamped");
  _dirty = true;
}
void TextMesh::SetUnitsPerPixel(float units) {
  _unitsPerPixel = std::isfinite(units) && units > 0.0f ? units : 1.0f;
  _dirty = true;
}
void TextMesh::SetAnchor(TextMeshAnchor anchor) {
  _anchor = anchor;
  _dirty = true;
}
void TextMesh::SetColor(Color color) {
  _color = color;
  _dirty = true;
}
void TextMesh::SetRichText(bool rich) {
  _richText = rich;
  _dirty = true;
}

glm::vec2 TextMesh::Size() {
  if (_dirty || _builtAtlas != GlyphAtlas::Instance().Generation()) Build();
  return _size;
}

// Rebuilds the whole mesh from text and settings. The Mesh object is made once and refilled, so
// the pointer RenderMesh returns stays the same.
void TextMesh::Build() {
  if (!_mesh) {
    _mesh = std::make_unique<Mesh>();
    _mesh->MarkDynamic();
  }
  TextStyle base;
  base.color = _color;
  const MarkupText markup = ParseMarkup(_text, base, _richText);
  WarnLimits(markup);
  TextSettings settings;
  settings.family = ResolveFamily(_font);
  settings.fontSize = static_cast<float>(_pixelSize);
  settings.wrap = false;
  settings.richText = _richText;
  settings.pixelScale = 1.0f;
  // The layout rectangle has zero size, so the alignment alone decides on which side of the origin
  // the block lies.
  switch (_anchor) {
    case TextMeshAnchor::UpperLeft: settings.alignment = TextAnchor::UpperLeft; break;
    case TextMeshAnchor::UpperRight: settings.alignment = TextAnchor::UpperRight; break;
    case TextMeshAnchor::LowerLeft: settings.alignment = TextAnchor::LowerLeft; break;
    case TextMeshAnchor::LowerRight: settings.alignment = TextAnchor::LowerRight; break;
  }
  const TextLayoutResult layout = LayoutText(markup, settings, {0.0f, 0.0f}, true);
  std::vector<glm::vec3> positions;
  std::vector<glm::vec2> uvs;
  std::vector<Color> colors;
  std::vector<uint16_t> indices;
  const float k = _unitsPerPixel;
  for (const PlacedGlyph& g : layout.glyphs) {
    // Indices are 16 bits wide. 16383 glyphs take 65532 vertices; one more would need 65536, so
    // further glyphs are left out.
    if (g.color.a <= 0.0f || positions.size() + 4 > 65535) continue;
    const auto base16 = static_cast<uint16_t>(positions.size());
    positions.insert(positions.end(), {{g.x0 * k, g.y0 * k, 0.0f}, {g.x0 * k, g.y1 * k, 0.0f},
                                       {g.x1 * k, g.y1 * k, 0.0f}, {g.x1 * k, g.y0 * k, 0.0f}});
    const GlyphAtlas& atlas = GlyphAtlas::Instance();
    const int width = g.colour ? atlas.ColourWidth() : atlas.Width();
    const int height = g.colour ? atlas.ColourHeight() : atlas.Height();
    const float aw = width > 0 ? static_cast<float>(width) : 1.0f;
    const float ah = height > 0 ? static_cast<float>(height) : 1.0f;
    // Colour glyphs have u raised by 2, which puts them in 2..3, apart from the 0..1 of the
    // coverage atlas: x 64 in a width of 256 becomes 2.25.
    const float shift = g.colour ? 2.0f : 0.0f;
    const float u0 = static_cast<float>(g.atlasX) / aw + shift;
    const float v0 = static_cast<float>(g.atlasY) / ah;
    const float u1 = static_cast<float>(g.atlasX + g.atlasWidth) / aw + shift;
    const float v1 = static_cast<float>(g.atlasY + g.atlasHeight) / ah;
    // Same corner order as the positions above; the two must change together.
    uvs.insert(uvs.end(), {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    const Color color = GlyphVertexColor(g);
    colors.insert(colors.end(), {color, color, color, color});
    // Two triangles over the four corners; the second glyph, with base 4, gives 4, 5, 6 and 4, 6,
    // 7.
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base16 + i));
  }
  _mesh->Clear();
  _mesh->SetVertices(positions);
  _mesh->SetUVs(uvs);
  _mesh->SetColors(colors);
  _mesh->SetIndices(indices);
  _size = glm::vec2(layout.width, layout.height) * k;
  _builtAtlas = layout.atlasGeneration;
  _dirty = false;
}

Mesh* TextMesh::RenderMesh() {
  if (_dirty || _builtAtlas != GlyphAtlas::Instance().Generation()) Build();
  return _mesh.get();
}

const PropertySheet* TextMesh::DrawProperties() {
  BindColourGlyphs();
  // The renderer's own block is copied first, so the atlas set next replaces any main texture in
  // it. The sheet is a member that is refilled at each call.
  _drawSheet.Assign(_block);
  _drawSheet.SetTexture(Material::MainTextureId(), GlyphAtlas::Instance().Texture());
  return &_drawSheet;
}

}  // namespace platform::ui
