#pragma once

// A drama's content manifest: an XML document naming the drama's data file, its episodes with
// their chapters, and per episode and chapter the downloadable assets with their content hashes
// and the chapter's choice metrics. The login reads it to build the drama's asset table.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend::client {

// Texts view the document the manifest was read from, which every copy of the manifest keeps.
using ManifestText = std::optional<std::string_view>;

struct ManifestAsset {
  ManifestText hash;
  ManifestText path;  // the key of the asset table
};

struct ManifestMetric {
  ManifestText key;    // attribute "k"
  ManifestText value;  // attribute "v"
};

struct ManifestChapter {
  ManifestText path;    // the chapter's own script file
  ManifestText canvas;  // the chapter's scene file
  std::optional<std::vector<ManifestAsset>> assets;
  std::optional<std::vector<ManifestMetric>> metrics;
};

struct ManifestEpisode {
  std::optional<std::vector<ManifestAsset>> assets;
  std::optional<std::vector<ManifestChapter>> chapters;
};

// The root element "ContentManifest". A missing attribute or list element stays none; elements
// and attributes of other names are ignored, and list items may have any element name.
struct ContentManifest {
  static constexpr std::string_view RootName = "ContentManifest";
  // Larger texts are refused before they are read.
  static constexpr size_t MaxBytes = size_t{8} << 20;

  ManifestText data;  // the drama's data file
  std::optional<std::vector<ManifestEpisode>> episodes;

  // None for an empty text (silently), and, with a logged error, for a text over MaxBytes, one
  // that is not well-formed XML (one root element, nothing but white space, comments and
  // processing instructions around it, no NUL byte), one that declares a document type (no DTD,
  // no entities: only the five predefined ones and character references are decoded, and a
  // reference to NUL or beyond U+10FFFF is refused), or a root of another name. Entities of other
  // names and references that do not end in ';' stay as written.
  static std::optional<ContentManifest> ParseManifest(std::string_view text);

  // The downloadable assets: every asset of every episode and then of its chapters, in order,
  // one per path (a later one's hash at the earlier one's place), without empty paths and without
  // any chapter's script or scene file. Absent lists count as empty. The assets view this
  // manifest's document: they are valid while a copy of it lives.
  std::vector<ManifestAsset> CollectAssets() const;

 private:
  std::shared_ptr<const void> _document;
};

}  // namespace backend::client
