#include "backend/client/content_manifest.h"

#include <pugixml.hpp>

#include <unordered_map>

#include "platform/log.h"

namespace backend::client {
namespace {

constexpr const char* Tag = "backend";

std::optional<std::string> Attribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return std::nullopt;
  return std::string(attribute.value());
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
  for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) items.push_back(read(child));
  }
  return items;
}

ManifestAsset ReadAsset(const pugi::xml_node& node) { return {Attribute(node, "hash"), Attribute(node, "path")}; }
ManifestMetric ReadMetric(const pugi::xml_node& node) { return {Attribute(node, "k"), Attribute(node, "v")}; }

ManifestChapter ReadChapter(const pugi::xml_node& node) {
  ManifestChapter chapter;
  chapter.path = Attribute(node, "path");
  chapter.canvas = Attribute(node, "canvas");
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
  pugi::xml_document document;
  // Document type declarations become nodes, so that one can be refused: the reader never
  // expands entities beyond the five predefined ones and character references.
  const unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_pi;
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
  manifest.data = Attribute(root, "data");
  manifest.episodes = Items<ManifestEpisode>(root, "episodes", ReadEpisode);
  return manifest;
}

std::vector<ManifestAsset> ContentManifest::CollectAssets() const {
  // Insertion-ordered by path; removed slots are skipped at the end rather than erased. The keys
  // view the manifest's own paths, which outlive the call.
  std::vector<ManifestAsset> table;
  std::vector<bool> removed;
  std::unordered_map<std::string_view, size_t> index;
  const auto put = [&](const std::optional<std::vector<ManifestAsset>>& assets) {
    if (!assets) return;
    for (const ManifestAsset& asset : *assets) {
      if (!asset.path || asset.path->empty()) continue;
      const auto [at, added] = index.try_emplace(*asset.path, table.size());
      if (added) {
        table.push_back(asset);
        removed.push_back(false);
      } else {
        table[at->second].hash = asset.hash;
      }
    }
  };
  if (!episodes) return {};
  for (const ManifestEpisode& episode : *episodes) {
    put(episode.assets);
    if (!episode.chapters) continue;
    for (const ManifestChapter& chapter : *episode.chapters) put(chapter.assets);
  }
  const auto drop = [&](const std::optional<std::string>& path) {
    if (!path) return;
    const auto at = index.find(*path);
    if (at != index.end()) removed[at->second] = true;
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
  for (size_t i = 0; i < table.size(); ++i) {
    if (!removed[i]) assets.push_back(std::move(table[i]));
  }
  return assets;
}

}  // namespace backend::client
