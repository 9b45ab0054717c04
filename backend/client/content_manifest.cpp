#include "backend/client/content_manifest.h"

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/log.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";

ManifestText Attribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return std::nullopt;
  return std::string_view(attribute.value());
}

// The first child element of that name, or none.
pugi::xml_node List(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && std::string_view(child.name()) == name) return child;
  }
  return {};
}

template <class Item, class Read>
std::optional<std::vector<Item>> Items(const pugi::xml_node& node, const char* name, Read read) {
  const pugi::xml_node list = List(node, name);
  if (!list) return std::nullopt;
  std::vector<Item> items;
  size_t count = 0;
  for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) ++count;
  items.reserve(count);
  for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) items.push_back(read(child));
  }
  return items;
}

// Two attributes (the first of each name counts). The library's own lookup walks the list in one
// call, far cheaper than stepping through it attribute by attribute from here.
std::pair<ManifestText, ManifestText> TwoAttributes(const pugi::xml_node& node, const char* first,
                                                    const char* second) {
  return {Attribute(node, first), Attribute(node, second)};
}

ManifestAsset ReadAsset(const pugi::xml_node& node) {
  auto [hash, path] = TwoAttributes(node, "hash", "path");
  return {hash, path};
}
ManifestMetric ReadMetric(const pugi::xml_node& node) {
  auto [key, value] = TwoAttributes(node, "k", "v");
  return {key, value};
}

ManifestChapter ReadChapter(const pugi::xml_node& node) {
  ManifestChapter chapter;
  std::tie(chapter.path, chapter.canvas) = TwoAttributes(node, "path", "canvas");
  chapter.assets = Items<ManifestAsset>(node, "assets", ReadAsset);
  chapter.metrics = Items<ManifestMetric>(node, "metrics", ReadMetric);
  return chapter;
}

ManifestEpisode ReadEpisode(const pugi::xml_node& node) {
  ManifestEpisode episode;
  episode.assets = Items<ManifestAsset>(node, "assets", ReadAsset);
  episode.chapters = Items<ManifestChapter>(node, "chapters", ReadChapter);
  return episode;
}

}  // namespace

std::optional<ContentManifest> ContentManifest::ParseManifest(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.size() > MaxBytes) {
    platform::Log::Error(Tag, "Manifest of " + std::to_string(text.size()) + " bytes is larger than the " +
                                  std::to_string(MaxBytes) + " allowed");
    return std::nullopt;
  }
  auto owned = std::make_shared<pugi::xml_document>();
  pugi::xml_document& document = *owned;
  // Document type declarations become nodes, so that one can be refused: the reader never
  // expands entities beyond the five predefined ones and character references. Only attributes
  // are read, so text needs no line-end conversion and attribute values are taken as written.
  const unsigned options = pugi::parse_escapes | pugi::parse_doctype;
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    platform::Log::Error(Tag, std::string("Unable to read manifest: ") + result.description() + " at offset " +
                                  std::to_string(result.offset));
    return std::nullopt;
  }
  pugi::xml_node root;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) {
      platform::Log::Error(Tag, "Unable to read manifest: document type declarations are not allowed");
      return std::nullopt;
    }
    if (child.type() == pugi::node_element && !root) root = child;
  }
  if (!root || std::string_view(root.name()) != RootName) {
    platform::Log::Error(Tag, "Unable to read manifest: the root element is not " + std::string(RootName));
    return std::nullopt;
  }
  ContentManifest manifest;
  manifest._document = std::move(owned);
  manifest.data = Attribute(root, "data");
  manifest.episodes = Items<ManifestEpisode>(root, "episodes", ReadEpisode);
  return manifest;
}

std::vector<ManifestAsset> ContentManifest::CollectAssets() const {
  // Insertion-ordered by path: each slot points at the asset whose hash stands and is skipped at
  // the end once removed. Paths are found through an open-addressed index of slot numbers.
  struct Slot {
    const ManifestAsset* place;  // the first asset of the path
    const ManifestAsset* hash;   // the last, whose hash stands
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
  std::vector<int32_t> index(buckets, -1);
  const std::hash<std::string_view> hash;
  // The bucket of a path: its slot's, or the empty one where it would go.
  const auto bucketOf = [&](std::string_view path) -> int32_t& {
    size_t at = hash(path) & (buckets - 1);
    while (index[at] >= 0 && *table[static_cast<size_t>(index[at])].place->path != path) at = (at + 1) & (buckets - 1);
    return index[at];
  };
  const auto put = [&](const std::optional<std::vector<ManifestAsset>>& assets) {
    if (!assets) return;
    for (const ManifestAsset& asset : *assets) {
      if (!asset.path || asset.path->empty()) continue;
      int32_t& bucket = bucketOf(*asset.path);
      if (bucket < 0) {
        bucket = static_cast<int32_t>(table.size());
        table.push_back({&asset, &asset, false});
      } else {
        table[static_cast<size_t>(bucket)].hash = &asset;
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
    const int32_t bucket = bucketOf(*path);
    if (bucket >= 0) table[static_cast<size_t>(bucket)].removed = true;
  };
  for (const ManifestEpisode& episode : *episodes) {
    if (!episode.chapters) continue;
    for (const ManifestChapter& chapter : *episode.chapters) {
      drop(chapter.canvas);
      drop(chapter.path);
    }
  }
  std::vector<ManifestAsset> assets;
  assets.reserve(table.size());
  for (const Slot& slot : table) {
    if (!slot.removed) assets.push_back({slot.hash->hash, slot.place->path});
  }
  return assets;
}

}  // namespace backend::client
