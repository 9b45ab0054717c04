// Feeds any text to the content manifest reader and to a DOM reading of the same text through
// pugixml (the reader the manifest was first read with, kept here as the reference), and aborts
// when they disagree on whether the text is a manifest or on any record or collected asset.
// The collected assets must also keep their rules: a path each, one per path, none of them a
// chapter's script or scene.
//
// The manifest reader is stricter than pugixml in four ways, each on purpose, and only these may
// make it refuse a text pugixml reads (the reader's logged reason must say which, and the text
// must show it):
// - a NUL byte anywhere (pugixml stops reading at it and ignores the rest);
// - a second root element (pugixml keeps every top-level element);
// - text or CDATA outside the root element (pugixml drops it unread);
// - a character reference to NUL or beyond U+10FFFF (pugixml writes a NUL, which cuts the value
//   short, or bytes that are no UTF-8).
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/client/content_manifest.h"
#include "platform/log.h"

namespace {

using backend::client::ContentManifest;
using backend::client::ManifestAsset;
using backend::client::ManifestChapter;
using backend::client::ManifestEpisode;
using backend::client::ManifestMetric;
using backend::client::ManifestText;

// Plain copies of the records, so that both readings compare by value.
using Text = std::optional<std::string>;
struct Asset {
  Text hash, path;
  bool operator==(const Asset&) const = default;
};
struct Metric {
  Text key, value;
  bool operator==(const Metric&) const = default;
};
struct Chapter {
  Text path, canvas;
  std::optional<std::vector<Asset>> assets;
  std::optional<std::vector<Metric>> metrics;
  bool operator==(const Chapter&) const = default;
};
struct Episode {
  std::optional<std::vector<Asset>> assets;
  std::optional<std::vector<Chapter>> chapters;
  bool operator==(const Episode&) const = default;
};
struct Manifest {
  Text data;
  std::optional<std::vector<Episode>> episodes;
  std::vector<Asset> collected;
  bool operator==(const Manifest&) const = default;
};

Text Copy(const ManifestText& text) { return text ? Text(std::string(*text)) : std::nullopt; }
Asset Copy(const ManifestAsset& asset) { return {Copy(asset.hash), Copy(asset.path)}; }
Metric Copy(const ManifestMetric& metric) { return {Copy(metric.key), Copy(metric.value)}; }

Chapter Copy(const ManifestChapter& chapter);
Episode Copy(const ManifestEpisode& episode);

template <class Out, class In>
std::optional<std::vector<Out>> CopyList(const std::optional<std::vector<In>>& list) {
  if (!list) return std::nullopt;
  std::vector<Out> out;
  for (const In& item : *list) out.push_back(Copy(item));
  return out;
}

Chapter Copy(const ManifestChapter& chapter) {
  return {Copy(chapter.path), Copy(chapter.canvas), CopyList<Asset>(chapter.assets),
          CopyList<Metric>(chapter.metrics)};
}
Episode Copy(const ManifestEpisode& episode) {
  return {CopyList<Asset>(episode.assets), CopyList<Chapter>(episode.chapters)};
}

Manifest Copy(const ContentManifest& manifest) {
  Manifest copy{Copy(manifest.data), CopyList<Episode>(manifest.episodes), {}};
  for (const ManifestAsset& asset : manifest.CollectAssets()) copy.collected.push_back(Copy(asset));
  return copy;
}

// The reference reading: pugixml's DOM with escapes decoded and document types kept as nodes so
// that one can be refused; the first child element of a list's name is the list, its child
// elements of any name the items, and the first attribute of a name counts.
Text Attribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? Text(attribute.value()) : std::nullopt;
}

template <class Item, class Read>
std::optional<std::vector<Item>> Items(const pugi::xml_node& node, const char* name, Read read) {
  const pugi::xml_node list = node.child(name);
  if (!list) return std::nullopt;
  std::vector<Item> items;
  for (const pugi::xml_node& child : list.children()) {
    if (child.type() == pugi::node_element) items.push_back(read(child));
  }
  return items;
}

Asset ReadAsset(const pugi::xml_node& node) { return {Attribute(node, "hash"), Attribute(node, "path")}; }

Chapter ReadChapter(const pugi::xml_node& node) {
  return {Attribute(node, "path"), Attribute(node, "canvas"), Items<Asset>(node, "assets", ReadAsset),
          Items<Metric>(node, "metrics",
                        [](const pugi::xml_node& child) -> Metric {
                          return {Attribute(child, "k"), Attribute(child, "v")};
                        })};
}

Episode ReadEpisode(const pugi::xml_node& node) {
  return {Items<Asset>(node, "assets", ReadAsset), Items<Chapter>(node, "chapters", ReadChapter)};
}

struct Reference {
  std::optional<Manifest> manifest;
  size_t roots = 0;
};

// CollectAssets over the reference records, after the manifest's own rules.
std::vector<Asset> Collect(const Manifest& manifest) {
  std::vector<Asset> table;
  const auto find = [&](const std::string& path) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].path == path) return i;
    }
    return table.size();
  };
  const auto put = [&](const std::optional<std::vector<Asset>>& assets) {
    if (!assets) return;
    for (const Asset& asset : *assets) {
      if (!asset.path || asset.path->empty()) continue;
      const size_t at = find(*asset.path);
      if (at == table.size()) table.push_back(asset);
      else table[at].hash = asset.hash;
    }
  };
  if (!manifest.episodes) return {};
  for (const Episode& episode : *manifest.episodes) {
    put(episode.assets);
    if (episode.chapters) {
      for (const Chapter& chapter : *episode.chapters) put(chapter.assets);
    }
  }
  std::set<std::string> removed;
  for (const Episode& episode : *manifest.episodes) {
    if (!episode.chapters) continue;
    for (const Chapter& chapter : *episode.chapters) {
      if (chapter.path) removed.insert(*chapter.path);
      if (chapter.canvas) removed.insert(*chapter.canvas);
    }
  }
  std::vector<Asset> kept;
  for (const Asset& asset : table) {
    if (!removed.contains(*asset.path)) kept.push_back(asset);
  }
  return kept;
}

Reference ReadReference(std::string_view text) {
  Reference reference;
  if (text.empty() || text.size() > ContentManifest::MaxBytes) return reference;
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_escapes | pugi::parse_doctype, pugi::encoding_utf8)) {
    return reference;
  }
  pugi::xml_node root;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_doctype) return reference;
    if (child.type() == pugi::node_element && !reference.roots++) root = child;
  }
  if (!root || std::string_view(root.name()) != ContentManifest::RootName) return reference;
  Manifest manifest{Attribute(root, "data"),
                    Items<Episode>(root, "episodes", ReadEpisode), {}};
  manifest.collected = Collect(manifest);
  reference.manifest = std::move(manifest);
  return reference;
}

// Whether pugixml finds text or CDATA among the top-level nodes when asked to keep them.
bool TextOutsideRoot(std::string_view text) {
  pugi::xml_document document;
  document.load_buffer(text.data(), text.size(),
                       pugi::parse_escapes | pugi::parse_doctype | pugi::parse_cdata | pugi::parse_fragment,
                       pugi::encoding_utf8);
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return true;
  }
  return false;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether the reader's refusal of a text pugixml reads is one of the stricter rules above.
bool StricterOnPurpose(std::string_view text, const Reference& reference, const std::string& reason) {
  if (Contains(reason, "NUL byte")) return text.find('\0') != std::string_view::npos;
  if (Contains(reason, "a second root element")) return reference.roots > 1;
  if (Contains(reason, "text outside the root element")) return TextOutsideRoot(text);
  if (Contains(reason, "character reference to no character")) return text.find("&#") != std::string_view::npos;
  return false;
}

[[noreturn]] void Disagree(const char* what, const std::string& reason) {
  std::fprintf(stderr, "the manifest reader and pugixml disagree: %s (%s)\n", what, reason.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string reason;
  static const bool quiet = [] {
    platform::Log::SetSink([](const platform::Log::Entry& entry) { reason = entry.text; });
    return true;
  }();
  (void)quiet;
  reason.clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = ContentManifest::ParseManifest(text);
  const Reference reference = ReadReference(text);
  if (!manifest) {
    if (reference.manifest && !StricterOnPurpose(text, reference, reason)) Disagree("pugixml reads the text", reason);
    return 0;
  }
  if (!reference.manifest) Disagree("only the manifest reader reads the text", reason);
  const Manifest read = Copy(*manifest);
  if (!(read == *reference.manifest)) Disagree("the records differ", reason);

  std::set<std::string> paths, excluded;
  if (manifest->episodes) {
    for (const auto& episode : *manifest->episodes) {
      if (!episode.chapters) continue;
      for (const auto& chapter : *episode.chapters) {
        if (chapter.path) excluded.insert(std::string(*chapter.path));
        if (chapter.canvas) excluded.insert(std::string(*chapter.canvas));
      }
    }
  }
  for (const auto& asset : read.collected) {
    const std::string path(asset.path.value_or(""));
    if (path.empty() || !paths.insert(path).second || excluded.contains(path)) {
      std::fprintf(stderr, "a collected asset breaks the rules\n");
      std::abort();
    }
  }
  return 0;
}
