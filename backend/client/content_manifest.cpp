#include "backend/client/content_manifest.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";

// Every accessor of the library is an out-of-line call, so the walk makes as few as it can: a
// null handle's type is node_null and a null attribute's name is empty (no attribute has an empty
// name), which ends the loops without separate checks, and names are compared here rather than
// through the library's strcmp-based lookups.
bool Named(const char* name, std::string_view want) {
  for (const char c : want) {
    if (*name++ != c) return false;
  }
  return *name == '\0';
}

std::string_view ValueOf(const pugi::xml_attribute& attribute) { return std::string_view(attribute.value()); }

// Two attributes (the first of each name counts), read in one pass over the node's attributes.
void TwoAttributes(const pugi::xml_node& node, std::string_view first, ManifestText& firstValue,
                   std::string_view second, ManifestText& secondValue) {
  for (pugi::xml_attribute attribute = node.first_attribute();; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    if (*name == '\0') return;
    if (!firstValue && Named(name, first)) firstValue = ValueOf(attribute);
    else if (!secondValue && Named(name, second)) secondValue = ValueOf(attribute);
  }
}

ManifestText Attribute(const pugi::xml_node& node, std::string_view want) {
  for (pugi::xml_attribute attribute = node.first_attribute();; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    if (*name == '\0') return std::nullopt;
    if (Named(name, want)) return ValueOf(attribute);
  }
}

// The first child element of that name, or a null node.
pugi::xml_node List(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_null) return child;
    if (type == pugi::node_element && Named(child.name(), name)) return child;
  }
}

// Items are read into a scratch list, reused across the lists of one read, and then copied into
// a list of exactly their number.
template <class Item, class Read>
std::optional<std::vector<Item>> Items(const pugi::xml_node& node, std::string_view name, std::vector<Item>& scratch,
                                       Read read) {
  const pugi::xml_node list = List(node, name);
  if (list.type() == pugi::node_null) return std::nullopt;
  scratch.clear();
  for (pugi::xml_node child = list.first_child();; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_null) break;
    if (type == pugi::node_element) read(child, scratch.emplace_back());
  }
  return std::vector<Item>(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
}

struct Reader {
  std::vector<ManifestAsset> assets;
  std::vector<ManifestMetric> metrics;
  std::vector<ManifestChapter> chapters;
  std::vector<ManifestEpisode> episodes;

  static void ReadAsset(const pugi::xml_node& node, ManifestAsset& asset) {
    TwoAttributes(node, "hash", asset.hash, "path", asset.path);
  }
  static void ReadMetric(const pugi::xml_node& node, ManifestMetric& metric) {
    TwoAttributes(node, "k", metric.key, "v", metric.value);
  }

  void ReadChapter(const pugi::xml_node& node, ManifestChapter& chapter) {
    TwoAttributes(node, "path", chapter.path, "canvas", chapter.canvas);
    chapter.assets = Items(node, "assets", assets, ReadAsset);
    chapter.metrics = Items(node, "metrics", metrics, ReadMetric);
  }

  void ReadEpisode(const pugi::xml_node& node, ManifestEpisode& episode) {
    episode.assets = Items(node, "assets", assets, ReadAsset);
    episode.chapters =
        Items(node, "chapters", chapters, [this](const pugi::xml_node& child, ManifestChapter& chapter) {
          ReadChapter(child, chapter);
        });
  }

  std::optional<std::vector<ManifestEpisode>> ReadEpisodes(const pugi::xml_node& root) {
    return Items(root, "episodes", episodes, [this](const pugi::xml_node& child, ManifestEpisode& episode) {
      ReadEpisode(child, episode);
    });
  }
};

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
  manifest.episodes = Reader().ReadEpisodes(root);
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
