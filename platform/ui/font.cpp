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

bool LooksLikePath(std::string_view entry) {
  if (entry.find('/') != std::string_view::npos) return true;
  const std::string lower = Lower(entry);
  for (const char* ext : {".ttf", ".otf", ".ttc", ".otc"}) {
    if (lower.find(ext) != std::string::npos) return true;
  }
  return false;
}

constexpr const char* FallbackPatterns[] = {"Noto Sans CJK JP", "DejaVu Sans"};
constexpr const char* FallbackPaths[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
uint32_t g_nextFaceId = 1;

}  // namespace

FontFace::~FontFace() {
  for (auto& [size, font] : _sized) hb_font_destroy(font);
  if (_cmapFont) hb_font_destroy(_cmapFont);
  if (_hbFace) hb_face_destroy(_hbFace);
  if (_ftFace) FT_Done_Face(_ftFace);
}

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
    face->_ftFace = nullptr;
    error = "cannot open face " + std::to_string(index) + " of " + path;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face->_ftFace) || face->_ftFace->units_per_EM == 0) {
    error = path + " is not a scalable font";
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) {
    error = "cannot read " + path;
    return nullptr;
  }
  face->_hbFace = hb_face_create(blob, static_cast<unsigned>(index));
  hb_blob_destroy(blob);
  face->_cmapFont = hb_font_create(face->_hbFace);
  const auto em = static_cast<float>(face->_ftFace->units_per_EM);
  face->_ascender = static_cast<float>(face->_ftFace->ascender) / em;
  face->_descender = static_cast<float>(face->_ftFace->descender) / em;
  face->_lineGap = static_cast<float>(face->_ftFace->height) / em;
  if (face->_lineGap <= 0.0f) face->_lineGap = face->_ascender - face->_descender;
  face->_id = g_nextFaceId++;
  std::error_code sizeError;
  const auto fileBytes = std::filesystem::file_size(path, sizeError);
  if (!sizeError) face->_share.Set(static_cast<size_t>(fileBytes));
  return face;
}

bool FontFace::HasGlyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(_cmapFont, c, &glyph) && glyph != 0;
}

hb_font_t* FontFace::ShapingFont(int pixelSize) {
  auto it = _sized.find(pixelSize);
  if (it != _sized.end()) return it->second;
  hb_font_t* font = hb_font_create(_hbFace);
  hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
  _sized.emplace(pixelSize, font);
  return font;
}

FontFace* FontFamily::FaceFor(char32_t c) const {
  if (faces.empty()) return nullptr;
  for (FontFace* face : faces) {
    if (face->HasGlyph(c)) return face;
  }
  return faces.front();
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
  if (!LoadFamiliesFromJson(text.str(), file.parent_path(), error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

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
      entries[name].push_back(entry.get<std::string>());
    }
  }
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
  _families.clear();
  return true;
}

bool FontLibrary::HasFamily(std::string_view name) const { return _entries.empty() || _entries.contains(name); }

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

const FontFamily* FontLibrary::Family(std::string_view name, std::string* error) {
  const std::string wanted = name.empty() ? _default : std::string(name);
  auto cached = _families.find(wanted);
  if (cached != _families.end()) return cached->second.get();
  if (!_entries.empty() && !_entries.contains(wanted)) {
    if (error) *error = "no font family \"" + wanted + "\"";
    return nullptr;
  }
  if (!_fallbacksOpened) {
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
        if (const size_t hash = entry.rfind('#'); hash != std::string::npos) {
          path = entry.substr(0, hash);
          index = std::atoi(entry.c_str() + hash + 1);
        }
        std::filesystem::path p(path);
        if (p.is_relative()) path = (_folder / p).string();
      } else if (!Match(entry, path, index)) {
        why = "no installed font";
      }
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
  for (FontFace* face : _fallbacks) {
    if (std::find(family->faces.begin(), family->faces.end(), face) == family->faces.end()) {
      family->faces.push_back(face);
    }
  }
  if (family->faces.empty()) {
    if (error) {
      *error = "no usable font for family \"" + wanted + "\"; tried " + (tried.empty() ? "" : tried + "; ") +
               FallbackPatterns[0] + ", " + FallbackPatterns[1];
    }
    return nullptr;
  }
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
  _maxBytes = std::max<size_t>(bytes, 64 * 64);
  Clear();
}

void GlyphAtlas::Clear() {
  _glyphs.clear();
  _pixels.clear();
  _width = 0;
  _height = 0;
  _shelfX = _shelfY = _shelfHeight = 0;
  _texture.reset();
  _dirty = false;
  ++_generation;
}

void GlyphAtlas::Drop() {
  _glyphs.clear();
  std::fill(_pixels.begin(), _pixels.end(), uint8_t{0});
  _shelfX = _shelfY = _shelfHeight = 0;
  _dirty = true;
  ++_generation;
}

bool GlyphAtlas::Grow() {
  int width = _width == 0 ? 256 : _width;
  int height = _height == 0 ? 256 : _height;
  if (_width != 0) (width <= height ? width : height) *= 2;
  while (static_cast<size_t>(width) * static_cast<size_t>(height) > _maxBytes && (width > 64 || height > 64)) {
    if (_width != 0) return false;
    (width >= height ? width : height) /= 2;
  }
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > _maxBytes || width > 16384 || height > 16384) {
    return false;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int row = 0; row < _height; ++row) {
    std::memcpy(&pixels[static_cast<size_t>(row) * static_cast<size_t>(width)],
                &_pixels[static_cast<size_t>(row) * static_cast<size_t>(_width)], static_cast<size_t>(_width));
  }
  _pixels = std::move(pixels);
  _width = width;
  _height = height;
  _peakBytes = std::max(_peakBytes, Bytes());
  _dirty = true;
  ++_generation;
  return true;
}

bool GlyphAtlas::Place(int width, int height, int& x, int& y) {
  constexpr int Pad = 1;
  if (_shelfX + width + Pad > _width) {
    _shelfY += _shelfHeight + Pad;
    _shelfX = 0;
    _shelfHeight = 0;
  }
  if (_shelfX + width + Pad > _width || _shelfY + height + Pad > _height) return false;
  x = _shelfX;
  y = _shelfY;
  _shelfX += width + Pad;
  _shelfHeight = std::max(_shelfHeight, height);
  return true;
}

AtlasGlyph GlyphAtlas::Glyph(FontFace& face, uint32_t glyphId, int pixelSize, bool bold, bool italic) {
  const Key key{(static_cast<uint64_t>(face.Id()) << 32) | glyphId,
                (static_cast<uint64_t>(pixelSize) << 2) | (bold ? 2u : 0u) | (italic ? 1u : 0u)};
  if (auto it = _glyphs.find(key); it != _glyphs.end()) return it->second;
  AtlasGlyph glyph;
  FT_Face ft = face.FreeTypeFace();
  if (pixelSize <= 0 || FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize)) != 0 ||
      FT_Load_Glyph(ft, glyphId, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    _glyphs.emplace(key, glyph);
    return glyph;
  }
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (bold) {
      const FT_Pos strength = std::max<FT_Pos>(1, pixelSize * 64 / 24);
      FT_Outline_EmboldenXY(&slot->outline, strength, strength / 2);
    }
    if (italic) {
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
  if (glyph.width > 0 && glyph.height > 0) {
    int x = 0;
    int y = 0;
    bool placed = _width > 0 && Place(glyph.width, glyph.height, x, y);
    while (!placed && Grow()) placed = Place(glyph.width, glyph.height, x, y);
    if (!placed && !_glyphs.empty()) {
      Drop();
      placed = Place(glyph.width, glyph.height, x, y);
    }
    if (!placed) {
      glyph.valid = false;
      return glyph;
    }
    glyph.x = x;
    glyph.y = y;
    // Bitmap rows run downwards; atlas rows run upwards.
    for (int row = 0; row < glyph.height; ++row) {
      const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      uint8_t* dest = &_pixels[static_cast<size_t>(y + glyph.height - 1 - row) * static_cast<size_t>(_width) +
                               static_cast<size_t>(x)];
      std::memcpy(dest, source, static_cast<size_t>(glyph.width));
    }
    _dirty = true;
  }
  _glyphs.emplace(key, glyph);
  return glyph;
}

Texture2D* GlyphAtlas::Texture() {
  if (_width == 0) Grow();
  if (!_texture || _texture->Width() != _width || _texture->Height() != _height) {
    _texture = Texture2D::Create(_width, _height, TextureFormat::Alpha8);
    if (!_texture) return nullptr;
    _texture->SetName("glyph atlas");
    _texture->SetWrapMode(TextureWrapMode::Clamp);
    _dirty = true;
  }
  if (_dirty) {
    _texture->LoadRawTextureData(std::as_bytes(std::span(_pixels)));
    _texture->Apply(false);
    _dirty = false;
  }
  return _texture.get();
}

}  // namespace platform::ui
