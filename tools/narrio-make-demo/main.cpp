// narrio-make-demo: writes the demo drama's generated files.
//   narrio-make-demo assets OUT      pictures (PNG) and sounds (WAV) under OUT
//   narrio-make-demo site SRC OUT    OUT/manifest.xml and OUT/loopback.json from SRC and the files in OUT
// scripts/make-demo.sh runs both around `narrio-data pack`.
#include <openssl/evp.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "platform/png_writer.h"
#include "tools/narrio-make-demo/pictures.h"
#include "tools/narrio-make-demo/sounds.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The samples go into a temporary file that takes the target's name only after it is fully written
// and closed, so a failed run never leaves half a sound under the final name. Each failure after
// its creation removes the temporary file.
bool WriteWav(const fs::path& path, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  // When writing, libsndfile takes rate, channels and format from this structure, so they must be
  // set before sf_open.
  info.samplerate = demo::SampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // A new name of its own beside the target: never a file already there.
  const std::optional<fs::path> temporary = platform::CreateTemporaryBeside(path);
  if (!temporary) {
    std::fprintf(stderr, "narrio-make-demo: cannot write %s\n", path.c_str());
    return false;
  }
  const fs::path& partial = *temporary;
  SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    // There is no handle after a failed open; a null argument asks libsndfile for the error of
    // that open.
    std::fprintf(stderr, "narrio-make-demo: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // The call counts frames, not samples. With one channel the two are equal, which is why the
  // result can be compared with samples.size(); more channels would need a division.
  const sf_count_t written = sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closing finishes the file, so a failure here counts as a failed write even when every sample
  // was accepted.
  const bool closed = sf_close(file) == 0;
  std::error_code error;
  if (written != static_cast<sf_count_t>(samples.size()) || !closed) {
    std::fprintf(stderr, "narrio-make-demo: cannot write %s\n", path.c_str());
    fs::remove(partial, error);
    return false;
  }
  fs::rename(partial, path, error);
  if (error) {
    std::fprintf(stderr, "narrio-make-demo: cannot write %s: %s\n", path.c_str(), error.message().c_str());
    std::error_code ignored;
    fs::remove(partial, ignored);
    return false;
  }
  return true;
}

// A directory that already exists is no error, so this can run before every file.
bool MakeParent(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) std::fprintf(stderr, "narrio-make-demo: cannot make %s: %s\n", path.parent_path().c_str(), error.message().c_str());
  return !error;
}

// The first failure ends the run with status 1; files written before it stay where they are.
int Assets(const fs::path& out) {
  for (const demo::NamedPicture& picture : demo::DrawPictures()) {
    const fs::path path = out / picture.path;
    if (!MakeParent(path) ||
        !platform::WritePng(path, picture.picture.width, picture.picture.height, picture.picture.rgba)) {
      std::fprintf(stderr, "narrio-make-demo: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  for (const demo::NamedSound& sound : demo::MakeSounds()) {
    const fs::path path = out / sound.path;
    if (!MakeParent(path) || !WriteWav(path, sound.samples)) return 1;
  }
  return 0;
}

// No value means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Json> ReadJson(const fs::path& path) {
  const std::optional<std::string> text = ReadWhole(path);
  if (!text) {
    std::fprintf(stderr, "narrio-make-demo: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  // With exceptions off, malformed text gives a discarded value, so it ends in the same message as
  // an array or a plain number.
  Json json = Json::parse(*text, nullptr, false);
  if (!json.is_object()) {
    std::fprintf(stderr, "narrio-make-demo: %s is no JSON object\n", path.c_str());
    return std::nullopt;
  }
  return json;
}

std::optional<std::string> Md5Of(const fs::path& path) {
  const std::optional<std::string> bytes = ReadWhole(path);
  if (!bytes) {
    std::fprintf(stderr, "narrio-make-demo: the manifest names %s, which is not there\n", path.c_str());
    return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes->data(), bytes->size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0x3F becomes "3" and then "f". MD5's 16 bytes make 32
    // digits.
    hex.push_back(Digits[digest[i] >> 4]);
    hex.push_back(Digits[digest[i] & 0x0F]);
  }
  return hex;
}

// Each input character is replaced once, so the ampersands this adds are not escaped again. The
// manifest puts values in double quotes, so an apostrophe can stay as it is.
std::string Attribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A missing or non-string value reads as empty, and AssetLines skips empty paths, so an optional
// thumbnail, script or scene needs no test of its own.
std::string Text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The assets of one list, in order and once each.
bool AssetLines(const fs::path& out, const std::vector<std::string>& paths, const std::string& indent,
                std::string& xml) {
  // The list starts afresh on each call: an asset used by two chapters appears under both, but
  // only once within each.
  std::vector<std::string> seen;
  for (const std::string& path : paths) {
    if (path.empty() || std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    const std::optional<std::string> hash = Md5Of(out / path);
    // The xml may already hold some lines of this list; Manifest then gives up the whole text, so
    // the partial result is never written.
    if (!hash) return false;
    xml += indent + "<Asset hash=\"" + *hash + "\" path=\"" + Attribute(path) + "\"/>\n";
  }
  return true;
}

// The manifest follows the drama: each episode's thumbnail (the first episode also carries the
// drama file), then per chapter its script, its scene and the assets it names. A chapter element
// naming its script or scene (path, canvas) marks files an app build carries, which are never
// downloaded; the demo's come from the backend like its pictures, so its chapters name neither.
std::optional<std::string> Manifest(const Json& drama, const fs::path& out, const std::string& dataFile) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ContentManifest data=\"" + Attribute(dataFile) +
                    "\">\n  <episodes>\n";
  bool first = true;
  for (const Json& episode : drama.value("episodes", Json::array())) {
    xml += "    <Episode>\n      <assets>\n";
    std::vector<std::string> episodeAssets{Text(episode, "thumbnail")};
    // A drama without episodes therefore names its data file only in the root element, with no
    // hash.
    if (first) episodeAssets.push_back(dataFile);
    first = false;
    if (!AssetLines(out, episodeAssets, "        ", xml)) return std::nullopt;
    xml += "      </assets>\n      <chapters>\n";
    for (const Json& chapter : episode.value("chapters", Json::array())) {
      const std::string path = Text(chapter, "path");
      // The contains test is required: a const JSON object must not be subscripted with a key it
      // lacks.
      const std::string canvas = chapter.contains("modules") ? Text(chapter["modules"], "Scene2D") : std::string();
      xml += "        <Chapter>\n";
      xml += "          <assets>\n";
      // Script and scene lead the list, so if the chapter's own assets name them again, the later
      // mention is the one dropped.
      std::vector<std::string> assets{path, canvas};
      for (const Json& asset : chapter.value("assets", Json::array())) {
        if (asset.is_string()) assets.push_back(asset.get<std::string>());
      }
      if (!AssetLines(out, assets, "            ", xml)) return std::nullopt;
      xml += "          </assets>\n          <metrics/>\n        </Chapter>\n";
    }
    xml += "      </chapters>\n    </Episode>\n";
  }
  xml += "  </episodes>\n</ContentManifest>\n";
  return xml;
}

bool WriteText(const fs::path& path, const std::string& text) {
  if (platform::WriteFileAtomic(path, std::as_bytes(std::span(text.data(), text.size())))) return true;
  std::fprintf(stderr, "narrio-make-demo: cannot write %s\n", path.c_str());
  return false;
}

// loopback.json: the backend's records of the drama (backend.json), its shop and local products
// (catalogue.json) and the manifest's name.
int Site(const fs::path& src, const fs::path& out) {
  const std::optional<Json> drama = ReadJson(src / "drama.json");
  const std::optional<Json> backend = ReadJson(src / "backend.json");
  const std::optional<Json> catalogue = ReadJson(src / "catalogue.json");
  // All three files are read before this test, so one run reports every file that is missing or
  // malformed.
  if (!drama || !backend || !catalogue) return 1;
  // The hashes are taken from the files under OUT, so the pictures, the sounds and drama.bytes
  // have to be there before this step.
  const std::optional<std::string> manifest = Manifest(*drama, out, "drama.bytes");
  if (!manifest || !WriteText(out / "manifest.xml", *manifest)) return 1;
  Json site = *backend;
  site["manifest"] = "manifest.xml";
  // The catalogue is applied last, so a key present in both files takes the catalogue's value.
  // That holds for "manifest" as well.
  for (const auto& [key, value] : catalogue->items()) site[key] = value;
  return WriteText(out / "loopback.json", site.dump(2) + "\n") ? 0 : 1;
}

// Status 2 stands for a wrong command line; work that was started and failed gives 1.
int Usage() {
  std::fputs("usage: narrio-make-demo assets OUT | site SRC OUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "assets") return Assets(args[1]);
  if (args.size() == 3 && args[0] == "site") return Site(args[1], args[2]);
  return Usage();
}
