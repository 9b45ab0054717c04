/*
 * Turns configured font names into open faces and their glyphs into pixels on two atlas pages, one
 * for coverage and one for colour pictures. The library keeps the lists of entries read from JSON,
 * and resolves a family on its first request through paths or fontconfig, with shared fallback
 * faces added at the end. A family then picks a face for each character, and the atlas renders
 * that face's glyph with FreeType on first use and remembers where it lies. Glyphs are written to
 * memory first and reach the texture when it is next asked for. A change of the atlas generation
 * means that pages were resized or emptied, so positions taken earlier must be fetched again.
 */
#include "platform/ui/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace platform::ui {
namespace {

// Started once, on first use. A failed start is remembered as null, so later calls do not try
// again and every Open reports the error.
FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The extension may stand anywhere in the entry, not just at its end, because a face number can
// follow it: "Some.TTC#1" counts as a path.
bool LooksLikePath(std::string_view entry) {
  if (entry.find('/') != std::string_view::npos) return true;
  const std::string lower = Lower(entry);
  for (const char* ext : {".ttf", ".otf", ".ttc", ".otc"}) {
    if (lower.find(ext) != std::string::npos) return true;
  }
  return false;
}

// Paired by position with FallbackPaths: when the pattern at i has no match, the path at i is
// tried. Keep both lists in the same order and of the same length.
constexpr const char* FallbackPatterns[] = {"Noto Sans CJK JP", "DejaVu Sans", "Noto Color Emoji"};
constexpr const char* FallbackPaths[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};

// Code points that continue an emoji sequence rather than start a character of their own.
bool ContinuesEmoji(char32_t c) {
  return c == 0x200D || c == 0xFE0E || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}
// Numbers are handed out once and not reused, so atlas keys built from them cannot confuse two
// faces. Only faces that opened fully take one.
uint32_t g_nextFaceId = 1;

}  // namespace

// Also runs on a half-built face when Open returns early, hence the null checks. Each destroy call
// gives back the one reference taken in Open or ShapingFont.
FontFace::~FontFace() {
  for (auto& [size, font] : _sized) hb_font_destroy(font);
  if (_cmapFont) hb_font_destroy(_cmapFont);
  if (_hbFace) hb_face_destroy(_hbFace);
  if (_ftFace) FT_Done_Face(_ftFace);
}

// Opens the file twice, with FreeType for drawing and with HarfBuzz for character lookup and
// shaping. On failure it returns null with the reason in error, and the unique_ptr releases
// whatever was already opened.
std::unique_ptr<FontFace> FontFace::Open(const std::string& path, int index, std::string& error) {
  FT_Library library = FreeType();
  if (!library) {
    error = "FreeType cannot start";
    return nullptr;
  }
  std::unique_ptr<FontFace> face(new FontFace());
  face->_path = path;
  face->_index = index;
  if (FT_New_Face(library, path.c_str(), index, &face->_ftFace) != 0 || !face->_ftFace) {
    // Keeps the destructor from closing a face that was not opened.
    face->_ftFace = nullptr;
    error = "cannot open face " + std::to_string(index) + " of " + path;
    return nullptr;
  }
  // Colour bitmaps in fixed sizes (emoji) are scaled from their strikes.
  face->_colour = !FT_IS_SCALABLE(face->_ftFace) && FT_HAS_COLOR(face->_ftFace) && FT_HAS_FIXED_SIZES(face->_ftFace);
  if ((!FT_IS_SCALABLE(face->_ftFace) && !face->_colour) || (face->_ftFace->units_per_EM == 0 && !face->_colour)) {
    error = path + " is not a scalable font";
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) {
    error = "cannot read " + path;
    return nullptr;
  }
  face->_hbFace = hb_face_create(blob, static_cast<unsigned>(index));
  // The HarfBuzz face holds its own reference to the blob, so this one can go at once.
  hb_blob_destroy(blob);
  face->_cmapFont = hb_font_create(face->_hbFace);
  if (face->_colour) {
    // FreeType gives a bitmap-only face no outline metrics: the font's own tables have them.
    const unsigned upem = hb_face_get_upem(face->_hbFace);
    hb_font_extents_t extents{};
    if (upem == 0 || !hb_font_get_h_extents(face->_cmapFont, &extents)) {
      error = path + " has no metrics";
      return nullptr;
    }
    // A new HarfBuzz font is scaled to the units per em, so these extents are in font units, and
    // dividing makes them fractions of the font size.
    const auto em = static_cast<float>(upem);
    face->_ascender = static_cast<float>(extents.ascender) / em;
    face->_descender = static_cast<float>(extents.descender) / em;
    face->_lineGap = static_cast<float>(extents.ascender - extents.descender + extents.line_gap) / em;
  } else {
    // Metrics are kept as fractions of the font size: with 1000 units per em, an ascender of 880
    // becomes 0.88 and a descender of -120 becomes -0.12, negative because it lies below the
    // baseline.
    const auto em = static_cast<float>(face->_ftFace->units_per_EM);
    face->_ascender = static_cast<float>(face->_ftFace->ascender) / em;
    face->_descender = static_cast<float>(face->_ftFace->descender) / em;
    face->_lineGap = static_cast<float>(face->_ftFace->height) / em;
  }
  // Despite its name, the field holds the whole distance from one baseline to the next. Without a
  // usable one it is the glyph extent: 0.88 - (-0.12) gives 1.0.
  if (face->_lineGap <= 0.0f) face->_lineGap = face->_ascender - face->_descender;
  face->_id = g_nextFaceId++;
  std::error_code sizeError;
  const auto fileBytes = std::filesystem::file_size(path, sizeError);
  // A failure to read the size is not an error: the face is returned all the same.
  if (!sizeError) face->_share.Set(static_cast<size_t>(fileBytes));
  return face;
}

// Glyph 0 is the font's "missing" glyph, so a mapping to it counts as not having the character.
bool FontFace::HasGlyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(_cmapFont, c, &glyph) && glyph != 0;
}

// Makes one font for each pixel size and keeps it until the face is destroyed; the caller must not
// destroy it.
hb_font_t* FontFace::ShapingFont(int pixelSize) {
  auto it = _sized.find(pixelSize);
  if (it != _sized.end()) return it->second;
  hb_font_t* font = hb_font_create(_hbFace);
  // 64 units to a pixel, as FreeType's 26.6 numbers have: at 24 pixels the scale is 1536, and an
  // advance of 768 means 12 pixels.
  hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
  _sized.emplace(pixelSize, font);
  return font;
}

// The order of faces is the priority. When none has the character the first face is returned, so
// its missing glyph is shown; null comes only from a family without faces.
FontFace* FontFamily::FaceFor(char32_t c) const {
  if (faces.empty()) return nullptr;
  for (FontFace* face : faces) {
    if (face->HasGlyph(c)) return face;
  }
  return faces.front();
}

FontFace* FontFamily::ColourFace() const {
  for (FontFace* face : faces) {
    if (face->IsColour()) return face;
  }
  return nullptr;
}

// Chooses the face for character i, given in `before` the faces already chosen for the characters
// ahead of it, so callers must go from left to right.
FontFace* FontFamily::FaceAt(const std::u32string& text, size_t i, const std::vector<FontFace*>& before) const {
  const char32_t c = text[i];
  // Keeps an emoji sequence in one colour face, so it can be shaped as a whole: a skin tone after
  // an emoji, or the emoji after a 0x200D joiner, stays with the face before it even if an earlier
  // face in the list has that character. After a face without colour the normal choice applies.
  if (i > 0 && i <= before.size() && before[i - 1] && before[i - 1]->IsColour() &&
      (ContinuesEmoji(c) || text[i - 1] == 0x200D)) {
    return before[i - 1];
  }
  // A following 0xFE0F asks for the emoji form, so the colour face wins over a text face that
  // comes earlier and also has the character.
  if (i + 1 < text.size() && text[i + 1] == 0xFE0F) {
    if (FontFace* colour = ColourFace(); colour && colour->HasGlyph(c)) return colour;
  }
  return FaceFor(c);
}

FontLibrary& FontLibrary::Instance() {
  static FontLibrary library;
  return library;
}

bool FontLibrary::LoadFamilies(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The file's own folder becomes the base for relative font paths in it.
  if (!LoadFamiliesFromJson(text.str(), file.parent_path(), error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// Builds everything in local variables and stores it only after every check has passed, so a
// failed load leaves the earlier families in use.
bool FontLibrary::LoadFamiliesFromJson(std::string_view json, const std::filesystem::path& folder,
                                       std::string& error) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(json);
  } catch (const nlohmann::json::parse_error& e) {
    error = std::string("JSON error at offset ") + std::to_string(e.byte) + ": " + e.what();
    return false;
  }
  if (!root.is_object() || !root.contains("families") || !root["families"].is_object()) {
    error = "no \"families\" object";
    return false;
  }
  std::map<std::string, std::vector<std::string>, std::less<>> entries;
  for (const auto& [name, list] : root["families"].items()) {
    if (!list.is_array()) {
      error = "family \"" + name + "\" is not a list";
      return false;
    }
    for (const auto& entry : list) {
      if (!entry.is_string()) {
        error = "family \"" + name + "\" has an entry that is not text";
        return false;
      }
      // The name enters the map with its first entry, so a family with an empty list is not known
      // afterwards and cannot be the default.
      entries[name].push_back(entry.get<std::string>());
    }
  }
  // The map is sorted, so without a "default" key the alphabetically first family is used, not the
  // first one in the file.
  std::string defaultName = entries.empty() ? std::string() : entries.begin()->first;
  if (root.contains("default")) {
    if (!root["default"].is_string() || !entries.contains(root["default"].get<std::string>())) {
      error = "\"default\" names no family";
      return false;
    }
    defaultName = root["default"].get<std::string>();
  }
  for (const auto& [key, value] : root.items()) {
    if (key != "families" && key != "default") {
      error = "unknown key \"" + key + "\"";
      return false;
    }
  }
  _entries = std::move(entries);
  _default = std::move(defaultName);
  _folder = folder;
  // Resolved families came from the old entries and must be built again. This destroys them, so
  // pointers returned earlier by Family end here; the opened faces stay in _faces and are reused.
  _families.clear();
  return true;
}

// With nothing loaded any name is accepted, as in Family, which then builds it from the fallbacks
// alone.
bool FontLibrary::HasFamily(std::string_view name) const { return _entries.empty() || _entries.contains(name); }

// Finds an installed font through fontconfig. path and index are written only on success, so a
// caller's defaults survive a failed match.
bool FontLibrary::Match(const std::string& pattern, std::string& path, int& index) {
  static const bool ready = [] {
    if (FcInit() != FcTrue) return false;
    // Gives fontconfig's caches back at exit, so leak checkers see only real leaks.
    std::atexit(FcFini);
    return true;
  }();
  if (!ready) return false;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!wanted) return false;
  FcChar8* askedFamily = nullptr;
  std::string asked;
  // The family must be read before the substitutions below, which add other family names to the
  // pattern. It is copied because the string belongs to the pattern.
  if (FcPatternGetString(wanted, FC_FAMILY, 0, &askedFamily) == FcResultMatch) {
    asked = Lower(reinterpret_cast<const char*>(askedFamily));
  }
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (!found) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    // fontconfig always offers something; only a font of the asked family counts.
    bool sameFamily = asked.empty();
    FcChar8* family = nullptr;
    // A font can list several family names, for example in different languages; one equal to the
    // asked name, ignoring case, is enough.
    for (int i = 0; !sameFamily && FcPatternGetString(found, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      sameFamily = Lower(reinterpret_cast<const char*>(family)) == asked;
    }
    if (sameFamily) {
      int faceIndex = 0;
      if (FcPatternGetInteger(found, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
      path = reinterpret_cast<const char*>(file);
      index = faceIndex;
      ok = true;
    }
  }
  FcPatternDestroy(found);
  return ok;
}

// One face for each path and index, shared by all families and owned by _faces. Since the same
// pair gives the same pointer, Family can detect duplicates by comparing pointers. Failures are
// not remembered, so a later call tries again.
FontFace* FontLibrary::OpenFace(const std::string& path, int index, std::string& error) {
  const auto key = std::make_pair(path, index);
  auto it = _faces.find(key);
  if (it != _faces.end()) return it->second.get();
  std::unique_ptr<FontFace> face = FontFace::Open(path, index, error);
  if (!face) return nullptr;
  FontFace* raw = face.get();
  _faces.emplace(key, std::move(face));
  return raw;
}

// An empty name means the default family. The result is cached and owned by the library, and stays
// valid until families are loaded again. Failures return null and are not cached.
const FontFamily* FontLibrary::Family(std::string_view name, std::string* error) {
  const std::string wanted = name.empty() ? _default : std::string(name);
  auto cached = _families.find(wanted);
  if (cached != _families.end()) return cached->second.get();
  if (!_entries.empty() && !_entries.contains(wanted)) {
    if (error) *error = "no font family \"" + wanted + "\"";
    return nullptr;
  }
  if (!_fallbacksOpened) {
    // Set before the attempts, so the fallbacks are tried once whatever the outcome; one that
    // cannot be opened is left out.
    _fallbacksOpened = true;
    for (size_t i = 0; i < std::size(FallbackPatterns); ++i) {
      std::string path;
      int index = 0;
      std::string ignored;
      if (!Match(FallbackPatterns[i], path, index)) path = FallbackPaths[i];
      // The Japanese face of the CJK collection is its first.
      if (i == 0) index = 0;
      if (FontFace* face = OpenFace(path, index, ignored)) _fallbacks.push_back(face);
    }
  }
  auto family = std::make_unique<FontFamily>();
  family->name = wanted;
  std::string tried;
  auto entriesIt = _entries.find(wanted);
  if (entriesIt != _entries.end()) {
    for (const std::string& entry : entriesIt->second) {
      std::string path;
      int index = 0;
      std::string why;
      if (LooksLikePath(entry)) {
        path = entry;
        // The number after the last '#' selects a face in a collection: "fonts/Some.ttc#2" opens
        // face 2 of fonts/Some.ttc. Text that is not a number gives 0.
        if (const size_t hash = entry.rfind('#'); hash != std::string::npos) {
          path = entry.substr(0, hash);
          index = std::atoi(entry.c_str() + hash + 1);
        }
        std::filesystem::path p(path);
        if (p.is_relative()) path = (_folder / p).string();
      } else if (!Match(entry, path, index)) {
        why = "no installed font";
      }
      // A filled `why` means that no path was found, so nothing is opened; otherwise OpenFace
      // fills it when it fails.
      FontFace* face = why.empty() ? OpenFace(path, index, why) : nullptr;
      if (face) {
        if (std::find(family->faces.begin(), family->faces.end(), face) == family->faces.end()) {
          family->faces.push_back(face);
        }
      } else {
        tried += (tried.empty() ? "" : "; ") + entry + " (" + why + ")";
      }
    }
  }
  // Fallbacks come after the configured faces, so they serve only characters those lack. One
  // already listed is not added twice.
  for (FontFace* face : _fallbacks) {
    if (std::find(family->faces.begin(), family->faces.end(), face) == family->faces.end()) {
      family->faces.push_back(face);
    }
  }
  if (family->faces.empty()) {
    if (error) {
      *error = "no usable font for family \"" + wanted + "\"; tried " + (tried.empty() ? "" : tried + "; ") +
               FallbackPatterns[0] + ", " + FallbackPatterns[1] + ", " + FallbackPatterns[2];
    }
    return nullptr;
  }
  // Logged once for each resolved family, because later requests return from the cache above.
  if (!tried.empty()) Log::Warning("ui", "Font family \"" + wanted + "\": skipped " + tried);
  const FontFamily* raw = family.get();
  _families.emplace(wanted, std::move(family));
  return raw;
}

// ---- atlas

GlyphAtlas& GlyphAtlas::Instance() {
  static GlyphAtlas atlas;
  return atlas;
}

void GlyphAtlas::SetMaxBytes(size_t bytes) {
  // The bound applies to each page by itself, not to both together. Everything is cleared because
  // existing pages may be larger than the new bound.
  _maxBytes = std::max<size_t>(bytes, 64 * 64);
  Clear();
}

void GlyphAtlas::Page::Empty() {
  pixels.clear();
  width = 0;
  height = 0;
  shelfX = shelfY = shelfHeight = 0;
  texture.reset();
  dirty = false;
}

// Gives up the pages' memory and textures, unlike Drop, which keeps their size for refilling.
void GlyphAtlas::Clear() {
  _glyphs.clear();
  _alpha.Empty();
  _colour.Empty();
  ++_generation;
}

// Empties both pages, even when only one is full, because _glyphs holds the entries of both. The
// pixels are zeroed so that no remains of old glyphs show in the padding around new ones.
void GlyphAtlas::Drop() {
  _glyphs.clear();
  for (Page* page : {&_alpha, &_colour}) {
    std::fill(page->pixels.begin(), page->pixels.end(), uint8_t{0});
    page->shelfX = page->shelfY = page->shelfHeight = 0;
    page->dirty = true;
  }
  ++_generation;
}

// Makes an empty page, or doubles the shorter side of an existing one: 256x256, then 512x256, then
// 512x512. Returns false and leaves the page as it was when the bound or the side limit forbids
// it.
bool GlyphAtlas::Page::Grow(size_t maxBytes) {
  const auto bytes = [&](int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * bytesPerPixel; };
  int w = width == 0 ? 256 : width;
  int h = height == 0 ? 256 : height;
  if (width != 0) (w <= h ? w : h) *= 2;
  while (bytes(w, h) > maxBytes && (w > 64 || h > 64)) {
    // Only a new page may be halved to fit the bound; an existing page must not shrink, as it
    // holds glyphs.
    if (width != 0) return false;
    (w >= h ? w : h) /= 2;
  }
  if (bytes(w, h) > maxBytes || w > 16384 || h > 16384) return false;
  std::vector<uint8_t> grown(bytes(w, h), 0);
  const size_t oldRow = static_cast<size_t>(width) * bytesPerPixel;
  // Copied row by row because the row length may change. Each glyph keeps its pixel position, but
  // that position is now a different fraction of the texture, which is why Make raises the
  // generation.
  for (int row = 0; row < height; ++row) {
    std::memcpy(&grown[static_cast<size_t>(row) * static_cast<size_t>(w) * bytesPerPixel],
                &pixels[static_cast<size_t>(row) * oldRow], oldRow);
  }
  pixels = std::move(grown);
  width = w;
  height = h;
  peakBytes = std::max(peakBytes, Bytes());
  dirty = true;
  return true;
}

// Fills the page in shelves, left to right and then upwards. On a 256 wide page a 20x30 glyph at
// (0,0) puts the next at x 21, and the next shelf starts at y 31 if nothing taller joins. x and y
// are set only on success, though a failed call may already have moved on to a new shelf.
bool GlyphAtlas::Page::Place(int w, int h, int& x, int& y) {
  // One empty pixel between glyphs keeps smooth sampling at an edge from picking up the neighbour.
  constexpr int Pad = 1;
  if (shelfX + w + Pad > width) {
    shelfY += shelfHeight + Pad;
    shelfX = 0;
    shelfHeight = 0;
  }
  if (shelfX + w + Pad > width || shelfY + h + Pad > height) return false;
  x = shelfX;
  y = shelfY;
  shelfX += w + Pad;
  shelfHeight = std::max(shelfHeight, h);
  return true;
}

// Tries the cheapest way first: the free room, then growing the page, and last dropping all
// glyphs. Dropping clears _glyphs, so callers add their own entry only after this returns.
bool GlyphAtlas::Make(Page& page, int w, int h, int& x, int& y) {
  bool placed = page.width > 0 && page.Place(w, h, x, y);
  while (!placed && page.Grow(_maxBytes)) {
    ++_generation;
    placed = page.Place(w, h, x, y);
  }
  if (!placed && !_glyphs.empty()) {
    Drop();
    placed = page.Place(w, h, x, y);
  }
  return placed;
}

AtlasGlyph GlyphAtlas::Glyph(FontFace& face, uint32_t glyphId, int pixelSize, bool bold, bool italic) {
  if (face.IsColour()) {
    // Done before the key is built, so all styles of a picture share one atlas entry.
    bold = italic = false;  // a picture has no outline to thicken or slant
  }
  // The first half joins the face number and the glyph number; the second joins the size and the
  // two style bits, so 24 pixels bold is 24 * 4 + 2 = 98.
  const Key key{(static_cast<uint64_t>(face.Id()) << 32) | glyphId,
                (static_cast<uint64_t>(pixelSize) << 2) | (bold ? 2u : 0u) | (italic ? 1u : 0u)};
  if (auto it = _glyphs.find(key); it != _glyphs.end()) return it->second;
  if (face.IsColour()) {
    const AtlasGlyph glyph = ColourGlyph(face, glyphId, pixelSize);
    // An invalid glyph that still has a width only found no room, so it is not remembered and is
    // tried again. Blank and undrawable ones have width 0 and are kept.
    if (glyph.valid || glyph.width == 0) _glyphs.emplace(key, glyph);
    return glyph;
  }
  AtlasGlyph glyph;
  FT_Face ft = face.FreeTypeFace();
  // The FreeType face is shared by all sizes, so the size is set before every load. A glyph that
  // cannot be loaded is remembered as such and not tried on every frame.
  if (pixelSize <= 0 || FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize)) != 0 ||
      FT_Load_Glyph(ft, glyphId, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    _glyphs.emplace(key, glyph);
    return glyph;
  }
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (bold) {
      // In 1/64 pixel, growing with the size: at 48 pixels it is 128, which thickens by 2 pixels
      // across and 1 pixel up. The minimum of 1 covers very small sizes.
      const FT_Pos strength = std::max<FT_Pos>(1, pixelSize * 64 / 24);
      FT_Outline_EmboldenXY(&slot->outline, strength, strength / 2);
    }
    if (italic) {
      // In 16.16 numbers, 0x3800 is 0.21875: a point 32 pixels above the baseline moves 7 pixels
      // to the right, and points on the baseline stay.
      FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
    _glyphs.emplace(key, glyph);
    return glyph;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.valid = true;
  // A glyph that would take more than a quarter of the bound is never drawn: dropping the
  // others for it would only thrash.
  if (static_cast<size_t>(glyph.width + 1) * static_cast<size_t>(glyph.height + 1) > _maxBytes / 4) {
    glyph.valid = false;
    _glyphs.emplace(key, glyph);
    return glyph;
  }
  // A blank glyph such as a space stays valid with no size and takes no room in the page.
  if (glyph.width > 0 && glyph.height > 0) {
    int x = 0;
    int y = 0;
    if (!Make(_alpha, glyph.width, glyph.height, x, y)) {
      glyph.valid = false;
      // Not remembered, so the next request tries again.
      return glyph;
    }
    glyph.x = x;
    glyph.y = y;
    // Bitmap rows run downwards; atlas rows run upwards.
    for (int row = 0; row < glyph.height; ++row) {
      const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      // With y 5 and height 10, bitmap row 0 goes to atlas row 14 and row 9 to atlas row 5.
      uint8_t* dest = &_alpha.pixels[static_cast<size_t>(y + glyph.height - 1 - row) * static_cast<size_t>(_alpha.width) +
                                     static_cast<size_t>(x)];
      std::memcpy(dest, source, static_cast<size_t>(glyph.width));
    }
    _alpha.dirty = true;
  }
  _glyphs.emplace(key, glyph);
  return glyph;
}

AtlasGlyph GlyphAtlas::ColourGlyph(FontFace& face, uint32_t glyphId, int pixelSize) {
  AtlasGlyph glyph;
  FT_Face ft = face.FreeTypeFace();
  if (pixelSize <= 0 || ft->num_fixed_sizes <= 0) return glyph;
  // The smallest strike at least as large as asked (else the largest): scaled down, not up.
  const FT_Pos want = static_cast<FT_Pos>(pixelSize) * 64;
  int strike = -1;
  for (int i = 0; i < ft->num_fixed_sizes; ++i) {
    const FT_Pos ppem = ft->available_sizes[i].y_ppem;
    if (strike < 0) {
      strike = i;
      continue;
    }
    const FT_Pos best = ft->available_sizes[strike].y_ppem;
    // With strikes of 32, 64 and 128 and 48 asked, 64 replaces 32 for being large enough, and 128
    // does not replace 64 for being larger than needed. With 200 asked, 128 is taken.
    if (ppem >= want ? (best < want || ppem < best) : (best < want && ppem > best)) strike = i;
  }
  if (FT_Select_Size(ft, strike) != 0 || FT_Load_Glyph(ft, glyphId, FT_LOAD_COLOR) != 0) return glyph;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0) {
    // A blank picture is valid and simply draws nothing; any other pixel format is refused.
    glyph.valid = bitmap.width == 0 || bitmap.rows == 0;
    return glyph;
  }
  const float ppem = static_cast<float>(ft->available_sizes[strike].y_ppem) / 64.0f;
  // For 48 pixels from a strike of 128, k is 0.375, so a picture 136 wide becomes 51 wide. The
  // offsets scale by the same factor to keep its place on the baseline.
  const float k = ppem > 0.0f ? static_cast<float>(pixelSize) / ppem : 1.0f;
  const int sw = static_cast<int>(bitmap.width);
  const int sh = static_cast<int>(bitmap.rows);
  glyph.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(sw) * k)));
  glyph.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(sh) * k)));
  glyph.left = static_cast<int>(std::lround(static_cast<float>(slot->bitmap_left) * k));
  glyph.top = static_cast<int>(std::lround(static_cast<float>(slot->bitmap_top) * k));
  glyph.colour = true;
  // Four bytes to a pixel, held to the same quarter of the bound as other glyphs.
  if (static_cast<size_t>(glyph.width + 1) * static_cast<size_t>(glyph.height + 1) * 4 > _maxBytes / 4) {
    glyph.width = 0;  // remembered as undrawable
    return glyph;
  }
  int x = 0;
  int y = 0;
  if (!Make(_colour, glyph.width, glyph.height, x, y)) return glyph;
  glyph.x = x;
  glyph.y = y;
  glyph.valid = true;
  // Each target pixel averages the source pixels it covers (premultiplied, so edges keep their
  // colour), stored straight (not premultiplied) as RGBA, rows upwards.
  const float fx = static_cast<float>(sw) / static_cast<float>(glyph.width);
  const float fy = static_cast<float>(sh) / static_cast<float>(glyph.height);
  for (int ty = 0; ty < glyph.height; ++ty) {
    const int y0 = static_cast<int>(static_cast<float>(ty) * fy);
    // At least one source row is always taken, also when the picture is enlarged, so n below
    // cannot be 0. Ranges may overlap: 5 rows onto 2 averages rows 0 to 2 and then 2 to 4.
    const int y1 = std::max(y0 + 1, std::min(sh, static_cast<int>(std::ceil(static_cast<float>(ty + 1) * fy))));
    uint8_t* dest = &_colour.pixels[(static_cast<size_t>(y + glyph.height - 1 - ty) * static_cast<size_t>(_colour.width) +
                                     static_cast<size_t>(x)) * 4];
    for (int tx = 0; tx < glyph.width; ++tx) {
      const int x0 = static_cast<int>(static_cast<float>(tx) * fx);
      const int x1 = std::max(x0 + 1, std::min(sw, static_cast<int>(std::ceil(static_cast<float>(tx + 1) * fx))));
      uint32_t b = 0, g = 0, r = 0, a = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(sy) * bitmap.pitch;
        for (int sx = x0; sx < x1; ++sx) {
          b += row[sx * 4 + 0];
          g += row[sx * 4 + 1];
          r += row[sx * 4 + 2];
          a += row[sx * 4 + 3];
          ++n;
        }
      }
      uint8_t* out = dest + static_cast<size_t>(tx) * 4;
      const uint32_t alpha = (a + n / 2) / n;
      // Divides by the summed alpha, not by the pixel count. One opaque red pixel and one clear
      // pixel give red 255 with alpha 128, so the edge stays red instead of darkening.
      const auto straight = [&](uint32_t c) {
        return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[0] = straight(r);
      out[1] = straight(g);
      out[2] = straight(b);
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  _colour.dirty = true;
  return glyph;
}

// Sends pixels only when they changed. A texture cannot follow a page that has grown, so a size
// difference makes a new one, which then needs all the pixels. The page keeps ownership of the
// texture, so ask again after glyphs were added instead of storing the pointer.
Texture2D* GlyphAtlas::Page::Upload(TextureFormat format, const char* name, size_t maxBytes) {
  if (width == 0) Grow(maxBytes);
  if (!texture || texture->Width() != width || texture->Height() != height) {
    texture = Texture2D::Create(width, height, format);
    if (!texture) return nullptr;
    texture->SetName(name);
    texture->SetWrapMode(TextureWrapMode::Clamp);
    dirty = true;
  }
  if (dirty) {
    texture->LoadRawTextureData(std::as_bytes(std::span(pixels)));
    texture->Apply(false);
    dirty = false;
  }
  return texture.get();
}

Texture2D* GlyphAtlas::Texture() {
  // Upload is about to give the page its first size, so positions computed against an empty page
  // no longer hold.
  if (_alpha.width == 0) ++_generation;
  return _alpha.Upload(TextureFormat::Alpha8, "glyph atlas", _maxBytes);
}

Texture2D* GlyphAtlas::ColourTexture() {
  // Nothing is placed in an empty colour page: making it moves no glyph.
  return _colour.Upload(TextureFormat::RGBA32, "colour glyph atlas", _maxBytes);
}

}  // namespace platform::ui
