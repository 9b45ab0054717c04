#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/texture.h"

struct hb_font_t;
struct hb_face_t;
struct FT_FaceRec_;

namespace platform::ui {

// One face of a font file: HarfBuzz shapes with it (unhinted, so advances scale exactly) and
// FreeType draws its outlines. Owned by the FontLibrary; lives for the process.
class FontFace {
 public:
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // None, with the reason in `error`, when the file has no face `index`.
  static std::unique_ptr<FontFace> Open(const std::string& path, int index, std::string& error);

  const std::string& Path() const { return _path; }
  int Index() const { return _index; }
  uint32_t Id() const { return _id; }
  bool HasGlyph(char32_t c) const;
  // A HarfBuzz font scaled to `pixelSize` (26.6 units per pixel are 64).
  hb_font_t* ShapingFont(int pixelSize);
  // Ascender, descender (negative) and line height for `pixelSize`, in pixels.
  float Ascender(float pixelSize) const { return _ascender * pixelSize; }
  float Descender(float pixelSize) const { return _descender * pixelSize; }
  float LineHeight(float pixelSize) const { return _lineGap * pixelSize; }
  FT_FaceRec_* FreeTypeFace() const { return _ftFace; }
  // A face of colour bitmaps in fixed sizes (emoji): its glyphs are scaled from the nearest
  // strike into the colour part of the atlas.
  bool IsColour() const { return _colour; }

 private:
  FontFace() = default;

  std::string _path;
  int _index = 0;
  uint32_t _id = 0;
  hb_face_t* _hbFace = nullptr;
  hb_font_t* _cmapFont = nullptr;
  FT_FaceRec_* _ftFace = nullptr;
  std::unordered_map<int, hb_font_t*> _sized;
  float _ascender = 0.8f;   // per pixel of size
  float _descender = -0.2f;
  float _lineGap = 1.0f;
  bool _colour = false;
  MemoryShare _share{MemoryKind::FontFace};  // bytes: the font file, mapped by FreeType and HarfBuzz
};

// The faces of a family, asked in order for each code point; the last ones are the program's
// fallbacks (Noto Sans CJK JP, DejaVu Sans, Noto Color Emoji).
struct FontFamily {
  std::string name;
  std::vector<FontFace*> faces;

  // The first face that has `c`, else the first face (it draws its missing-glyph box).
  FontFace* FaceFor(char32_t c) const;
  // The face for text[i] given the faces chosen before it: the parts of an emoji sequence
  // (skin tones, joiners, variation selectors, tags, keycaps) stay in the emoji's face, so that
  // shaping makes one glyph of them; a character asked for in emoji style gets the colour face.
  FontFace* FaceAt(const std::u32string& text, size_t i, const std::vector<FontFace*>& before) const;
  FontFace* ColourFace() const;
};

// Families by name: from "fonts.json" ({"default": name, "families": {name: [pattern or path,
// ...]}}), each entry a fontconfig pattern ("Noto Sans CJK JP") or a font file path (absolute,
// or relative to the json file's folder), with the fallbacks after them. Without a file every
// name is the fallback family. Main thread.
class FontLibrary {
 public:
  static FontLibrary& Instance();

  // Replaces the families; false with the reason (and nothing changed) for a bad file.
  bool LoadFamilies(const std::filesystem::path& file, std::string& error);
  bool LoadFamiliesFromJson(std::string_view json, const std::filesystem::path& folder, std::string& error);
  // The family of that name (empty: the default). None, with what was tried in `error`, when
  // no entry and no fallback gives a usable face.
  const FontFamily* Family(std::string_view name, std::string* error = nullptr);
  bool HasFamily(std::string_view name) const;
  const FontFamily* DefaultFamily() { return Family({}); }

 private:
  FontLibrary() = default;
  FontFace* OpenFace(const std::string& path, int index, std::string& error);
  // A pattern's file and face index; false when fontconfig has no font of that family.
  static bool Match(const std::string& pattern, std::string& path, int& index);

  std::map<std::string, std::vector<std::string>, std::less<>> _entries;
  std::filesystem::path _folder;
  std::string _default;
  std::map<std::string, std::unique_ptr<FontFamily>, std::less<>> _families;
  std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> _faces;
  std::vector<FontFace*> _fallbacks;
  bool _fallbacksOpened = false;
};

// A drawn glyph's place in the atlas and its metrics, in pixels of its raster size.
struct AtlasGlyph {
  int x = 0;
  int y = 0;  // lower-left corner in the atlas (rows go up)
  int width = 0;
  int height = 0;
  int left = 0;  // bitmap offset from the pen
  int top = 0;   // bitmap top above the baseline
  bool valid = false;
  bool colour = false;  // in the colour part (RGBA) rather than the coverage part
};

// Glyph coverage (Alpha8) packed in shelves into one texture that grows by doubling up to a
// byte bound; when a glyph no longer fits at the bound, everything is dropped and packing starts
// again (Generation changes; whoever placed glyphs lays them out again). Colour glyphs (emoji)
// go into a second, RGBA texture packed the same way under a bound of the same number of bytes;
// Width, Height, Bytes and Texture are the coverage part's. Main thread.
class GlyphAtlas {
 public:
  static constexpr size_t DefaultMaxBytes = 4u << 20;
  static GlyphAtlas& Instance();

  // Bound in bytes of texture memory (the side grows in powers of two within it).
  void SetMaxBytes(size_t bytes);
  size_t MaxBytes() const { return _maxBytes; }
  size_t Bytes() const { return _alpha.Bytes(); }
  size_t PeakBytes() const { return _alpha.peakBytes; }
  int Width() const { return _alpha.width; }
  int Height() const { return _alpha.height; }
  size_t ColourBytes() const { return _colour.Bytes(); }
  int ColourWidth() const { return _colour.width; }
  int ColourHeight() const { return _colour.height; }
  // Changes whenever placed glyphs' coordinates change (drop or growth).
  uint64_t Generation() const { return _generation; }
  size_t GlyphCount() const { return _glyphs.size(); }

  // The glyph drawn at `pixelSize` (synthetic bold and italic); rasterises it on first use.
  // Invalid when it cannot be drawn or is larger than the atlas can ever hold.
  AtlasGlyph Glyph(FontFace& face, uint32_t glyphId, int pixelSize, bool bold, bool italic);
  // The texture with every glyph so far, uploaded when glyphs were added since the last call.
  Texture2D* Texture();
  Texture2D* ColourTexture();
  // Forgets everything (tests).
  void Clear();

 private:
  // One texture's shelves.
  struct Page {
    int bytesPerPixel = 1;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
    bool dirty = false;
    size_t peakBytes = 0;
    std::unique_ptr<Texture2D> texture;

    size_t Bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel; }
    bool Place(int w, int h, int& x, int& y);
    bool Grow(size_t maxBytes);
    void Empty();
    Texture2D* Upload(TextureFormat format, const char* name, size_t maxBytes);
  };

  GlyphAtlas() { _colour.bytesPerPixel = 4; }
  // Places a w x h bitmap in the page, growing it or dropping everything; false when it cannot.
  bool Make(Page& page, int w, int h, int& x, int& y);
  void Drop();
  AtlasGlyph ColourGlyph(FontFace& face, uint32_t glyphId, int pixelSize);

  struct Key {
    uint64_t a;
    uint64_t b;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
  };

  size_t _maxBytes = DefaultMaxBytes;
  Page _alpha;
  Page _colour;
  uint64_t _generation = 1;
  std::unordered_map<Key, AtlasGlyph, KeyHash> _glyphs;
};

}  // namespace platform::ui
