#include "spine/atlas.h"

#include <charconv>
#include <cmath>

#include "platform/material.h"
#include "platform/texture.h"
#include "spine/spine_error.h"

namespace spine {
namespace {

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// The comma-separated values after a key; `count` of them, else a format error.
std::vector<std::string_view> Values(std::string_view value, size_t count, std::string_view key, int line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    parts.push_back(Trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() < count) {
    throw FormatError("atlas line " + std::to_string(line) + ": \"" + std::string(key) + "\" needs " +
                      std::to_string(count) + " values");
  }
  return parts;
}

int Int(std::string_view text, int line) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw FormatError("atlas line " + std::to_string(line) + ": \"" + std::string(text) + "\" is no whole number");
  }
  return value;
}

float Float(std::string_view text, int line) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw FormatError("atlas line " + std::to_string(line) + ": \"" + std::string(text) + "\" is no number");
  }
  return value;
}

void ComputeUVs(Atlas& atlas) {
  for (AtlasRegion& region : atlas.regions) {
    const AtlasPage& page = atlas.pages[static_cast<size_t>(region.page)];
    if (page.width <= 0 || page.height <= 0) continue;
    const float pw = static_cast<float>(page.width);
    const float ph = static_cast<float>(page.height);
    const bool turned = region.degrees == 90;
    const int packedWidth = turned ? region.height : region.width;
    const int packedHeight = turned ? region.width : region.height;
    region.u = static_cast<float>(region.x) / pw;
    region.v = static_cast<float>(region.y) / ph;
    region.u2 = static_cast<float>(region.x + packedWidth) / pw;
    region.v2 = static_cast<float>(region.y + packedHeight) / ph;
  }
}

void PageKey(AtlasPage& page, std::string_view key, std::string_view value, int line) {
  if (key == "size") {
    const auto v = Values(value, 2, key, line);
    page.width = Int(v[0], line);
    page.height = Int(v[1], line);
    if (page.width < 0 || page.height < 0) throw FormatError("atlas line " + std::to_string(line) + ": negative size");
  } else if (key == "pma") {
    page.premultipliedAlpha = value == "true";
  }
  // format, filter, repeat and scale do not change how pages are drawn here.
}

void RegionKey(AtlasRegion& region, std::string_view key, std::string_view value, int line) {
  if (key == "bounds") {
    const auto v = Values(value, 4, key, line);
    region.x = Int(v[0], line);
    region.y = Int(v[1], line);
    region.width = Int(v[2], line);
    region.height = Int(v[3], line);
  } else if (key == "xy") {
    const auto v = Values(value, 2, key, line);
    region.x = Int(v[0], line);
    region.y = Int(v[1], line);
  } else if (key == "size") {
    const auto v = Values(value, 2, key, line);
    region.width = Int(v[0], line);
    region.height = Int(v[1], line);
  } else if (key == "offsets") {
    const auto v = Values(value, 4, key, line);
    region.offsetX = Float(v[0], line);
    region.offsetY = Float(v[1], line);
    region.originalWidth = Int(v[2], line);
    region.originalHeight = Int(v[3], line);
  } else if (key == "offset") {
    const auto v = Values(value, 2, key, line);
    region.offsetX = Float(v[0], line);
    region.offsetY = Float(v[1], line);
  } else if (key == "orig") {
    const auto v = Values(value, 2, key, line);
    region.originalWidth = Int(v[0], line);
    region.originalHeight = Int(v[1], line);
  } else if (key == "rotate") {
    if (value == "true") {
      region.degrees = 90;
    } else if (value == "false") {
      region.degrees = 0;
    } else {
      region.degrees = Int(value, line);
    }
    if (region.degrees != 0 && region.degrees != 90) {
      throw FormatError("atlas line " + std::to_string(line) + ": rotation " + std::string(value) + " is not supported");
    }
  }
  // index, split and pad describe nine-patches and sequences, which skeletons here do not use.
}

}  // namespace

const AtlasRegion* Atlas::FindRegion(std::string_view name) const {
  for (const AtlasRegion& region : regions) {
    if (region.name == name) return &region;
  }
  return nullptr;
}

Atlas ParseAtlas(std::string_view text) {
  if (text.size() > MaxAtlasTextBytes) throw FormatError("atlas text is larger than 1 MiB");
  Atlas atlas;
  bool inPage = false;
  bool inRegion = false;
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = Trim(raw);
    if (line.empty()) {
      inPage = false;
      inRegion = false;
      if (end == text.size()) break;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view key = Trim(line.substr(0, colon));
      const std::string_view value = Trim(line.substr(colon + 1));
      if (inRegion) {
        RegionKey(atlas.regions.back(), key, value, lineNumber);
      } else if (inPage) {
        PageKey(atlas.pages.back(), key, value, lineNumber);
      }
      // Keys before the first page are the file's header.
    } else if (!inPage) {
      atlas.pages.push_back(AtlasPage{std::string(line)});
      inPage = true;
      inRegion = false;
    } else {
      AtlasRegion region;
      region.name = std::string(line);
      region.page = static_cast<int>(atlas.pages.size() - 1);
      atlas.regions.push_back(std::move(region));
      inRegion = true;
    }
    if (end == text.size()) break;
  }
  if (atlas.pages.empty()) throw FormatError("atlas has no page");
  for (AtlasRegion& region : atlas.regions) {
    if (region.width < 0 || region.height < 0) throw FormatError("atlas region " + region.name + " has a negative size");
    if (region.originalWidth == 0) region.originalWidth = region.width;
    if (region.originalHeight == 0) region.originalHeight = region.height;
  }
  ComputeUVs(atlas);
  return atlas;
}

std::string PageTextureName(std::string_view pageName) {
  const size_t slash = pageName.find_last_of("/\\");
  if (slash != std::string_view::npos) pageName.remove_prefix(slash + 1);
  const size_t dot = pageName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) pageName = pageName.substr(0, dot);
  return std::string(pageName);
}

AtlasAsset::AtlasAsset(std::string_view text, std::vector<std::shared_ptr<platform::Texture>> textures,
                       const platform::Material& materialTemplate)
    : _atlas(ParseAtlas(text)) {
  for (AtlasPage& page : _atlas.pages) {
    const std::string name = PageTextureName(page.name);
    std::shared_ptr<platform::Texture> found;
    for (const auto& texture : textures) {
      if (texture && texture->Name() == name) {
        found = texture;
        break;
      }
    }
    if (!found) throw FormatError("atlas page " + page.name + " has no texture named " + name);
    if (page.width <= 0 || page.height <= 0) {
      page.width = found->Width();
      page.height = found->Height();
    }
    auto material = std::make_shared<platform::Material>(materialTemplate);
    material->SetName(name);
    material->SetMainTexture(found.get());
    _textures.push_back(std::move(found));
    _materials.push_back(std::move(material));
  }
  ComputeUVs(_atlas);
}

}  // namespace spine
