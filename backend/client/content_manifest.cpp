#include "backend/client/content_manifest.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/log.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";

// The manifest is read in one pass over a private copy of the text, straight into the records: a
// DOM walk alone costs more than reading the text does. The copy ends in a NUL and some zero
// padding, so scans need no end checks and may load 16 bytes at a time anywhere in the text.
constexpr size_t Padding = 16;

// Names start with a letter, '_', ':' or any byte above 127 and go on with those, digits, '-' and
// '.'; white space is the four XML spaces.
enum : uint8_t { Space = 1, NameStart = 2, NameChar = 4 };
constexpr std::array<uint8_t, 256> Classes = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 128;
    const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    classes[static_cast<size_t>(c)] = static_cast<uint8_t>((start ? NameStart : 0) | (name ? NameChar : 0));
  }
  for (const char c : {' ', '\t', '\n', '\r'}) classes[static_cast<unsigned char>(c)] = Space;
  return classes;
}();

bool Is(char c, uint8_t kind) { return (Classes[static_cast<unsigned char>(c)] & kind) != 0; }

const char* SkipSpaces(const char* s) {
  while (Is(*s, Space)) ++s;
  return s;
}

const char* SkipName(const char* s) {
  while (Is(*s, NameChar)) ++s;
  return s;
}

// The first of a, b or the terminating NUL from s on.
const char* FindEither(const char* s, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  for (;; s += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                                      _mm_cmpeq_epi8(block, zero));
    if (const int mask = _mm_movemask_epi8(hits)) return s + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  while (*s != a && *s != b && *s != '\0') ++s;
  return s;
#endif
}

// The first occurrence of mark (two or three bytes) from s on, or the terminating NUL.
const char* FindMark(const char* s, std::string_view mark) {
  for (;; ++s) {
    s = FindEither(s, mark[0], mark[0]);
    if (*s == '\0' || std::strncmp(s + 1, mark.data() + 1, mark.size() - 1) == 0) return s;
  }
}

bool Named(const char* begin, const char* end, std::string_view want) {
  return static_cast<size_t>(end - begin) == want.size() && std::memcmp(begin, want.data(), want.size()) == 0;
}

bool StartsWith(const char* s, std::string_view prefix) { return std::strncmp(s, prefix.data(), prefix.size()) == 0; }

// UTF-8 of a code point below 0x110000, written at out; the end of what was written.
char* WriteUtf8(char* out, uint32_t code) {
  const auto put = [&](uint32_t byte) { *out++ = static_cast<char>(static_cast<uint8_t>(byte)); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return out;
}

constexpr uint32_t NoCharacter = 0x110000;

enum class Escape : uint8_t { Literal, Decoded, Invalid };

// The reference that starts at the '&' at s: the five predefined entities and decimal ("&#65;") or
// hexadecimal ("&#x41;") character references are decoded into out; anything else stays as it is
// written, '&' and all. A reference to NUL or beyond U+10FFFF is refused: it has no UTF-8 form, and
// a NUL would cut the value short wherever it is used as a C string.
Escape DecodeReference(const char*& s, char*& out) {
  const char* r = s + 1;
  if (*r == '#') {
    const bool hex = r[1] == 'x';
    r += hex ? 2 : 1;
    if (*r == ';') return Escape::Literal;
    uint32_t code = 0;
    for (;; ++r) {
      const char c = *r;
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (hex && ((c | ' ') >= 'a' && (c | ' ') <= 'f')) digit = static_cast<uint32_t>((c | ' ') - 'a' + 10);
      else if (c == ';') break;
      else return Escape::Literal;
      code = code * (hex ? 16 : 10) + digit;
      if (code > NoCharacter) code = NoCharacter;
    }
    if (code == 0 || code >= NoCharacter) return Escape::Invalid;
    out = WriteUtf8(out, code);
    s = r + 1;
    return Escape::Decoded;
  }
  static constexpr std::pair<std::string_view, char> Entities[] = {
      {"amp;", '&'}, {"apos;", '\''}, {"gt;", '>'}, {"lt;", '<'}, {"quot;", '"'}};
  for (const auto& [name, c] : Entities) {
    if (StartsWith(r, name)) {
      *out++ = c;
      s = r + name.size();
      return Escape::Decoded;
    }
  }
  return Escape::Literal;
}

// What an open element is to the records; its children's part follows from it and their names.
enum class Role : uint8_t {
  Ignored,
  Root,
  Episodes,
  Episode,
  EpisodeAssets,
  Chapters,
  Chapter,
  ChapterAssets,
  Metrics,
  Asset,
  Metric,
};

// A list element starts its list when the list has none yet (the first of a name counts).
template <class Item>
bool StartList(std::optional<std::vector<Item>>& list, std::vector<Item>& scratch, const char* name,
               const char* nameEnd, std::string_view want) {
  if (list || !Named(name, nameEnd, want)) return false;
  list.emplace();
  scratch.clear();
  return true;
}

template <class Item>
std::vector<Item> Exactly(std::vector<Item>& scratch) {
  return std::vector<Item>(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
}

class Reader {
 public:
  Reader(char* text, ContentManifest& manifest) : _text(text), _manifest(manifest) {}

  // False, with Error() and Offset() set, when the text is not a well-formed manifest.
  bool Read();
  const char* Error() const { return _error; }
  size_t Offset() const { return _offset; }

 private:
  bool Fail(const char* at, const char* error) {
    _error = error;
    _offset = static_cast<size_t>(at - _text);
    return false;
  }

  bool OpenElement(char*& s);
  bool CloseElement(char*& s);
  Role ChildRole(Role parent, const char* name, const char* nameEnd);
  void Closed(Role role);
  ManifestText* Slot(Role role, const char* name, const char* nameEnd);
  bool ReadValue(char*& s, char quote, ManifestText* into);

  char* _text;
  ContentManifest& _manifest;
  const char* _error = nullptr;
  size_t _offset = 0;
  // The open elements: each one's name offset, with its role in the top byte (texts are below 16 MiB).
  std::vector<uint32_t> _open;
  bool _rootRead = false;
  // Items of the lists being read; lists of one kind never nest, so one of each serves.
  std::vector<ManifestEpisode> _episodes;
  std::vector<ManifestChapter> _chapters;
  std::vector<ManifestAsset> _assets;
  std::vector<ManifestMetric> _metrics;
};

static_assert(ContentManifest::MaxBytes < (size_t{1} << 24));

Role RoleOf(uint32_t open) { return static_cast<Role>(open >> 24); }

bool Reader::Read() {
  char* s = _text;
  if (StartsWith(s, "\xEF\xBB\xBF")) s += 3;
  for (;;) {
    if (_open.empty()) {
      s = const_cast<char*>(SkipSpaces(s));
      if (*s == '\0') break;
      if (*s != '<') return Fail(s, "text outside the root element");
    } else {
      s = const_cast<char*>(FindEither(s, '<', '<'));
      if (*s == '\0') return Fail(s, "an element is not closed");
    }
    char* tag = s++;
    if (Is(*s, NameStart)) {
      if (_open.empty() && _rootRead) return Fail(tag, "a second root element");
      if (!OpenElement(s)) return false;
    } else if (*s == '/') {
      if (_open.empty()) return Fail(tag, "an end tag without its start tag");
      ++s;
      if (!CloseElement(s)) return false;
    } else if (*s == '?') {
      if (!Is(s[1], NameStart)) return Fail(tag, "a bad processing instruction");
      s = const_cast<char*>(FindMark(s + 2, "?>"));
      if (*s == '\0') return Fail(tag, "a processing instruction is not closed");
      s += 2;
    } else if (*s == '!') {
      if (s[1] == '-' && s[2] == '-') {
        s = const_cast<char*>(FindMark(s + 3, "-->"));
        if (*s == '\0') return Fail(tag, "a comment is not closed");
        s += 3;
      } else if (StartsWith(s + 1, "[CDATA[")) {
        if (_open.empty()) return Fail(tag, "text outside the root element");
        s = const_cast<char*>(FindMark(s + 8, "]]>"));
        if (*s == '\0') return Fail(tag, "a CDATA section is not closed");
        s += 3;
      } else if (StartsWith(s + 1, "DOCTYPE")) {
        return Fail(tag, "document type declarations are not allowed");
      } else {
        return Fail(tag, "an unrecognised tag");
      }
    } else {
      return Fail(tag, "an unrecognised tag");
    }
  }
  if (!_rootRead) return Fail(s, "no root element");
  return true;
}

bool Reader::OpenElement(char*& s) {
  const char* name = s;
  const char* nameEnd = SkipName(s);
  s = const_cast<char*>(nameEnd);
  Role role = Role::Root;
  if (_open.empty()) {
    if (!Named(name, nameEnd, ContentManifest::RootName)) {
      return Fail(name, "the root element is not ContentManifest");
    }
    _rootRead = true;
  } else {
    role = ChildRole(RoleOf(_open.back()), name, nameEnd);
  }
  for (;;) {
    if (*s == '>') {
      ++s;
      _open.push_back(static_cast<uint32_t>(name - _text) | (static_cast<uint32_t>(role) << 24));
      return true;
    }
    if (*s == '/') {
      if (s[1] != '>') return Fail(s, "a bad start tag");
      s += 2;
      Closed(role);
      return true;
    }
    if (!Is(*s, Space)) return Fail(s, "a bad start tag");
    s = const_cast<char*>(SkipSpaces(s));
    if (*s == '>' || *s == '/') continue;
    if (!Is(*s, NameStart)) return Fail(s, "a bad start tag");
    const char* attribute = s;
    const char* attributeEnd = SkipName(s);
    s = const_cast<char*>(SkipSpaces(attributeEnd));
    if (*s != '=') return Fail(s, "an attribute without a value");
    s = const_cast<char*>(SkipSpaces(s + 1));
    if (*s != '"' && *s != '\'') return Fail(s, "an attribute value without quotes");
    const char quote = *s++;
    if (!ReadValue(s, quote, Slot(role, attribute, attributeEnd))) return false;
  }
}

// Reads the value after its opening quote up to the closing one; into, when given and still
// empty, receives it decoded (the first attribute of a name counts).
bool Reader::ReadValue(char*& s, char quote, ManifestText* into) {
  char* value = s;
  const bool keep = into && !*into;
  const char* end = FindEither(s, quote, keep ? '&' : quote);
  char* valueEnd = const_cast<char*>(end);
  if (*end == '&') {
    // Decoding only shrinks the text, so it is written over itself.
    while (*end != quote && *end != '\0') {
      if (*end != '&') {
        *valueEnd++ = *end++;
        continue;
      }
      const char* at = end;
      switch (DecodeReference(end, valueEnd)) {
        case Escape::Decoded:
          break;
        case Escape::Literal:
          *valueEnd++ = *end++;
          break;
        case Escape::Invalid:
          return Fail(at, "a character reference to no character");
      }
    }
  }
  if (*end == '\0') return Fail(value - 1, "an attribute value is not closed");
  if (keep) *into = std::string_view(value, static_cast<size_t>(valueEnd - value));
  s = const_cast<char*>(end) + 1;
  if (Is(*s, NameStart)) return Fail(s, "attributes without space between them");
  return true;
}

bool Reader::CloseElement(char*& s) {
  const uint32_t open = _open.back();
  const char* name = _text + (open & 0xFFFFFFu);
  const char* nameEnd = SkipName(name);
  const char* closing = s;
  const char* closingEnd = SkipName(s);
  if (closingEnd - closing != nameEnd - name || std::memcmp(closing, name, static_cast<size_t>(nameEnd - name)) != 0) {
    return Fail(closing, "an end tag does not match its start tag");
  }
  s = const_cast<char*>(SkipSpaces(closingEnd));
  if (*s != '>') return Fail(s, "a bad end tag");
  ++s;
  _open.pop_back();
  Closed(RoleOf(open));
  return true;
}

Role Reader::ChildRole(Role parent, const char* name, const char* nameEnd) {
  switch (parent) {
    case Role::Root:
      if (StartList(_manifest.episodes, _episodes, name, nameEnd, "episodes")) return Role::Episodes;
      return Role::Ignored;
    case Role::Episodes:
      _episodes.emplace_back();
      return Role::Episode;
    case Role::Episode: {
      ManifestEpisode& episode = _episodes.back();
      if (StartList(episode.assets, _assets, name, nameEnd, "assets")) return Role::EpisodeAssets;
      if (StartList(episode.chapters, _chapters, name, nameEnd, "chapters")) return Role::Chapters;
      return Role::Ignored;
    }
    case Role::Chapters:
      _chapters.emplace_back();
      return Role::Chapter;
    case Role::Chapter: {
      ManifestChapter& chapter = _chapters.back();
      if (StartList(chapter.assets, _assets, name, nameEnd, "assets")) return Role::ChapterAssets;
      if (StartList(chapter.metrics, _metrics, name, nameEnd, "metrics")) return Role::Metrics;
      return Role::Ignored;
    }
    case Role::EpisodeAssets:
    case Role::ChapterAssets:
      _assets.emplace_back();
      return Role::Asset;
    case Role::Metrics:
      _metrics.emplace_back();
      return Role::Metric;
    default:
      return Role::Ignored;
  }
}

ManifestText* Reader::Slot(Role role, const char* name, const char* nameEnd) {
  const size_t length = static_cast<size_t>(nameEnd - name);
  const auto is = [&](std::string_view want) { return length == want.size() && std::memcmp(name, want.data(), length) == 0; };
  switch (role) {
    case Role::Root:
      return is("data") ? &_manifest.data : nullptr;
    case Role::Asset:
      return is("hash") ? &_assets.back().hash : is("path") ? &_assets.back().path : nullptr;
    case Role::Metric:
      return is("k") ? &_metrics.back().key : is("v") ? &_metrics.back().value : nullptr;
    case Role::Chapter:
      return is("path") ? &_chapters.back().path : is("canvas") ? &_chapters.back().canvas : nullptr;
    default:
      return nullptr;
  }
}

void Reader::Closed(Role role) {
  switch (role) {
    case Role::Episodes:
      *_manifest.episodes = Exactly(_episodes);
      break;
    case Role::EpisodeAssets:
      *_episodes.back().assets = Exactly(_assets);
      break;
    case Role::Chapters:
      *_episodes.back().chapters = Exactly(_chapters);
      break;
    case Role::ChapterAssets:
      *_chapters.back().assets = Exactly(_assets);
      break;
    case Role::Metrics:
      *_chapters.back().metrics = Exactly(_metrics);
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<ContentManifest> ContentManifest::ParseManifest(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.size() > MaxBytes) {
    platform::Log::Error(Tag, "Manifest of " + std::to_string(text.size()) + " bytes is larger than the " +
                                  std::to_string(MaxBytes) + " allowed");
    return std::nullopt;
  }
  if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
    platform::Log::Error(Tag, "Unable to read manifest: the text holds a NUL byte at offset " +
                                  std::to_string(static_cast<const char*>(nul) - text.data()));
    return std::nullopt;
  }
  // Read as UTF-8 whatever an XML declaration says.
  std::shared_ptr<char[]> owned(new char[text.size() + 1 + Padding]);
  std::memcpy(owned.get(), text.data(), text.size());
  std::memset(owned.get() + text.size(), 0, 1 + Padding);
  ContentManifest manifest;
  Reader reader(owned.get(), manifest);
  if (!reader.Read()) {
    platform::Log::Error(Tag, std::string("Unable to read manifest: ") + reader.Error() + " at offset " +
                                  std::to_string(reader.Offset()));
    return std::nullopt;
  }
  manifest._document = std::move(owned);
  return manifest;
}

std::vector<ManifestAsset> ContentManifest::CollectAssets() const {
  // Insertion-ordered by path: each slot holds the first asset's path and the last one's hash, and
  // is skipped at the end once removed. Paths are found through an open-addressed index whose
  // entries carry the upper half of the path's hash beside the slot number, so that a probe
  // compares texts only where the hashes agree.
  struct Slot {
    std::string_view path;
    const ManifestText* hash;  // of the last asset of the path, whose hash stands
    bool removed;
  };
  if (!episodes) return {};
  size_t total = 0;
  for (const ManifestEpisode& episode : *episodes) {
    if (episode.assets) total += episode.assets->size();
    if (!episode.chapters) continue;
    for (const ManifestChapter& chapter : *episode.chapters) total += chapter.assets ? chapter.assets->size() : 0;
  }
  std::vector<Slot> table;
  table.reserve(total);
  size_t buckets = 16;
  while (buckets < total * 2) buckets *= 2;
  // An entry is the hash's upper 32 bits and the slot number plus one; 0 is an empty bucket.
  std::vector<uint64_t> index(buckets, 0);
  const std::hash<std::string_view> hash;
  // The bucket of a path: its slot's, or the empty one where it would go.
  const auto bucketOf = [&](std::string_view path, uint64_t& tag) -> uint64_t& {
    const size_t h = hash(path);
    tag = static_cast<uint64_t>(h >> 32) << 32;
    for (size_t at = h & (buckets - 1);; at = (at + 1) & (buckets - 1)) {
      uint64_t& entry = index[at];
      if (entry == 0) return entry;
      if ((entry & ~uint64_t{0xFFFFFFFF}) == tag && table[(entry & 0xFFFFFFFF) - 1].path == path) return entry;
    }
  };
  const auto put = [&](const std::optional<std::vector<ManifestAsset>>& assets) {
    if (!assets) return;
    for (const ManifestAsset& asset : *assets) {
      if (!asset.path || asset.path->empty()) continue;
      uint64_t tag = 0;
      uint64_t& entry = bucketOf(*asset.path, tag);
      if (entry == 0) {
        table.push_back({*asset.path, &asset.hash, false});
        entry = tag | table.size();
      } else {
        table[(entry & 0xFFFFFFFF) - 1].hash = &asset.hash;
      }
    }
  };
  for (const ManifestEpisode& episode : *episodes) {
    put(episode.assets);
    if (!episode.chapters) continue;
    for (const ManifestChapter& chapter : *episode.chapters) put(chapter.assets);
  }
  const auto drop = [&](const ManifestText& path) {
    if (!path || path->empty()) return;
    uint64_t tag = 0;
    const uint64_t entry = bucketOf(*path, tag);
    if (entry != 0) table[(entry & 0xFFFFFFFF) - 1].removed = true;
  };
  for (const ManifestEpisode& episode : *episodes) {
    if (!episode.chapters) continue;
    for (const ManifestChapter& chapter : *episode.chapters) {
      drop(chapter.canvas);
      drop(chapter.path);
    }
  }
  std::vector<ManifestAsset> assets(table.size());
  size_t kept = 0;
  for (const Slot& slot : table) {
    if (slot.removed) continue;
    ManifestAsset& asset = assets[kept++];
    asset.hash = *slot.hash;
    asset.path = slot.path;
  }
  assets.resize(kept);
  return assets;
}

}  // namespace backend::client
