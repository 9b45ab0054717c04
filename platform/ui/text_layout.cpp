/*
 * Turns UTF-8 text with optional markup into positioned glyphs. ParseMarkup() yields code points
 * with a style for each; LayoutText() shapes them with HarfBuzz, fills lines greedily, measures
 * and aligns them, and, if asked, fetches each glyph's place in the shared atlas. Glyph clusters
 * index the code points throughout, which is how a glyph finds its character and its style again.
 * Measures are in layout units with y pointing up, while shaping and rasterising work in pixels,
 * and pixelScale converts between them. BestFitSize() runs the layout repeatedly without touching
 * the atlas.
 */
#include "platform/ui/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/ui/font.h"
#include "platform/ui/line_breaking.h"

namespace platform::ui {
namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgba;
};
constexpr NamedColor ColorNames[] = {
    {"aqua", 0x00FFFFFF},  {"black", 0x000000FF},   {"blue", 0x0000FFFF},   {"brown", 0xA52A2AFF},
    {"cyan", 0x00FFFFFF},  {"darkblue", 0x0000A0FF}, {"fuchsia", 0xFF00FFFF}, {"gray", 0x808080FF},
    {"green", 0x008000FF}, {"grey", 0x808080FF},    {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
    {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF}, {"navy", 0x000080FF},  {"olive", 0x808000FF},
    {"orange", 0xFFA500FF}, {"purple", 0x800080FF}, {"red", 0xFF0000FF},    {"silver", 0xC0C0C0FF},
    {"teal", 0x008080FF},  {"white", 0xFFFFFFFF},   {"yellow", 0xFFFF00FF},
};

// Red is in the top byte and alpha in the lowest: 0xFFA500FF gives red 1, green about 0.65, blue
// 0, alpha 1.
Color FromRgba(uint32_t v) {
  return {static_cast<float>((v >> 24) & 0xFF) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
          static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
}

int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Takes "#" with six or eight hex digits, or a colour name in any case. On false, out is
// untouched.
bool ParseColor(std::u32string_view value, Color& out) {
  if (!value.empty() && value[0] == '#') {
    value.remove_prefix(1);
    if (value.size() != 6 && value.size() != 8) return false;
    uint32_t v = 0;
    for (char32_t c : value) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    // Six digits carry no alpha, so an opaque one is appended: FF8000 becomes FF8000FF.
    if (value.size() == 6) v = (v << 8) | 0xFF;
    out = FromRgba(v);
    return true;
  }
  std::string name;
  for (char32_t c : value) {
    // Refused before the narrowing to char, which could turn a foreign letter into an ASCII one:
    // U+0172 would end up as 'r'.
    if (c > 127) return false;
    name += static_cast<char>(std::tolower(static_cast<int>(c)));
  }
  for (const NamedColor& named : ColorNames) {
    if (named.name == name) {
      out = FromRgba(named.rgba);
      return true;
    }
  }
  return false;
}

// The whole value has to be a finite number, so "12px" is refused. Use out only on true, since
// from_chars may already have written the 12.
bool ParseNumber(std::u32string_view value, float& out) {
  std::string ascii;
  for (char32_t c : value) {
    if (c > 127) return false;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty()) return false;
  const char* end = ascii.data() + ascii.size();
  auto [ptr, ec] = std::from_chars(ascii.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

enum class TagKind : uint8_t { Bold, Italic, Color, Size };

// color and size count only for a tag of their own kind.
struct OpenTag {
  TagKind kind;
  Color color;
  float size;
};

// Replays the open tags from the outermost in, so the innermost colour or size wins. Since nothing
// is undone step by step, closing an inner tag brings the outer value back.
TextStyle StyleOf(const TextStyle& base, const std::vector<OpenTag>& stack) {
  TextStyle style = base;
  for (const OpenTag& tag : stack) {
    switch (tag.kind) {
      case TagKind::Bold: style.bold = true; break;
      case TagKind::Italic: style.italic = true; break;
      case TagKind::Color: style.color = tag.color; break;
      case TagKind::Size: style.size = tag.size; break;
    }
  }
  return style;
}

int RasterSize(float layoutSize, float scale) {
  const float px = std::round(layoutSize * scale);
  // Written as a negation so that NaN also ends up at 1. A size of 14 at scale 1.5 gives 21
  // pixels.
  if (!(px >= 1.0f)) return 1;
  // The cap comes before the cast, because converting a float too large for int is undefined.
  return static_cast<int>(std::min(px, static_cast<float>(TextLimits::MaxFontSize * 2)));
}

// One glyph after shaping. cluster is the index of its first character in the text, px the pixel
// size it is shaped and rasterised at; advance and offsets are already in layout units.
// clusterStart is false for the further glyphs of a cluster, before which a line should not break.
struct ShapedGlyph {
  FontFace* face = nullptr;
  uint32_t glyph = 0;
  uint32_t cluster = 0;
  int px = 0;
  float advance = 0.0f;  // layout units
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  bool bold = false;
  bool italic = false;
  bool newline = false;
  bool clusterStart = true;
};

// Characters that may hang over the right edge without starting a new line, and that do not count
// towards a line's width at its end.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0x00A0 || c == '\n'; }

// One buffer serves every run; Shape() clears its contents before refilling it.
hb_buffer_t* SharedBuffer() {
  static hb_buffer_t* buffer = hb_buffer_create();
  return buffer;
}

// The shaping plan of a face for text of these properties (no user features), made once: what
// hb_shape would look up anew on every call. Face ids are never reused, so the plans last until
// exit.
hb_shape_plan_t* ShapePlan(FontFace& face, hb_font_t* font, const hb_segment_properties_t& properties) {
  struct Plan {
    uint32_t face;
    hb_segment_properties_t properties;
    hb_shape_plan_t* plan;
  };
  struct Plans : std::vector<Plan> {
    ~Plans() {
      for (const Plan& plan : *this) hb_shape_plan_destroy(plan.plan);
    }
  };
  static Plans plans;
  for (const Plan& plan : plans) {
    if (plan.face == face.Id() && hb_segment_properties_equal(&plan.properties, &properties)) return plan.plan;
  }
  // Made without user features, so Shape() has to execute it without any as well.
  hb_shape_plan_t* plan = hb_shape_plan_create(hb_font_get_face(font), &properties, nullptr, 0, nullptr);
  plans.push_back({face.Id(), properties, plan});
  return plan;
}

// Cuts the text into runs of equal face, pixel size, bold and italic, and shapes each run in one
// go. Colour is not part of the key, so a colour change within a word does not interrupt kerning
// or ligatures.
void Shape(const MarkupText& text, const TextSettings& settings, float fontSize, std::vector<ShapedGlyph>& out) {
  const std::u32string& cps = text.text;
  const size_t n = cps.size();
  const float scale = settings.pixelScale > 0.0f ? settings.pixelScale : 1.0f;
  size_t start = 0;
  // Faces first, each knowing the ones before it: an emoji sequence stays in one face.
  static thread_local std::vector<FontFace*> faces;
  // Cleared rather than rebuilt, which keeps the capacity from one call to the next.
  faces.clear();
  faces.reserve(n);
  for (size_t i = 0; i < n; ++i) faces.push_back(settings.family->FaceAt(cps, i, faces));
  auto keyOf = [&](size_t i, FontFace*& face, int& px, bool& bold, bool& italic) {
    const TextStyle& style = text.styles[i];
    face = faces[i];
    float size = style.size > 0.0f ? style.size : fontSize;
    // The cap applies to sizes from tags only; the base size passes unchanged.
    if (style.size > 0.0f && settings.maxTagSize > 0.0f) size = std::min(size, settings.maxTagSize);
    px = RasterSize(size, scale);
    bold = style.bold || settings.bold;
    italic = style.italic || settings.italic;
  };
  hb_buffer_t* buffer = SharedBuffer();
  while (start < n) {
    // A newline is not shaped but becomes a glyph of its own. It carries a face and pixel size, so
    // that an otherwise empty line still has a height.
    if (cps[start] == '\n') {
      ShapedGlyph g;
      keyOf(start, g.face, g.px, g.bold, g.italic);
      g.cluster = static_cast<uint32_t>(start);
      g.newline = true;
      out.push_back(g);
      ++start;
      continue;
    }
    FontFace* face;
    int px;
    bool bold;
    bool italic;
    keyOf(start, face, px, bold, italic);
    size_t end = start + 1;
    while (end < n && cps[end] != '\n') {
      FontFace* f;
      int p;
      bool b;
      bool it;
      keyOf(end, f, p, b, it);
      if (f != face || p != px || b != bold || it != italic) break;
      ++end;
    }
    hb_buffer_clear_contents(buffer);
    // The whole text is handed over with the run's start and length. HarfBuzz thus sees the
    // characters around the run, and the clusters it returns are indices into the full text, not
    // into the run.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(cps.data()), static_cast<int>(n),
                        static_cast<unsigned>(start), static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    // Fills in only what is still unset, so the direction set above stays while script and
    // language are guessed.
    hb_buffer_guess_segment_properties(buffer);
    hb_segment_properties_t properties;
    hb_buffer_get_segment_properties(buffer, &properties);
    hb_font_t* font = face->ShapingFont(px);
    hb_shape_plan_execute(ShapePlan(*face, font, properties), font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Positions come in 64ths of a pixel. At scale 2 an advance of 640 is 10 pixels, or 5 layout
    // units.
    const float unit = 1.0f / (64.0f * scale);
    // Emboldened glyphs get wider by a 24th of the pixel size, at least a 64th of a pixel: 24
    // pixels add one pixel. CharacterAdvance() has to use the same formula to agree with the
    // layout.
    const float emboldenAdvance = bold ? static_cast<float>(std::max(1, px * 64 / 24)) * unit : 0.0f;
    for (unsigned i = 0; i < count; ++i) {
      ShapedGlyph g;
      g.face = face;
      g.glyph = infos[i].codepoint;
      g.cluster = infos[i].cluster;
      g.px = px;
      g.advance = static_cast<float>(positions[i].x_advance) * unit + emboldenAdvance;
      g.offsetX = static_cast<float>(positions[i].x_offset) * unit;
      g.offsetY = static_cast<float>(positions[i].y_offset) * unit;
      g.bold = bold;
      g.italic = italic;
      g.clusterStart = i == 0 || infos[i - 1].cluster != infos[i].cluster;
      out.push_back(g);
    }
    start = end;
  }
}

// Half open: end is one past the last glyph, and the newline that ends a line belongs to that
// line.
struct LineRange {
  size_t begin;
  size_t end;  // glyph indices
};

}  // namespace

// Bad input never stops the decoding. Each byte that cannot start a valid sequence becomes U+FFFD
// and the scan moves on by one byte, so it finds the next good character: C3 28 yields U+FFFD and
// "(".
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The sequence would run past the end of the text.
    if (i + static_cast<size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // The smallest code point each length may encode. C0 80 decodes to 0, below the 0x80 of a
    // two-byte sequence, and is refused as overlong; surrogates and values above 0x10FFFF are
    // refused too.
    static constexpr char32_t MinOf[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < MinOf[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Text and styles grow together and keep the same length, which Shape() relies on when it indexes
// both. A tag that is unknown, malformed or unmatched is kept as ordinary text.
MarkupText ParseMarkup(std::string_view utf8, const TextStyle& base, bool richText) {
  MarkupText result;
  const std::u32string source = DecodeUtf8(utf8);
  result.text.reserve(std::min(source.size(), TextLimits::MaxGlyphs));
  result.styles.reserve(result.text.capacity());
  std::vector<OpenTag> stack;
  TextStyle style = base;
  auto emit = [&](char32_t c) {
    if (result.text.size() >= TextLimits::MaxGlyphs) {
      result.cut = true;
      return false;
    }
    result.text.push_back(c);
    result.styles.push_back(style);
    return true;
  };
  for (size_t i = 0; i < source.size(); ++i) {
    const char32_t c = source[i];
    if (richText && c == '<') {
      const size_t close = source.find('>', i + 1);
      // A tag has at most 63 characters between its brackets, so a lone "<" in prose does not pair
      // with a distant ">".
      if (close != std::u32string::npos && close - i <= 64) {
        const std::u32string_view tag(source.data() + i + 1, close - i - 1);
        bool handled = false;
        if (!tag.empty() && tag[0] == '/') {
          const std::u32string_view name = tag.substr(1);
          std::optional<TagKind> kind;
          if (name == U"b") kind = TagKind::Bold;
          else if (name == U"i") kind = TagKind::Italic;
          else if (name == U"color") kind = TagKind::Color;
          else if (name == U"size") kind = TagKind::Size;
          if (kind) {
            // Closes the innermost open tag of this kind, even if others were opened after it: in
            // "<b><i>x</b>y" the y stays italic.
            for (size_t k = stack.size(); k-- > 0;) {
              if (stack[k].kind == *kind) {
                stack.erase(stack.begin() + static_cast<ptrdiff_t>(k));
                handled = true;
                break;
              }
            }
          }
        } else if (stack.size() < static_cast<size_t>(TextLimits::MaxTagDepth)) {
          // Reached only below the depth limit; beyond it an opening tag shows as text.
          OpenTag open{TagKind::Bold, {}, 0.0f};
          if (tag == U"b") {
            handled = true;
          } else if (tag == U"i") {
            open.kind = TagKind::Italic;
            handled = true;
          } else if (tag.starts_with(U"color=")) {
            open.kind = TagKind::Color;
            std::u32string_view value = tag.substr(6);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            handled = ParseColor(value, open.color);
          } else if (tag.starts_with(U"size=")) {
            open.kind = TagKind::Size;
            float size = 0.0f;
            handled = ParseNumber(tag.substr(5), size);
            if (handled) {
              // Sizes out of range are pulled in rather than refused: "size=0" becomes 1 and sets
              // clamped.
              const float clampedSize = std::clamp(size, 1.0f, static_cast<float>(TextLimits::MaxFontSize));
              if (clampedSize != size) result.clamped = true;
              open.size = clampedSize;
            }
          }
          if (handled) stack.push_back(open);
        }
        if (handled) {
          style = StyleOf(base, stack);
          // The loop's own increment then steps past the ">".
          i = close;
          continue;
        }
      }
    }
    if (!emit(c)) break;
  }
  return result;
}

// Works in stages: shape, fill lines, measure, set baselines, place glyphs. With rasterise false
// it stops before the last one, so lines, width and height are valid while glyphs stays empty.
TextLayoutResult LayoutText(const MarkupText& text, const TextSettings& settings, glm::vec2 size, bool rasterise) {
  TextLayoutResult result;
  result.fontSize = settings.fontSize;
  if (!settings.family || settings.family->faces.empty()) return result;
  const float scale = settings.pixelScale > 0.0f ? settings.pixelScale : 1.0f;
  const float fontSize = std::clamp(settings.fontSize, 1.0f, static_cast<float>(TextLimits::MaxFontSize));
  result.fontSize = fontSize;
  std::vector<ShapedGlyph> glyphs;
  glyphs.reserve(text.text.size());
  Shape(text, settings, fontSize, glyphs);
  // Break opportunities are only asked for once a line overflows: a text that fits in one line
  // (most labels) never needs them.
  std::optional<LineBreaks> breaks;
  const auto breakAllowed = [&](uint32_t cluster) {
    if (!breaks) breaks = FindLineBreaks(text.text);
    return breaks->allowed[cluster] != 0;
  };

  // Lines, greedily filled.
  const bool wrap = settings.wrap && size.x > 0.0f;
  // The slack keeps rounding from wrapping a text whose box is exactly as wide as the text.
  const float maxWidth = wrap ? size.x + 0.001f : std::numeric_limits<float>::infinity();
  std::vector<LineRange> lines;
  size_t lineStart = 0;
  size_t lastBreak = 0;
  float x = 0.0f;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const ShapedGlyph& glyph = glyphs[g];
    if (glyph.newline) {
      lines.push_back({lineStart, g + 1});
      lineStart = g + 1;
      lastBreak = lineStart;
      x = 0.0f;
      continue;
    }
    const char32_t cp = text.text[glyph.cluster];
    // A line takes at least one glyph however narrow the box is, so the walk always advances.
    // Spaces never overflow.
    const bool overflows = x + glyph.advance > maxWidth && g > lineStart && !IsSpace(cp);
    if (overflows && !breaks) {
      // The first overflow: find the last opportunity of this line so far, as the walk would have.
      for (size_t k = lineStart + 1; k < g; ++k) {
        if (glyphs[k].clusterStart && breakAllowed(glyphs[k].cluster)) lastBreak = k;
      }
    }
    if (glyph.clusterStart && g > lineStart && breaks && breakAllowed(glyph.cluster)) lastBreak = g;
    if (overflows) {
      // Without an opportunity on this line the word itself is split, at the start of a cluster
      // where there is one.
      size_t at = lastBreak > lineStart ? lastBreak : g;
      while (at > lineStart + 1 && !glyphs[at].clusterStart) --at;
      lines.push_back({lineStart, at});
      lineStart = at;
      lastBreak = lineStart;
      x = 0.0f;
      // Glyphs between the break and g move to the new line and are measured again. With "hello
      // world", glyphs 10 wide and a limit of 80, the "r" overflows; the line breaks before "w"
      // and x restarts at 20 for "wo".
      for (size_t k = at; k < g; ++k) x += glyphs[k].advance;
    }
    x += glyph.advance;
  }
  // Empty text still yields one line, and a final newline opens an empty one: "a" plus newline
  // gives the ranges 0 to 2 and 2 to 2.
  if (lineStart < glyphs.size() || lines.empty() || glyphs.back().newline) lines.push_back({lineStart, glyphs.size()});

  // Line measures.
  const FontFace* baseFace = settings.family->faces.front();
  const float spacing = std::isfinite(settings.lineSpacing) ? settings.lineSpacing : 1.0f;
  float total = 0.0f;
  result.lines.reserve(lines.size());
  std::vector<float> ascents(lines.size());
  for (size_t l = 0; l < lines.size(); ++l) {
    float ascent = 0.0f;
    float pitch = 0.0f;
    float width = 0.0f;
    float trailing = 0.0f;
    for (size_t g = lines[l].begin; g < lines[l].end; ++g) {
      const ShapedGlyph& glyph = glyphs[g];
      const float px = static_cast<float>(glyph.px) / scale;
      ascent = std::max(ascent, glyph.face->Ascender(px));
      pitch = std::max(pitch, glyph.face->LineHeight(px));
      // A newline counts towards the line's height but not its width.
      if (glyph.newline) continue;
      width += glyph.advance;
      // Grows over a run of spaces and drops to zero at the next other glyph, so only the spaces
      // at the line's end remain to be subtracted.
      trailing = IsSpace(text.text[glyph.cluster]) ? trailing + glyph.advance : 0.0f;
    }
    // A line without glyphs, as after a final newline, takes the measures of the family's first
    // face.
    if (pitch == 0.0f) {
      ascent = baseFace->Ascender(fontSize);
      pitch = baseFace->LineHeight(fontSize);
    }
    TextLine line;
    line.firstSource = lines[l].begin < glyphs.size() ? glyphs[lines[l].begin].cluster
                                                      : static_cast<uint32_t>(text.text.size());
    line.width = width - trailing;
    line.height = pitch * spacing;
    ascents[l] = ascent;
    total += line.height;
    result.width = std::max(result.width, line.width);
    result.lines.push_back(line);
  }
  // The last line needs only its own glyphs' height, not the gap to a next one.
  result.height = total;

  // The alignment value splits into a row (top, middle, bottom) and a column (left, centre,
  // right). In a box 100 high, 40 of text starts at 100, 70 or 40; in the last case it ends at 0.
  float top = size.y;
  const int row = static_cast<int>(settings.alignment) / 3;
  const int column = static_cast<int>(settings.alignment) % 3;
  if (row == 1) top = size.y * 0.5f + total * 0.5f;
  if (row == 2) top = total;
  float y = top;
  for (size_t l = 0; l < result.lines.size(); ++l) {
    result.lines[l].baseline = y - ascents[l];
    y -= result.lines[l].height;
  }
  if (!rasterise) return result;

  GlyphAtlas& atlas = GlyphAtlas::Instance();
  // Fetching a glyph may change the atlas so that places handed out earlier in the pass no longer
  // hold. A changed generation shows this, and the glyphs are then placed once more from the
  // start.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t generation = atlas.Generation();
    result.glyphs.clear();
    result.glyphs.reserve(glyphs.size());
    for (size_t l = 0; l < lines.size(); ++l) {
      const TextLine& line = result.lines[l];
      // Uses the width without trailing spaces, so those do not push centred or right-aligned text
      // to the left.
      float pen = column == 0 ? 0.0f : column == 1 ? (size.x - line.width) * 0.5f : size.x - line.width;
      for (size_t g = lines[l].begin; g < lines[l].end; ++g) {
        const ShapedGlyph& glyph = glyphs[g];
        if (glyph.newline) continue;
        const AtlasGlyph placed = atlas.Glyph(*glyph.face, glyph.glyph, glyph.px, glyph.bold, glyph.italic);
        // Glyphs without a bitmap, such as spaces, get no quad, but the pen still moves on below.
        if (placed.valid && placed.width > 0 && placed.height > 0) {
          PlacedGlyph out;
          // The bitmap's offsets and size are in pixels and are divided by the scale; pen and
          // glyph offsets are in layout units already.
          out.x0 = pen + glyph.offsetX + static_cast<float>(placed.left) / scale;
          out.x1 = out.x0 + static_cast<float>(placed.width) / scale;
          out.y1 = line.baseline + glyph.offsetY + static_cast<float>(placed.top) / scale;
          out.y0 = out.y1 - static_cast<float>(placed.height) / scale;
          out.colour = placed.colour;
          out.atlasX = placed.x;
          out.atlasY = placed.y;
          out.atlasWidth = placed.width;
          out.atlasHeight = placed.height;
          out.color = text.styles[glyph.cluster].color;
          out.source = glyph.cluster;
          result.glyphs.push_back(out);
        }
        pen += glyph.advance;
      }
    }
    result.atlasGeneration = atlas.Generation();
    if (result.atlasGeneration == generation) break;
  }
  return result;
}

// Divides by the atlas size at the time of the call, so the result holds only until that size
// changes. Colour glyphs get 2 added to u, which moves them out of the 0 to 1 range and tells the
// two atlases apart.
Rect GlyphUvRect(const PlacedGlyph& g) {
  const GlyphAtlas& atlas = GlyphAtlas::Instance();
  const int width = g.colour ? atlas.ColourWidth() : atlas.Width();
  const int height = g.colour ? atlas.ColourHeight() : atlas.Height();
  const float aw = width > 0 ? static_cast<float>(width) : 1.0f;
  const float ah = height > 0 ? static_cast<float>(height) : 1.0f;
  return {static_cast<float>(g.atlasX) / aw + (g.colour ? 2.0f : 0.0f), static_cast<float>(g.atlasY) / ah,
          static_cast<float>(g.atlasWidth) / aw, static_cast<float>(g.atlasHeight) / ah};
}

// White leaves a colour glyph's own colours as they are, while the text's alpha still fades it.
Color GlyphVertexColor(const PlacedGlyph& g) { return g.colour ? Color{1.0f, 1.0f, 1.0f, g.color.a} : g.color; }

// Finds the largest whole size that fits by bisection, taking it that a text which fits at one
// size also fits at smaller ones. If none fits, the result is minSize. settings is a copy because
// fits() overwrites its font size.
float BestFitSize(const MarkupText& text, TextSettings settings, glm::vec2 size, int minSize, int maxSize) {
  minSize = std::clamp(minSize, 1, TextLimits::MaxFontSize);
  maxSize = std::clamp(maxSize, minSize, TextLimits::MaxFontSize);
  auto fits = [&](int s) {
    settings.fontSize = static_cast<float>(s);
    const TextLayoutResult r = LayoutText(text, settings, size, false);
    // Wrapped text is judged by its height alone.
    return r.height <= size.y + 0.01f && (settings.wrap || r.width <= size.x + 0.01f);
  };
  int lo = minSize;
  int hi = maxSize;
  if (fits(hi)) return static_cast<float>(hi);
  while (lo < hi) {
    // Rounds up, so that lo = mid always makes progress: with 10 and 11 left it tries 11, whereas
    // rounding down would try 10 forever.
    const int mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return static_cast<float>(lo);
}

// The advance of one character on its own, without kerning and at a scale of 1. Without a face for
// it the result is 0.
float CharacterAdvance(const FontFamily& family, char32_t c, float fontSize, bool bold) {
  FontFace* face = family.FaceFor(c);
  if (!face) return 0.0f;
  const int px = RasterSize(fontSize, 1.0f);
  hb_font_t* font = face->ShapingFont(px);
  // Stays 0, the face's missing-glyph entry, when the font has no glyph for the character.
  hb_codepoint_t glyph = 0;
  hb_font_get_nominal_glyph(font, c, &glyph);
  float advance = static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)) / 64.0f;
  if (bold) advance += static_cast<float>(std::max(1, px * 64 / 24)) / 64.0f;
  return advance;
}

}  // namespace platform::ui
